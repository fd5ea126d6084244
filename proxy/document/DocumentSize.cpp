#include "proxy/document/DocumentSize.h"

#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "proxy/document/ProxyDocument.h"
#include "proxy/json/ProxyError.h"

#include <algorithm>
#include <cstring>

namespace TealProxy {

std::uint64_t MaxDocumentSize()
{
    static const std::uint64_t most =
        static_cast<std::uint64_t>(
            std::max(1, TealConfig::GetConfigInt(ConfigKeys::MaxDocumentSize, ConfigKeys::kMaxDocumentSize)))
        << 20U;
    return most;
}

std::uint64_t TreeSize(const Forms::Engine::MtfNode* node)
{
    if (node == nullptr) {
        return 0;
    }
    const char* text = node->GetText();
    return 1 + (text != nullptr ? std::strlen(text) : 0) + ListSize(node->GetFirstChild());
}

std::uint64_t ListSize(const Forms::Engine::MtfNode* first)
{
    std::uint64_t size = 0;
    for (const Forms::Engine::MtfNode* node = first; node != nullptr; node = node->next) {
        size += TreeSize(node);
    }
    return size;
}

std::uint64_t DocumentSize(const ProxyDocument& document)
{
    return document.Root() != nullptr ? ListSize(document.Root()) : document.Message().TextSize();
}

void RefuseLargerDocument()
{
    ThrowProxyError(ErrorCode::kDocumentTooLarge, "it would be larger than Server/MaxDocumentSize allows (" +
                                                      std::to_string(MaxDocumentSize() >> 20U) + " MiB)");
}

void RequireDocumentSize(std::uint64_t size)
{
    if (size > MaxDocumentSize()) {
        RefuseLargerDocument();
    }
}

void RequireDocumentGrowth(const ProxyDocument& document, std::uint64_t added, std::uint64_t removed)
{
    if (added <= removed) {
        return; // a document never grows past the bound by shrinking
    }
    RequireDocumentSize(DocumentSize(document) + (added - removed));
}

} // namespace TealProxy
