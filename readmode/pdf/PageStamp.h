// The stamp laid over every page of a PDF when the converter does not print the header and footer
// pages itself: one sheet per page with the header page's content at the top and the footer page's
// at the bottom, the footer's page-number elements (class "page" and "topage") filled with k and
// N. Both pages are documents this program wrote: a head, and a body whose class the stamp keeps.
#pragma once

#include <optional>
#include <string>

namespace TealProxy::ReadMode {

// The stamp document for that many pages; none when either page has no body. The header page's
// head (stylesheet links) becomes the stamp's, so the stamp is written beside the header page.
std::optional<std::string> StampDocument(const std::string& headerPage, const std::string& footerPage,
                                         int pages);

} // namespace TealProxy::ReadMode
