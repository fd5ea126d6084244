#include "templates/customview/XslSafety.h"

#include "WebServer/Common/XmlErrorLog.h"

#include <atomic>
#include <cctype>
#include <initializer_list>
#include <libxml/parserInternals.h>
#include <libxslt/security.h>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>

namespace TealProxy::ProxyFunctions::CustomView {

namespace {

std::atomic<unsigned> refused{0};
xmlExternalEntityLoader localLoader = nullptr;

struct PrefsFree
{
    void operator()(xsltSecurityPrefs* prefs) const { xsltFreeSecurityPrefs(prefs); }
};
std::unique_ptr<xsltSecurityPrefs, PrefsFree> prefs;

// "scheme://..." with any scheme but "file" (letters compared without regard to case).
bool IsNetworkUrl(std::string_view url)
{
    const std::size_t colon = url.find("://");
    if (colon == std::string_view::npos || colon == 0) {
        return false;
    }
    std::string scheme(url.substr(0, colon));
    for (char& c : scheme) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '+' && c != '-' && c != '.') {
            return false; // a local path that happens to hold "://"
        }
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return scheme != "file";
}

xmlParserInputPtr LocalFilesOnly(const char* url, const char* id, xmlParserCtxtPtr context)
{
    if (url != nullptr && IsNetworkUrl(url)) {
        ++refused;
        LogXmlError(nullptr, "network access refused for %s", url);
        return nullptr;
    }
    return localLoader(url, id, context);
}

void Install()
{
    prefs.reset(xsltNewSecurityPrefs());
    if (!prefs) {
        throw std::bad_alloc();
    }
    for (const xsltSecurityOption option : {XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
                                            XSLT_SECPREF_WRITE_NETWORK, XSLT_SECPREF_READ_NETWORK}) {
        xsltSetSecurityPrefs(prefs.get(), option, xsltSecurityForbid);
    }
    xsltSetDefaultSecurityPrefs(prefs.get());
    localLoader = xmlGetExternalEntityLoader();
    xmlSetExternalEntityLoader(LocalFilesOnly);
}

} // namespace

void InstallXslSafety()
{
    static std::once_flag once;
    std::call_once(once, Install);
}

unsigned RefusedNetworkLoads()
{
    return refused.load();
}

} // namespace TealProxy::ProxyFunctions::CustomView
