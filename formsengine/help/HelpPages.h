// Help pages of a message type: one page per message (index.html, written last so that its
// existence means the help is complete), per set and per field, with every definition text
// HTML-escaped (packages come from uploads).
#pragma once

#include "base/engine/EngineIds.h"
#include "formsengine/core/TypeView.h"

#include <map>
#include <string>

namespace Forms::Engine {

// A path component made safe: characters outside [A-Za-z0-9._-] become "_", no leading ".".
std::string SafeComponent(const std::string& text);

std::string HtmlEscape(const std::string& text);

// Pages keyed by path relative to the help root ("OPGEN/APP-11_C__CHANGE01/index.html").
std::map<std::string, std::string> BuildHelpPages(const TypeView& type);

std::string MessageHelpPath(const MsgId& id);                                     // relative
std::string SetHelpPath(const MsgId& id, const std::string& setKey);              // relative
std::string FieldHelpPath(const std::string& identifier, const std::string& key); // relative

} // namespace Forms::Engine
