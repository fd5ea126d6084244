// libFuzzer target: an upload's body read by the multipart parser. The input's first line is the
// Content-Type header's value, the rest the body; the body is fed whole, then in reads of 1 to 16
// bytes (the last byte chooses), as a connection may deliver it. Every split must give what the
// whole body gives (the last complete part's name and content, or the same error), and no part's
// file may stay behind.
#include "WebServer/Http/MultipartReceiver.h"
#include "base/log/ProgramLog.h"
#include "tests/support/ScratchFolder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

using namespace TealProxy;

// A folder of this process for the parts' files, empty between inputs. The log is off: the parser
// logs every body it refuses, and a line per input would fill the run's output.
const std::filesystem::path& UploadFolder()
{
    static const std::filesystem::path folder = [] {
        ProgramLog::SetLogFile("-", ProgramLog::kDefaultFileCount, ProgramLog::kDefaultMaxSize);
        return TestSupport::MakeScratchFolder("teal-multipart-fuzz");
    }();
    return folder;
}

// What the parser made of the body fed in reads of `step` bytes: "name|content" or the error.
std::string UploadOutcome(const std::string& contentType, std::string_view body, std::size_t step)
{
    try {
        HttpServer::MultipartReceiver receiver(contentType, UploadFolder());
        for (std::size_t at = 0; at < body.size(); at += step) {
            receiver.Receive(body.substr(at, step));
        }
        const HttpServer::UploadedFile file = receiver.Finish();
        std::ifstream in(file.content.Path(), std::ios::binary);
        return file.fileName + "|" + std::string(std::istreambuf_iterator<char>(in), {});
    } catch (const std::exception& error) {
        return std::string("error ") + error.what();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t lineEnd = input.find('\n');
    if (lineEnd == std::string_view::npos) {
        return 0;
    }
    const std::string contentType(input.substr(0, lineEnd));
    const std::string_view body = input.substr(lineEnd + 1);
    const std::string whole = UploadOutcome(contentType, body, body.size() + 1);
    const std::size_t step = 1 + data[size - 1] % 16;
    if (UploadOutcome(contentType, body, step) != whole ||
        std::filesystem::directory_iterator(UploadFolder()) != std::filesystem::directory_iterator()) {
        std::abort();
    }
    return 0;
}
