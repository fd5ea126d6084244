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

} // namespace TealProxy::ReadMode
