/*
 * Loads the qpdf shared library at run time and wraps the parts of its C API that count, edit and
 * rewrite PDF files. Loaded keeps one PdfLibrary per library name, and its constructor resolves
 * every needed function into a Functions table. Each operation opens its own Document for the
 * file. Edit hands a PdfObjects view of that document to a callback and writes the file back only
 * when the callback reports a change. RewritePages uses Edit to rewrite to-Unicode maps and
 * content streams, each stream once, and RunJob runs a qpdf command line whose warnings and errors
 * become the thrown message.
 */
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
    // Owns the loaded library; the function pointers below point into it, so they are only usable
    // while this reference holds it.
    SharedLibraryReference library;
    // Each pointer stays null until the constructor resolves it; a PdfLibrary whose construction
    // finished has every one of them set.
    decltype(&::qpdf_init) init = nullptr;
    decltype(&::qpdf_cleanup) cleanup = nullptr;
    decltype(&::qpdf_silence_errors) silenceErrors = nullptr;
    decltype(&::qpdf_set_suppress_warnings) suppressWarnings = nullptr;
    decltype(&::qpdf_read) read = nullptr;
    decltype(&::qpdf_get_num_pages) pageCount = nullptr;
    decltype(&::qpdf_get_error) error = nullptr;
    decltype(&::qpdf_has_error) hasError = nullptr;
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
    decltype(&::qpdf_oh_new_stream) newStream = nullptr;
    decltype(&::qpdf_oh_parse) parse = nullptr;
    decltype(&::qpdf_oh_replace_key) replaceKey = nullptr;
    decltype(&::qpdf_oh_unparse) unparse = nullptr;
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

// Looks up one symbol and casts it to the pointer type its declaration gives; a missing symbol
// throws with the platform's last error text, so a library lacking any single function fails
// construction as a whole.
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
    // init creates the library's state for one file; errors are silenced so they stay with the
    // document for Fail to read rather than being printed, and warnings are suppressed.
    explicit Document(const PdfLibrary::Functions& functions) : functions_(functions), data_(functions.init())
    {
        functions_.silenceErrors(data_);
        functions_.suppressWarnings(data_, QPDF_TRUE);
    }
    // cleanup takes the handle's address; copying is deleted so that each document is cleaned up
    // exactly once.
    ~Document() { functions_.cleanup(&data_); }
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    qpdf_data Data() const { return data_; }

    // Reads the document's current error and its full text, falling back to a fixed message when
    // there is none; it always throws, so callers use it as the last step of an error branch.
    [[noreturn]] void Fail() const
    {
        const qpdf_error error = functions_.error(data_);
        const char* text = error == nullptr ? nullptr : functions_.errorText(data_, error);
        throw PdfToolError(text == nullptr ? "unknown PDF library error" : text);
    }

private:
    // A reference: the table must outlive the document, which holds because the table belongs to
    // the PdfLibrary whose method creates the Document.
    const PdfLibrary::Functions& functions_;
    qpdf_data data_;
};

// One job of the library with its messages gathered instead of written to the error stream.
class Job
{
public:
    // Info messages are discarded, while warnings and errors go to Gather with messages_ as its
    // context; the logger is attached to the job only after all three destinations are set.
    explicit Job(const PdfLibrary::Functions& functions)
        : functions_(functions), job_(functions.jobInit()), logger_(functions.loggerCreate())
    {
        functions_.loggerInfo(logger_, qpdf_log_dest_discard, nullptr, nullptr);
        functions_.loggerWarn(logger_, qpdf_log_dest_custom, &Job::Gather, &messages_);
        functions_.loggerError(logger_, qpdf_log_dest_custom, &Job::Gather, &messages_);
        functions_.jobSetLogger(job_, logger_);
    }
    // The job is cleaned up before the logger it was given.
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
    // Appends each piece of text the logger passes, in the order it comes; the void pointer is the
    // messages_ string given in the constructor.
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

// The name the build fixes through TEAL_PDF_LIBRARY; callers pass it, or another name, to Loaded.
const char* PdfLibrary::DefaultName()
{
    return TEAL_PDF_LIBRARY;
}

// Libraries are created on first request under a lock and kept for the life of the program; the
// returned reference stays valid because the map owns each library and no entry is ever removed.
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

// The Key parameter restricts construction to code that can make a Key. The table is filled in a
// local and moved into functions_ only after every lookup has succeeded, so a throw leaves no
// half-set library, and the local releases the loaded library with it.
PdfLibrary::PdfLibrary(Key /*key*/, const std::string& name)
{
    auto functions = std::make_unique<Functions>();
    functions->library.reset(LoadSharedLibrary(name));
    // LoadSharedLibrary answers null on failure; the reason comes from the platform's last error
    // text.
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
    Resolve(functions->library.get(), "qpdf_has_error", functions->hasError);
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
    Resolve(functions->library.get(), "qpdf_oh_new_stream", functions->newStream);
    Resolve(functions->library.get(), "qpdf_oh_parse", functions->parse);
    Resolve(functions->library.get(), "qpdf_oh_replace_key", functions->replaceKey);
    Resolve(functions->library.get(), "qpdf_oh_unparse", functions->unparse);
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

// Reads the file into a document of its own; only the QPDF_ERRORS bit fails the read, so a file
// that merely gives warnings is still counted.
int PdfLibrary::CountPages(const std::filesystem::path& pdf) const
{
    const Document document(*functions_);
    if ((functions_->read(document.Data(), pdf.c_str(), nullptr) & QPDF_ERRORS) != 0) {
        document.Fail();
    }
    const int pages = functions_->pageCount(document.Data());
    // A negative count is the library's error signal, reported through Fail.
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
    // Holds the PdfObjects by reference, so a walk must not outlive the edit it belongs to.
    explicit MapWalk(const PdfObjects& objects) : objects_(objects) {}

    // A non-dictionary ends the walk here, which is also how a missing /Resources or /Font lookup
    // ends it. Page resources start at depth 0, so forms nested up to nine levels deep are visited
    // and anything deeper is not.
    void Resources(PdfObjects::Handle resources, int depth)
    {
        constexpr int kDeepestForm = 8;
        if (!objects_.IsDictionary(resources) || depth > kDeepestForm) {
            return;
        }
        const PdfObjects::Handle fonts = objects_.Key(resources, "/Font");
        for (const std::string& name : objects_.Keys(fonts)) {
            const PdfObjects::Handle map = objects_.Key(objects_.Key(fonts, name), "/ToUnicode");
            // seen_ is shared by maps and forms and keyed by object id, so a map used by several
            // fonts is collected once.
            if (objects_.IsStream(map) && seen_.insert(objects_.Id(map)).second) {
                maps.push_back(map);
            }
        }
        const PdfObjects::Handle forms = objects_.Key(resources, "/XObject");
        for (const std::string& name : objects_.Keys(forms)) {
            const PdfObjects::Handle form = objects_.Key(forms, name);
            // Every stream XObject is marked seen and its /Resources are walked, but only those
            // with subtype /Form are collected; for a stream without resources, the recursive call
            // returns at once on the non-dictionary.
            if (objects_.IsStream(form) && seen_.insert(objects_.Id(form)).second) {
                const PdfObjects::Handle dictionary = objects_.StreamDictionary(form);
                if (objects_.IsName(objects_.Key(dictionary, "/Subtype"), "/Form")) {
                    this->forms.push_back(form);
                }
                Resources(objects_.Key(dictionary, "/Resources"), depth + 1);
            }
        }
    }

    std::vector<PdfObjects::Handle> maps;
    std::vector<PdfObjects::Handle> forms; // content streams too

private:
    const PdfObjects& objects_;
    std::set<int> seen_;
};

} // namespace

// An empty content rewrite makes RewritePages skip every content stream, so only the maps can
// change.
void PdfLibrary::RewriteToUnicodeMaps(const std::filesystem::path& pdf, const TextRewrite& rewrite) const
{
    RewritePages(pdf, rewrite, {});
}

// Runs inside Edit; the result of the lambda tells Edit whether anything must be written back.
void PdfLibrary::RewritePages(const std::filesystem::path& pdf, const TextRewrite& maps,
                              const TextRewrite& content) const
{
    Edit(pdf, [&](PdfObjects& objects) {
        const PdfObjects::TextStreams walk = objects.Walk();
        std::vector<PdfObjects::Handle> contents;
        for (int p = 0; p < objects.PageCount(); ++p) {
            const std::vector<PdfObjects::Handle> streams = objects.Contents(objects.Page(p));
            contents.insert(contents.end(), streams.begin(), streams.end());
        }
        bool changed = false;
        // Each stream once, whoever shares it.
        std::set<int> done;
        // The emptiness check comes before the insert into done, so an empty rewrite marks no
        // stream as done. Because done is shared by both calls, a stream already handled as a map
        // is not rewritten again as content.
        const auto rewriteAll = [&](const std::vector<PdfObjects::Handle>& streams,
                                    const TextRewrite& rewrite) {
            for (const PdfObjects::Handle stream : streams) {
                if (!rewrite || !done.insert(objects.Id(stream)).second) {
                    continue;
                }
                // Data comes back decoded, so the rewrite sees the stream's text rather than its
                // compressed bytes.
                const std::string text = objects.Data(stream);
                const std::string rewritten = rewrite(text);
                // Only streams whose text actually changes are replaced, so an identity rewrite
                // leaves the file unwritten.
                if (rewritten != text) {
                    objects.ReplaceData(stream, rewritten);
                    changed = true;
                }
            }
        };
        rewriteAll(walk.maps, maps);
        // Page content streams come first, then the forms found by the walk, so a page's own
        // streams are rewritten before the forms it draws.
        contents.insert(contents.end(), walk.forms.begin(), walk.forms.end());
        rewriteAll(contents, content);
        return changed;
    });
}

// The whole edit works on one document. The library's error flag is checked after the callback, so
// a failed lookup or change inside it fails the edit even though PdfObjects itself does not throw
// for it.
void PdfLibrary::Edit(const std::filesystem::path& pdf, const std::function<bool(PdfObjects&)>& edit) const
{
    const Functions& f = *functions_;
    const Document document(f);
    qpdf_data data = document.Data();
    if ((f.read(data, pdf.c_str(), nullptr) & QPDF_ERRORS) != 0) {
        document.Fail();
    }
    PdfObjects objects(f, data);
    const bool changed = edit(objects);
    // A lookup or change the library could not make is an error of the whole edit.
    if (f.hasError(data) != QPDF_FALSE) {
        document.Fail();
    }
    if (!changed) {
        return;
    }
    // The result is written beside the original, for example "job/tmp.pdf.new" for "job/tmp.pdf",
    // and only renamed over it after a complete write, so a failed write leaves the original as it
    // was and removes the partial copy.
    const std::filesystem::path written = pdf.string() + ".new";
    if ((f.initWrite(data, written.c_str()) & QPDF_ERRORS) != 0 || (f.write(data) & QPDF_ERRORS) != 0) {
        std::error_code ignored;
        std::filesystem::remove(written, ignored);
        document.Fail();
    }
    std::filesystem::rename(written, pdf);
}

// The view is only valid during Edit's callback: the Document behind data is cleaned up when Edit
// returns.
PdfObjects::PdfObjects(const PdfLibrary::Functions& functions, void* data) : f_(functions), data_(data) {}

namespace {

// Turns the stored void pointer back into the library's handle type.
qpdf_data Raw(void* data)
{
    return static_cast<qpdf_data>(data);
}

} // namespace

// The library's negative error answer is clamped to 0, so loops over pages run zero times, while
// the error itself is still seen by Edit's check after the callback.
int PdfObjects::PageCount() const
{
    return std::max(0, f_.pageCount(Raw(data_)));
}

PdfObjects::Handle PdfObjects::Page(int index) const
{
    return f_.page(Raw(data_), static_cast<std::size_t>(index));
}

PdfObjects::Handle PdfObjects::Key(Handle dictionary, const std::string& key) const
{
    return f_.key(Raw(data_), dictionary, key.c_str());
}

// /Contents may be a single stream or an array of them; array items that are not streams are
// skipped, and a missing key gives an empty list because Size answers 0 for a non-array.
std::vector<PdfObjects::Handle> PdfObjects::Contents(Handle page) const
{
    const Handle streams = Key(page, "/Contents");
    if (IsStream(streams)) {
        return {streams};
    }
    std::vector<Handle> contents;
    for (int i = 0; i < Size(streams); ++i) {
        const Handle stream = Item(streams, i);
        if (IsStream(stream)) {
            contents.push_back(stream);
        }
    }
    return contents;
}

// Pairs each stream with the resources it is drawn with: page streams with the page's, forms with
// their own. Because the caller keeps seen across calls, a stream shared by several pages is
// listed only for the first.
std::vector<PdfObjects::Drawing> PdfObjects::Drawings(Handle page, std::set<int>& seen) const
{
    constexpr int kDeepestForm = 8;
    std::vector<Drawing> drawings;
    const Handle resources = Key(page, "/Resources");
    for (const Handle stream : Contents(page)) {
        if (seen.insert(Id(stream)).second) {
            drawings.push_back({stream, resources});
        }
    }
    // The forms of each drawing's resources, breadth first.
    std::vector<std::pair<Handle, int>> pending{{resources, 0}};
    // An index loop, because pending grows while it is read; the structured binding copies the
    // entry, which matters because emplace_back may reallocate the vector.
    for (std::size_t next = 0; next < pending.size(); ++next) {
        const auto [holder, depth] = pending[next];
        const Handle forms = Key(holder, "/XObject");
        for (const std::string& name : Keys(forms)) {
            const Handle form = Key(forms, name);
            if (!IsStream(form) || !seen.insert(Id(form)).second) {
                continue;
            }
            const Handle dictionary = StreamDictionary(form);
            if (!IsName(Key(dictionary, "/Subtype"), "/Form")) {
                continue;
            }
            const Handle own = Key(dictionary, "/Resources");
            drawings.push_back({form, own});
            // A holder queued at depth 8 still has its forms listed, but their own resources are
            // not searched any further.
            if (depth < kDeepestForm) {
                pending.emplace_back(own, depth + 1);
            }
        }
    }
    return drawings;
}

// Every page starts at depth 0, and one MapWalk serves all pages, so a map or form shared between
// pages is collected once.
PdfObjects::TextStreams PdfObjects::Walk() const
{
    MapWalk walk(*this);
    for (int p = 0; p < PageCount(); ++p) {
        walk.Resources(Key(Page(p), "/Resources"), 0);
    }
    return {std::move(walk.maps), std::move(walk.forms)};
}

// A non-dictionary, such as the result of looking up a missing key, gives no names, so callers can
// pass a Key result without checking it first.
std::vector<std::string> PdfObjects::Keys(Handle dictionary) const
{
    return IsDictionary(dictionary) ? ::TealProxy::ReadMode::Keys(f_, Raw(data_), dictionary)
                                    : std::vector<std::string>();
}

int PdfObjects::Size(Handle array) const
{
    return IsArray(array) ? f_.arraySize(Raw(data_), array) : 0;
}

PdfObjects::Handle PdfObjects::Item(Handle array, int index) const
{
    return f_.arrayItem(Raw(data_), array, index);
}

bool PdfObjects::IsDictionary(Handle object) const
{
    return f_.isDictionary(Raw(data_), object) != QPDF_FALSE;
}

bool PdfObjects::IsStream(Handle object) const
{
    return f_.isStream(Raw(data_), object) != QPDF_FALSE;
}

bool PdfObjects::IsArray(Handle object) const
{
    return f_.isArray(Raw(data_), object) != QPDF_FALSE;
}

// Checks the type before reading the name; the name is compared with its leading slash, as in
// "/Form".
bool PdfObjects::IsName(Handle object, const std::string& name) const
{
    return f_.isName(Raw(data_), object) != QPDF_FALSE && name == f_.name(Raw(data_), object);
}

int PdfObjects::Id(Handle object) const
{
    return f_.objectId(Raw(data_), object);
}

// Decoded at the library's generalized level; the buffer the library allocates is released by
// MallocPtr once it has been copied into the returned string.
std::string PdfObjects::Data(Handle stream) const
{
    unsigned char* buffer = nullptr;
    std::size_t length = 0;
    if (!IsStream(stream) ||
        (f_.streamData(Raw(data_), stream, qpdf_dl_generalized, nullptr, &buffer, &length) & QPDF_ERRORS) !=
            0) {
        throw PdfToolError("a stream of the PDF cannot be read");
    }
    const Platform::MallocPtr<unsigned char> owned(buffer);
    return {reinterpret_cast<const char*>(buffer), length};
}

PdfObjects::Handle PdfObjects::StreamDictionary(Handle stream) const
{
    return f_.streamDictionary(Raw(data_), stream);
}

std::string PdfObjects::Text(Handle object) const
{
    const char* text = f_.unparse(Raw(data_), object);
    return text == nullptr ? std::string() : std::string(text);
}

// Two fresh null objects serve as filter and decode parameters, so the stream keeps the given
// bytes with no filter.
void PdfObjects::ReplaceData(Handle stream, std::string_view data)
{
    f_.replaceStreamData(Raw(data_), stream, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                         f_.newNull(Raw(data_)), f_.newNull(Raw(data_)));
}

// The text is parsed as PDF object syntax, such as "/Identity" or "<< /Type /Font >>", and then
// set under the key.
void PdfObjects::Replace(Handle dictionary, const std::string& key, const std::string& text)
{
    Replace(dictionary, key, f_.parse(Raw(data_), text.c_str()));
}

void PdfObjects::Replace(Handle dictionary, const std::string& key, Handle object)
{
    f_.replaceKey(Raw(data_), dictionary, key.c_str(), object);
}

// The new stream belongs to no dictionary until it is set under a key with Replace.
PdfObjects::Handle PdfObjects::NewStream(std::string_view data)
{
    const Handle stream = f_.newStream(Raw(data_));
    ReplaceData(stream, data);
    return stream;
}

// Builds an argv with "qpdf" as the program name and a closing null: for {"in.pdf", "out.pdf"}
// this gives {"qpdf", "in.pdf", "out.pdf", nullptr}. The pointers come from arguments, which
// outlive the call.
void PdfLibrary::RunJob(const std::vector<std::string>& arguments) const
{
    std::vector<const char*> words{"qpdf"};
    for (const std::string& argument : arguments) {
        words.push_back(argument.c_str());
    }
    words.push_back(nullptr);
    const Job job(*functions_);
    int outcome = functions_->jobArguments(job.Handle(), words.data());
    // The job runs only when its arguments were accepted; a result with warnings still counts as
    // success, while any other outcome throws the gathered messages, or a fixed text when there
    // were none.
    if (outcome == qpdf_exit_success) {
        outcome = functions_->jobRun(job.Handle());
    }
    if (outcome != qpdf_exit_success && outcome != qpdf_exit_warning) {
        throw PdfToolError(job.Messages().empty() ? "the PDF library's job failed" : job.Messages());
    }
}

} // namespace TealProxy::ReadMode
