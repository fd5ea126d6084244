// Schema references of documents.
#include "proxy/document/SchemaReferenceJson.h"

#include "proxy/definition/MsgDefLookups.h"
#include "proxy/definition/TextCase.h"

#include <algorithm>
#include <boost/format.hpp>
#include <cctype>

namespace TealProxy {

using Forms::Engine::SchemaReference;

// With an empty filler a non-empty part can never match it, so only a reference whose three parts
// are all empty counts as unset; with filler "-", the parts "-", "" and "-" are unset, while
// "ABC", "-" and "" are not.
bool SchemaReferenceIsUnset(const SchemaReference& reference, const std::string& filler)
{
    for (const std::string* part : {&reference.mtfid, &reference.standard, &reference.version}) {
        if (!part->empty() && *part != filler) {
            return false;
        }
    }
    return true;
}

void SchemaReferenceToJson(JsonUtil::Value& object, const SchemaReference& reference, const char* name,
                           const MsgDefLookups* document)
{
    // Without a document the filler is the empty string, so only empty parts are skipped below.
    const std::string filler = document ? std::string(1, document->GetNoDataMarker()) : std::string();
    if (SchemaReferenceIsUnset(reference, filler)) {
        return;
    }
    JsonUtil::Value& member = JsonUtil::AddNode(object, name, JsonUtil::NodeKind::Object);
    const std::pair<const char*, const std::string*> parts[] = {
        {"mtfid", &reference.mtfid}, {"standard", &reference.standard}, {"version", &reference.version}};
    for (const auto& [key, value] : parts) {
        if (!value->empty() && *value != filler) {
            JsonUtil::SetString(member, key, UpperText(*value));
        }
    }
}

std::string SchemaReferencePattern(const SchemaReference& reference)
{
    // A version without a standard is dropped: mtfid "X", standard "" and version "2" give
    // "MSGID/X/". The mtfid is always written, even when it is empty.
    if (!reference.standard.empty() && !reference.version.empty()) {
        return (boost::format("MSGID/%1%/%2%/%3%/") % reference.mtfid % reference.standard %
                reference.version)
            .str();
    }
    if (!reference.standard.empty()) {
        return (boost::format("MSGID/%1%/%2%/") % reference.mtfid % reference.standard).str();
    }
    return (boost::format("MSGID/%1%/") % reference.mtfid).str();
}

bool ContainsIgnoringCase(const std::string& text, const std::string& pattern)
{
    // Each char goes through unsigned char before tolower, because tolower needs non-negative
    // values. An empty pattern matches at text.begin(), which counts as found only when the text
    // is not empty.
    const auto equal = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    return std::search(text.begin(), text.end(), pattern.begin(), pattern.end(), equal) != text.end();
}

} // namespace TealProxy
