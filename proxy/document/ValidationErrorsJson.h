// The forms engine's error list as the browser's JSON error objects: positions, the engine's three
// descriptions, the section of the error, and positions left out where the template hides them.
#pragma once

#include "proxy/json/JsonTextWriter.h"
#include "proxy/json/JsonUtil.h"
#include "formsengine/Engine.h"

#include <string>

namespace TealProxy {

class MsgDefValues;

// Appends one object per record of errors (null appends nothing) to array. view and tree may be
// null. segmentBase/setBase shift the reported positions of an error list that was computed for a
// part of the message: offset = setBase - 1 when setBase > 0, else segmentBase - 1 when that is
// above 0, else 0; a negative base reports 0. The records are left holding the shifted numbers.
// With ignoreHidden the template's hidden sets and fields are not consulted. Engine failures pass.
void ValidationErrorsToJson(MsgDefValues* view, JsonUtil::Value& array,
                            Forms::Engine::_MSG_ERRORCODE_LIST_T* errors, const Forms::Engine::MsgId& msgId,
                            Forms::Engine::MtfNode* tree, int segmentBase, int setBase, bool ignoreHidden);

// The same objects written straight into the answer's text, for lists as long as the message: the
// bytes are those of JsonUtil::Write over the array ValidationErrorsToJson fills.
void ValidationErrorsToText(MsgDefValues* view, JsonUtil::ArrayText& array,
                            Forms::Engine::_MSG_ERRORCODE_LIST_T* errors, const Forms::Engine::MsgId& msgId,
                            Forms::Engine::MtfNode* tree, int segmentBase, int setBase, bool ignoreHidden);

// The longest prefix of text of at most maxBytes bytes that does not end inside a UTF-8 character.
std::string CutAtCharacter(const std::string& text, std::size_t maxBytes);

} // namespace TealProxy
