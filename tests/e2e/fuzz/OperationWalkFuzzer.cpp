// libFuzzer target: the invariant walk of the end-to-end tests (tests/e2e/OperationWalk.h) in one
// process. The first byte chooses the message type, the second the seed of its generated message;
// every later byte is a choice of the walk (which drawn operation, which round of values, which
// element, value and form), so a mutation changes one call's operation, arguments or values. Each
// input walks at most three calls on two fresh sessions (the worked one and the one that reopens
// its saves), a taken call saved in one form the bytes choose, and aborts naming every call that
// broke the invariant.
#include "operations/OperationGroups.h"
#include "proxy/json/ProxyException.h"
#include "templates/TemplateGroups.h"
#include "tests/e2e/OperationWalk.h"
#include "tests/support/EngineFuzzSetup.h"
#include "tests/support/FuzzOutcomes.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace TealProxy;

namespace {

// The walk's choices from the input's bytes: one byte a choice (two where there are more than 256
// to choose from); the low end once the bytes are used up.
class ByteChoices : public E2e::WalkChoices
{
public:
    ByteChoices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::int64_t Between(std::int64_t low, std::int64_t high) override
    {
        if (high <= low) {
            return low;
        }
        const auto count = static_cast<std::uint64_t>(high - low) + 1;
        std::uint64_t raw = Byte();
        if (count > 256) {
            raw = raw << 8U | Byte();
        }
        return low + static_cast<std::int64_t>(raw % count);
    }
    bool Exhausted() const { return at_ >= size_; }

private:
    std::uint64_t Byte() { return at_ < size_ ? data_[at_++] : 0; }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// The two sessions in this process, each a context of its own.
class InProcess : public E2e::WalkEngine
{
public:
    explicit InProcess(const Fuzzing::EngineSetup& setup)
        : first_(nullptr, setup.settings), second_(nullptr, setup.settings), folder_(setup.folder / "files")
    {
        std::filesystem::create_directories(folder_);
    }
    Reply Call(const std::string& operation, const std::string& arguments) override
    {
        return Run(first_, operation, arguments);
    }
    Reply Second(const std::string& operation, const std::string& arguments) override
    {
        return Run(second_, operation, arguments);
    }
    std::filesystem::path Folder() override { return folder_; }
    // Below the home folder: a session here limits file access as a server's does.
    std::string FolderArgument() override { return "files"; }

private:
    static Reply Run(ProxyFunctions::ProxyContext& context, const std::string& operation,
                     const std::string& arguments)
    {
        try {
            return {200, context.CallProxyFunction(operation, arguments)};
        } catch (const ProxyException& error) {
            return {472, error.Json()};
        } catch (const std::exception& error) {
            return {500, error.what()};
        }
    }

    ProxyFunctions::ProxyContext first_;
    ProxyFunctions::ProxyContext second_;
    std::filesystem::path folder_;
};

// The groups of the operations the walk calls: the editing ones, the editor's options, and those of
// templates, message files and the message exchange (proxy's own are in every context).
void AddWalkedGroups()
{
    for (const ProxyFunctions::OperationGroup group :
         {&Operations::RegisterTreeEditOperations, &Operations::RegisterFieldEditOperations,
          &Operations::RegisterOptionAndFileOperations, &Templates::RegisterTemplateOperations,
          &Templates::RegisterMessageFileOperations, &Templates::RegisterExchangeOperations}) {
        ProxyFunctions::AddOperationGroup(group);
    }
}

const E2e::MessageGenerator& Generator()
{
    static const E2e::MessageGenerator generator(std::string(TEAL_SOURCE_DIR) + "/formsengine/data");
    return generator;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Fuzzing::EngineSetup& setup = Fuzzing::SetUpEngineOnce(&AddWalkedGroups);
    if (size < 3) {
        return 0;
    }
    const std::size_t type = data[0] % Generator().Types().size();
    const E2e::GeneratedMessage message = Generator().Generate(type, data[1]);
    ByteChoices choices(data + 2, size - 2);
    InProcess engine(setup);
    E2e::OperationWalk walk(engine, choices, Generator(), type, message,
                            E2e::OperationWalk::Saves::OneFormDrawn);
    if (!walk.Start()) {
        std::fprintf(stderr, "%s\n", walk.Report().broken.front().c_str());
        std::abort();
    }
    static const std::vector<std::string> drawn = E2e::DrawnOperations();
    for (int step = 0; step < 3 && !choices.Exhausted(); ++step) {
        const std::string& operation =
            drawn[static_cast<std::size_t>(choices.Between(0, static_cast<std::int64_t>(drawn.size()) - 1))];
        walk.Step(operation, static_cast<int>(choices.Between(0, 2)));
    }
    const E2e::WalkReport& report = walk.Report();
    if (!report.broken.empty()) {
        for (const std::string& broken : report.broken) {
            std::fprintf(stderr, "the invariant broke: %s\n", broken.c_str());
        }
        std::abort();
    }
    int taken = 0;
    for (const auto& [operation, count] : report.taken) {
        taken += count;
    }
    TestSupport::CountFuzzOutcome(taken > 0 ? "calls taken" : "refused every call");
    return 0;
}
