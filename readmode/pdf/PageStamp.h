// The stamp laid over every page of a PDF when the converter does not print the header and footer
// pages itself: one sheet with the header page's content at the top and the footer page's near the
// bottom, leaving a strip above the paper's edge free for the page numbers (PageNumbers.h), since
// the footer's own page-number line ("zul-RM-footer-pagenumber") is hidden. Both pages are documents this
// program wrote: a head, and a body whose class the stamp keeps.
#pragma once

#include <optional>
#include <string>

namespace TealProxy::ReadMode {

// The stamp document; none when either page has no body. The header page's head (stylesheet links)
// becomes the stamp's, so the stamp is written beside the header page.
std::optional<std::string> StampDocument(const std::string& headerPage, const std::string& footerPage);

} // namespace TealProxy::ReadMode
