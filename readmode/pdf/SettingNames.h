// The names of the HTML-to-PDF converter's settings, spelled as the converter spells them
// ("load.repertCustomHeaders" included). WkHtmlToPdf passes the ones PDF generation uses to the
// program; any other is stored and logged as not passed on.
#pragma once

namespace TealProxy::ReadMode::PdfSettings {

inline constexpr const char* kCollate = "collate";
inline constexpr const char* kColorMode = "colorMode";
inline constexpr const char* kLoadCookieJar = "load.cookieJar";
inline constexpr const char* kCopies = "copies";
inline constexpr const char* kDocumentTitle = "documentTitle";
inline constexpr const char* kDpi = "dpi";
inline constexpr const char* kDumpOutline = "dumpOutline";
// This name and every other one without a comment here is stored and logged as not passed on.
inline constexpr const char* kFooterCenter = "footer.center";
inline constexpr const char* kFooterFontName = "footer.fontName";
inline constexpr const char* kFooterFontSize = "footer.fontSize";
// An object setting: a file that does not exist is raised through the handler. Otherwise its
// absolute path goes to the program as --footer-html. With or instead of the header page, it sends
// Convert to the stamp path unless the build is known to print bands itself.
inline constexpr const char* kFooterHtmlUrl = "footer.htmlUrl";
inline constexpr const char* kFooterLeft = "footer.left";
inline constexpr const char* kFooterLine = "footer.line";
inline constexpr const char* kFooterRight = "footer.right";
// Passed unchanged as --footer-spacing, only on the run where the program prints the bands.
// Arguments without bands leave it out.
inline constexpr const char* kFooterSpacing = "footer.spacing";
inline constexpr const char* kHeaderCenter = "header.center";
inline constexpr const char* kHeaderFontName = "header.fontName";
inline constexpr const char* kHeaderFontSize = "header.fontSize";
// Checked and passed as for the footer page, but as --header-html. When both pages are set, the
// stamp HTML is written in this page's folder.
inline constexpr const char* kHeaderHtmlUrl = "header.htmlUrl";
inline constexpr const char* kHeaderLeft = "header.left";
inline constexpr const char* kHeaderLine = "header.line";
inline constexpr const char* kHeaderRight = "header.right";
// Passed as --header-spacing, only on the run where the program prints the bands.
inline constexpr const char* kHeaderSpacing = "header.spacing";
inline constexpr const char* kSizeHeight = "size.height";
inline constexpr const char* kImageDPI = "imageDPI";
inline constexpr const char* kImageQuality = "imageQuality";
inline constexpr const char* kIncludeInOutline = "includeInOutline";
inline constexpr const char* kLoadBlockLocalFileAccess = "load.blockLocalFileAccess";
inline constexpr const char* kLoadDebugJavascript = "load.debugJavascript";
inline constexpr const char* kLoadLoadErrorHandling = "load.loadErrorHandling";
inline constexpr const char* kLoadJsdelay = "load.jsdelay";
inline constexpr const char* kLoadPassword = "load.password";
inline constexpr const char* kLoadProxy = "load.proxy";
inline constexpr const char* kLoadRepertCustomHeaders = "load.repertCustomHeaders";
inline constexpr const char* kLoadStopSlowScript = "load.stopSlowScript";
inline constexpr const char* kLoadUsername = "load.username";
inline constexpr const char* kLoadZoomFactor = "load.zoomFactor";
// Not passed. On the stamp path the body run gets -T and -B with the room kept for the bands, and
// the stamp run gets 0.
inline constexpr const char* kMarginBottom = "margin.bottom";
// A global passed as -L with the value as given, on every run but the stamp sheet's, which uses -L
// 0.
inline constexpr const char* kMarginLeft = "margin.left";
// A global passed as -R, like the left margin.
inline constexpr const char* kMarginRight = "margin.right";
inline constexpr const char* kMarginTop = "margin.top";
inline constexpr const char* kOrientation = "orientation";
// A global whose absolute path is the last argument, or an empty argument when unset. On the stamp
// path its folder and stem name the body, stamp and numbers files.
inline constexpr const char* kOut = "out";
inline constexpr const char* kOutline = "outline";
inline constexpr const char* kOutlineDepth = "outlineDepth";
// An object setting that must name an existing file. Setting it lets Convert run at all. Its
// absolute path comes just before the output, and its folder holds the private runtime folder.
inline constexpr const char* kPage = "page";
inline constexpr const char* kPageOffset = "pageOffset";
inline constexpr const char* kPagesCount = "pagesCount";
inline constexpr const char* kSizePaperSize = "size.paperSize";
inline constexpr const char* kProduceForms = "produceForms";
inline constexpr const char* kResolution = "resolution";
inline constexpr const char* kTocBackLinks = "toc.backLinks";
inline constexpr const char* kTocCaptionText = "toc.captionText";
inline constexpr const char* kTocFontScale = "toc.fontScale";
inline constexpr const char* kTocForwardLinks = "toc.forwardLinks";
inline constexpr const char* kTocIndentation = "toc.indentation";
inline constexpr const char* kTocUseDottedLines = "toc.useDottedLines";
inline constexpr const char* kTocXsl = "tocXsl";
inline constexpr const char* kUseCompression = "useCompression";
inline constexpr const char* kUseExternalLinks = "useExternalLinks";
inline constexpr const char* kUseLocalLinks = "useLocalLinks";
inline constexpr const char* kWebBackground = "web.background";
inline constexpr const char* kWebDefaultEncoding = "web.defaultEncoding";
inline constexpr const char* kWebEnableIntelligentShrinking = "web.enableIntelligentShrinking";
inline constexpr const char* kWebEnableJavascript = "web.enableJavascript";
inline constexpr const char* kWebEnablePlugins = "web.enablePlugins";
inline constexpr const char* kWebLoadImages = "web.loadImages";
inline constexpr const char* kWebMinimumFontSize = "web.minimumFontSize";
inline constexpr const char* kWebPrintMediaType = "web.printMediaType";
inline constexpr const char* kWebUserStyleSheet = "web.userStyleSheet";
inline constexpr const char* kSizeWidth = "size.width";

} // namespace TealProxy::ReadMode::PdfSettings
