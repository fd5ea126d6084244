#include "readmode/pdf/PdfLibrary.h"

#include "platform/MallocPtr.h"
#include "platform/SharedLibrary.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <qpdf/Constants.h>
#include <qpdf/qpdf-c.h>
#include <qpdf/qpdfjob-c.h>
#include <qpdf/qpdflogger-c.h>
#include <set>

using Platform::GetLibrarySymbol;
using Platform::LastErrorText;
using Platform::LoadSharedLibrary;
using Platform::SharedLibrary;
using Platform::SharedLibraryReference;

namespace TealProxy::ReadMode {

// The library's C functions this code calls, looked up by name; the declarations of the library's
// headers give their types, while the program never links them.
struct PdfLibrary::Functions
{
    SharedLibraryReference library;
    decltype(&::qpdf_init) init = nullptr;
    decltype(&::qpdf_cleanup) cleanup = nullptr;
    decltype(&::qpdf_silence_errors) silenceErrors = nullptr;
    decltype(&::qpdf_set_suppress_warnings) suppressWarnings = nullptr;
    decltype(&::qpdf_read) read = nullptr;
    decltype(&::qpdf_get_num_pages) pageCount = nullptr;
    decltype(&::qpdf_get_error) error = nullptr;
    decltype(&::qpdf_get_error_full_text) errorText = nullptr;
    decltype(&::qpdf_get_page_n) page = nullptr;
    decltype(&::qpdf_oh_get_key) key = nullptr;
    decltype(&::qpdf_oh_is_dictionary) isDictionary = nullptr;
    decltype(&::qpdf_oh_is_stream) isStream = nullptr;
    decltype(&::qpdf_oh_is_array) isArray = nullptr;
    decltype(&::qpdf_oh_is_name) isName = nullptr;
    decltype(&::qpdf_oh_get_name) name = nullptr;
    decltype(&::qpdf_oh_get_array_n_items) arraySize = nullptr;
    decltype(&::qpdf_oh_get_array_item) arrayItem = nullptr;
    decltype(&::qpdf_oh_begin_dict_key_iter) beginKeys = nullptr;
    decltype(&::qpdf_oh_dict_more_keys) moreKeys = nullptr;
    decltype(&::qpdf_oh_dict_next_key) nextKey = nullptr;
    decltype(&::qpdf_oh_get_object_id) objectId = nullptr;
    decltype(&::qpdf_oh_get_dict) streamDictionary = nullptr;
    decltype(&::qpdf_oh_get_stream_data) streamData = nullptr;
    decltype(&::qpdf_oh_replace_stream_data) replaceStreamData = nullptr;
    decltype(&::qpdf_oh_new_null) newNull = nullptr;
    decltype(&::qpdf_init_write) initWrite = nullptr;
    decltype(&::qpdf_write) write = nullptr;
    decltype(&::qpdfjob_init) jobInit = nullptr;
    decltype(&::qpdfjob_cleanup) jobCleanup = nullptr;
    decltype(&::qpdfjob_set_logger) jobSetLogger = nullptr;
    decltype(&::qpdfjob_initialize_from_argv) jobArguments = nullptr;
    decltype(&::qpdfjob_run) jobRun = nullptr;
    decltype(&::qpdflogger_create) loggerCreate = nullptr;
    decltype(&::qpdflogger_cleanup) loggerCleanup = nullptr;
    decltype(&::qpdflogger_set_info) loggerInfo = nullptr;
    decltype(&::qpdflogger_set_warn) loggerWarn = nullptr;
    decltype(&::qpdflogger_set_error) loggerError = nullptr;
};

namespace {

template <typename Function>
void Resolve(SharedLibrary* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(GetLibrarySymbol(library, name));
    if (function == nullptr) {
        throw PdfToolError(LastErrorText());
    }
}

// One document of the library, cleaned up with the owner.
class Document
{
public:
    explicit Document(const PdfLibrary::Functions& functions) : functions_(functions), data_(functions.init())
    {
        functions_.silenceErrors(data_);
        functions_.suppressWarnings(data_, QPDF_TRUE);
    }
    ~Document() { functions_.cleanup(&data_); }
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    qpdf_data Data() const { return data_; }

    [[noreturn]] void Fail() const
    {
        const qpdf_error error = functions_.error(data_);
        const char* text = error == nullptr ? nullptr : functions_.errorText(data_, error);
        throw PdfToolError(text == nullptr ? "unknown PDF library error" : text);
    }

private:
    const PdfLibrary::Functions& functions_;
    qpdf_data data_;
};

// One job of the library with its messages gathered instead of written to the error stream.
class Job
{
public:
    explicit Job(const PdfLibrary::Functions& functions)
        : functions_(functions), job_(functions.jobInit()), logger_(functions.loggerCreate())
    {
        functions_.loggerInfo(logger_, qpdf_log_dest_discard, nullptr, nullptr);
        functions_.loggerWarn(logger_, qpdf_log_dest_custom, &Job::Gather, &messages_);
        functions_.loggerError(logger_, qpdf_log_dest_custom, &Job::Gather, &messages_);
        functions_.jobSetLogger(job_, logger_);
    }
    ~Job()
    {
        functions_.jobCleanup(&job_);
        functions_.loggerCleanup(&logger_);
    }
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    qpdfjob_handle Handle() const { return job_; }
    const std::string& Messages() const { return messages_; }

private:
    static int Gather(const char* data, std::size_t length, void* messages)
    {
        static_cast<std::string*>(messages)->append(data, length);
        return 0;
    }

    const PdfLibrary::Functions& functions_;
    qpdfjob_handle job_;
    qpdflogger_handle logger_;
    std::string messages_;
};

} // namespace

const char* PdfLibrary::DefaultName()
{
    return TEAL_PDF_LIBRARY;
}

const PdfLibrary& PdfLibrary::Loaded(const std::string& name)
{
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<PdfLibrary>> loaded;
    const std::lock_guard<std::mutex> guard(lock);
    auto& library = loaded[name];
    if (!library) {
        library = std::make_unique<PdfLibrary>(Key{}, name); // a failed load throws; tried again next time
    }
    return *library;
}

PdfLibrary::PdfLibrary(Key /*key*/, const std::string& name)
{
    auto functions = std::make_unique<Functions>();
    functions->library.reset(LoadSharedLibrary(name));
    if (functions->library == nullptr) {
        throw PdfToolError(LastErrorText());
    }
    Resolve(functions->library.get(), "qpdf_init", functions->init);
    Resolve(functions->library.get(), "qpdf_cleanup", functions->cleanup);
    Resolve(functions->library.get(), "qpdf_silence_errors", functions->silenceErrors);
    Resolve(functions->library.get(), "qpdf_set_suppress_warnings", functions->suppressWarnings);
    Resolve(functions->library.get(), "qpdf_read", functions->read);
    Resolve(functions->library.get(), "qpdf_get_num_pages", functions->pageCount);
    Resolve(functions->library.get(), "qpdf_get_error", functions->error);
    Resolve(functions->library.get(), "qpdf_get_error_full_text", functions->errorText);
    Resolve(functions->library.get(), "qpdf_get_page_n", functions->page);
    Resolve(functions->library.get(), "qpdf_oh_get_key", functions->key);
    Resolve(functions->library.get(), "qpdf_oh_is_dictionary", functions->isDictionary);
    Resolve(functions->library.get(), "qpdf_oh_is_stream", functions->isStream);
    Resolve(functions->library.get(), "qpdf_oh_is_array", functions->isArray);
    Resolve(functions->library.get(), "qpdf_oh_is_name", functions->isName);
    Resolve(functions->library.get(), "qpdf_oh_get_name", functions->name);
    Resolve(functions->library.get(), "qpdf_oh_get_array_n_items", functions->arraySize);
    Resolve(functions->library.get(), "qpdf_oh_get_array_item", functions->arrayItem);
    Resolve(functions->library.get(), "qpdf_oh_begin_dict_key_iter", functions->beginKeys);
    Resolve(functions->library.get(), "qpdf_oh_dict_more_keys", functions->moreKeys);
    Resolve(functions->library.get(), "qpdf_oh_dict_next_key", functions->nextKey);
    Resolve(functions->library.get(), "qpdf_oh_get_object_id", functions->objectId);
    Resolve(functions->library.get(), "qpdf_oh_get_dict", functions->streamDictionary);
    Resolve(functions->library.get(), "qpdf_oh_get_stream_data", functions->streamData);
    Resolve(functions->library.get(), "qpdf_oh_replace_stream_data", functions->replaceStreamData);
    Resolve(functions->library.get(), "qpdf_oh_new_null", functions->newNull);
    Resolve(functions->library.get(), "qpdf_init_write", functions->initWrite);
    Resolve(functions->library.get(), "qpdf_write", functions->write);
    Resolve(functions->library.get(), "qpdfjob_init", functions->jobInit);
    Resolve(functions->library.get(), "qpdfjob_cleanup", functions->jobCleanup);
    Resolve(functions->library.get(), "qpdfjob_set_logger", functions->jobSetLogger);
    Resolve(functions->library.get(), "qpdfjob_initialize_from_argv", functions->jobArguments);
    Resolve(functions->library.get(), "qpdfjob_run", functions->jobRun);
    Resolve(functions->library.get(), "qpdflogger_create", functions->loggerCreate);
    Resolve(functions->library.get(), "qpdflogger_cleanup", functions->loggerCleanup);
    Resolve(functions->library.get(), "qpdflogger_set_info", functions->loggerInfo);
    Resolve(functions->library.get(), "qpdflogger_set_warn", functions->loggerWarn);
    Resolve(functions->library.get(), "qpdflogger_set_error", functions->loggerError);
    functions_ = std::move(functions);
}

PdfLibrary::~PdfLibrary() = default;

int PdfLibrary::CountPages(const std::filesystem::path& pdf) const
{
    const Document document(*functions_);
    if ((functions_->read(document.Data(), pdf.c_str(), nullptr) & QPDF_ERRORS) != 0) {
        document.Fail();
    }
    const int pages = functions_->pageCount(document.Data());
    if (pages < 0) {
        document.Fail();
    }
    return pages;
}

namespace {

// The keys of a dictionary. The key walk is the document's one cursor: the names are taken first.
std::vector<std::string> Keys(const PdfLibrary::Functions& f, qpdf_data data, qpdf_oh dictionary)
{
    std::vector<std::string> names;
    f.beginKeys(data, dictionary);
    while (f.moreKeys(data) != QPDF_FALSE) {
        names.emplace_back(f.nextKey(data));
    }
    return names;
}

// The to-Unicode maps of the fonts of a resource dictionary and of the forms it holds (a page laid
// over another becomes a form), and those forms, each stream once.
class MapWalk
{
public:
    MapWalk(const PdfLibrary::Functions& f, qpdf_data data) : f_(f), data_(data) {}

    void Resources(qpdf_oh resources, int depth)
    {
        constexpr int kDeepestForm = 8;
        if (!f_.isDictionary(data_, resources) || depth > kDeepestForm) {
            return;
        }
        const qpdf_oh fonts = f_.key(data_, resources, "/Font");
        if (f_.isDictionary(data_, fonts)) {
            for (const std::string& name : Keys(f_, data_, fonts)) {
                const qpdf_oh map = f_.key(data_, f_.key(data_, fonts, name.c_str()), "/ToUnicode");
                if (f_.isStream(data_, map) && seen_.insert(f_.objectId(data_, map)).second) {
                    maps.push_back(map);
                }
            }
        }
        const qpdf_oh objects = f_.key(data_, resources, "/XObject");
        if (f_.isDictionary(data_, objects)) {
            for (const std::string& name : Keys(f_, data_, objects)) {
                const qpdf_oh form = f_.key(data_, objects, name.c_str());
                if (f_.isStream(data_, form) && seen_.insert(f_.objectId(data_, form)).second) {
                    if (IsForm(form)) {
                        forms.push_back(form);
                    }
                    Resources(f_.key(data_, f_.streamDictionary(data_, form), "/Resources"), depth + 1);
                }
            }
        }
    }

    std::vector<qpdf_oh> maps;
    std::vector<qpdf_oh> forms; // content streams too

private:
    bool IsForm(qpdf_oh stream) const
    {
        const qpdf_oh subtype = f_.key(data_, f_.streamDictionary(data_, stream), "/Subtype");
        return f_.isName(data_, subtype) && std::string(f_.name(data_, subtype)) == "/Form";
    }

    const PdfLibrary::Functions& f_;
    qpdf_data data_;
    std::set<int> seen_;
};

} // namespace

void PdfLibrary::RewriteToUnicodeMaps(const std::filesystem::path& pdf, const TextRewrite& rewrite) const
{
    RewritePages(pdf, rewrite, {});
}

void PdfLibrary::RewritePages(const std::filesystem::path& pdf, const TextRewrite& maps,
                              const TextRewrite& content) const
{
    const Functions& f = *functions_;
    const Document document(f);
    qpdf_data data = document.Data();
    if ((f.read(data, pdf.c_str(), nullptr) & QPDF_ERRORS) != 0) {
        document.Fail();
    }
    MapWalk walk(f, data);
    std::vector<qpdf_oh> contents;
    const int pages = f.pageCount(data);
    for (int p = 0; p < pages; ++p) {
        const qpdf_oh page = f.page(data, static_cast<std::size_t>(p));
        walk.Resources(f.key(data, page, "/Resources"), 0);
        const qpdf_oh streams = f.key(data, page, "/Contents");
        if (f.isStream(data, streams)) {
            contents.push_back(streams);
        } else if (f.isArray(data, streams)) {
            for (int i = 0; i < f.arraySize(data, streams); ++i) {
                const qpdf_oh stream = f.arrayItem(data, streams, i);
                if (f.isStream(data, stream)) {
                    contents.push_back(stream);
                }
            }
        }
    }
    bool changed = false;
    // Each stream once, whoever shares it.
    std::set<int> done;
    const auto rewriteAll = [&](const std::vector<qpdf_oh>& streams, const TextRewrite& rewrite) {
        for (const qpdf_oh stream : streams) {
            if (!rewrite || !done.insert(f.objectId(data, stream)).second) {
                continue;
            }
            unsigned char* buffer = nullptr;
            std::size_t length = 0;
            if ((f.streamData(data, stream, qpdf_dl_generalized, nullptr, &buffer, &length) & QPDF_ERRORS) !=
                0) {
                document.Fail();
            }
            const Platform::MallocPtr<unsigned char> owned(buffer);
            const std::string_view text(reinterpret_cast<const char*>(buffer), length);
            const std::string rewritten = rewrite(text);
            if (rewritten != text) {
                f.replaceStreamData(data, stream, reinterpret_cast<const unsigned char*>(rewritten.data()),
                                    rewritten.size(), f.newNull(data), f.newNull(data));
                changed = true;
            }
        }
    };
    rewriteAll(walk.maps, maps);
    contents.insert(contents.end(), walk.forms.begin(), walk.forms.end());
    rewriteAll(contents, content);
    if (!changed) {
        return;
    }
    const std::filesystem::path written = pdf.string() + ".new";
    if ((f.initWrite(data, written.c_str()) & QPDF_ERRORS) != 0 || (f.write(data) & QPDF_ERRORS) != 0) {
        std::error_code ignored;
        std::filesystem::remove(written, ignored);
        document.Fail();
    }
    std::filesystem::rename(written, pdf);
}

void PdfLibrary::RunJob(const std::vector<std::string>& arguments) const
{
    std::vector<const char*> words{"qpdf"};
    for (const std::string& argument : arguments) {
        words.push_back(argument.c_str());
    }
    words.push_back(nullptr);
    const Job job(*functions_);
    int outcome = functions_->jobArguments(job.Handle(), words.data());
    if (outcome == qpdf_exit_success) {
        outcome = functions_->jobRun(job.Handle());
    }
    if (outcome != qpdf_exit_success && outcome != qpdf_exit_warning) {
        throw PdfToolError(job.Messages().empty() ? "the PDF library's job failed" : job.Messages());
    }
}

} // namespace TealProxy::ReadMode
