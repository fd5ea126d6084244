// The schema reference of a message as a JSON member, and the tests on references that the open
// step uses.
#pragma once

#include "proxy/json/JsonUtil.h"
#include "base/engine/EngineIds.h"

#include <string>

namespace TealProxy {

class MsgDefLookups;

// Every non-empty part equals filler (an all-empty reference included).
bool SchemaReferenceIsUnset(const Forms::Engine::SchemaReference& reference, const std::string& filler);

// Adds the member name holding "mtfid", "standard" and "version" in upper case, each only when it
// is not empty and differs from the document's no-data marker (no marker without a document);
// nothing when the reference is unset.
void SchemaReferenceToJson(JsonUtil::Value& object, const Forms::Engine::SchemaReference& reference,
                           const char* name, const MsgDefLookups* document);

// "MSGID/<mtfid>/<standard>/<version>/" with as many parts as the reference has (standard and
// version, standard only, or neither), as the reference would stand in a message text.
std::string SchemaReferencePattern(const Forms::Engine::SchemaReference& reference);

// Whether the pattern occurs in the text, letters compared without case (ASCII).
bool ContainsIgnoringCase(const std::string& text, const std::string& pattern);

} // namespace TealProxy
