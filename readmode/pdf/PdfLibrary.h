// The PDF library (libqpdf) used in this process for page counts and for laying one PDF over
// another, so that a PDF is finished without starting the PDF tool program. The library is loaded
// on the first use and kept for the life of the process; it is never linked into the program, so an
// engine that makes no PDF loads neither it nor the image and crypto libraries it needs.
// Failures throw PdfToolError carrying the library's own text. A loaded library may be used from
// one thread at a time.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace TealProxy::ReadMode {

// A failed page count or job of the PDF library or of the PDF tool program, with their text.
class PdfToolError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class PdfObjects;

class PdfLibrary
{
    struct Key
    {
        explicit Key() = default;
    };

public:
    // The library of that name, loaded once per name and process and shared. Throws PdfToolError
    // with the loader's text when it cannot be loaded or lacks a function this code calls.
    static const PdfLibrary& Loaded(const std::string& name);

    // The name this program was built against ("libqpdf.so.<major>").
    static const char* DefaultName();

    // The number of pages of the file.
    int CountPages(const std::filesystem::path& pdf) const;

    using TextRewrite = std::function<std::string(std::string_view)>;

    // Replaces the to-Unicode map of every font on the file's pages by rewrite(map's text) where
    // that differs, and writes the file anew in place.
    void RewriteToUnicodeMaps(const std::filesystem::path& pdf, const TextRewrite& rewrite) const;
    // The same, and every content stream of the pages by content(stream's text) where that
    // differs; an empty function leaves its kind alone. The file is written anew only when
    // something changed.
    void RewritePages(const std::filesystem::path& pdf, const TextRewrite& maps,
                      const TextRewrite& content) const;

    // Opens the file, hands its objects to edit and, when edit answers true, writes the file anew in
    // place. Throws PdfToolError with the library's text when the file cannot be read or written.
    void Edit(const std::filesystem::path& pdf, const std::function<bool(PdfObjects&)>& edit) const;

    // Runs one job given as the PDF tool program's arguments (without the program's name), e.g.
    // {"in.pdf", "--overlay", "over.pdf", "--", "out.pdf"}. A job that finishes with warnings about
    // its input succeeds; any other failure throws with the library's messages.
    void RunJob(const std::vector<std::string>& arguments) const;

    // For Loaded only (the key is private).
    PdfLibrary(Key key, const std::string& name);
    ~PdfLibrary();
    PdfLibrary(const PdfLibrary&) = delete;
    PdfLibrary& operator=(const PdfLibrary&) = delete;

    struct Functions;

private:
    std::unique_ptr<const Functions> functions_;
};

// The objects of one PDF open in the library, for an edit (PdfLibrary::Edit): looked up from the
// pages by key and index, read, and changed. A handle that names nothing (a key the dictionary lacks)
// is a null object: every test on it answers false and every read an empty value.
class PdfObjects
{
public:
    using Handle = unsigned;

    int PageCount() const;
    Handle Page(int index) const;
    // The page's content streams in order.
    std::vector<Handle> Contents(Handle page) const;
    // A stream that draws on a page: one of its content streams, or a form that one of them (or of
    // the forms) paints (a page laid over another becomes a form), with the resources its names
    // name.
    struct Drawing
    {
        Handle stream;
        Handle resources;
    };
    // The streams that draw the page, its own first, each one not in seen yet (seen takes them).
    std::vector<Drawing> Drawings(Handle page, std::set<int>& seen) const;
    // The to-Unicode maps of the fonts of every page and of the forms they use (a page laid over
    // another becomes a form), and those forms, each stream once.
    struct TextStreams
    {
        std::vector<Handle> maps;
        std::vector<Handle> forms;
    };
    TextStreams Walk() const;

    Handle Key(Handle dictionary, const std::string& key) const;
    // The keys of a dictionary ("/Font", ...); none for anything else.
    std::vector<std::string> Keys(Handle dictionary) const;
    int Size(Handle array) const;
    Handle Item(Handle array, int index) const;

    bool IsDictionary(Handle object) const;
    bool IsStream(Handle object) const;
    bool IsArray(Handle object) const;
    bool IsName(Handle object, const std::string& name) const;
    // The number of the indirect object, 0 for a direct one.
    int Id(Handle object) const;

    // The stream's data with its filters undone; the stream's dictionary.
    std::string Data(Handle stream) const;
    Handle StreamDictionary(Handle stream) const;
    // The object written as PDF syntax.
    std::string Text(Handle object) const;

    // The stream's data replaced (written without filters; the library compresses it on writing).
    void ReplaceData(Handle stream, std::string_view data);
    // The dictionary's key set to the object that text writes (PDF syntax), or to an object.
    void Replace(Handle dictionary, const std::string& key, const std::string& text);
    void Replace(Handle dictionary, const std::string& key, Handle object);
    // A new stream object holding data.
    Handle NewStream(std::string_view data);

    // For PdfLibrary::Edit only.
    PdfObjects(const PdfLibrary::Functions& functions, void* data);

private:
    const PdfLibrary::Functions& f_;
    void* data_;
};

} // namespace TealProxy::ReadMode
