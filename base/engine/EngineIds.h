// Identifiers and raw texts that cross the forms engine interface: message, template, set, field,
// class and package ids, the schema reference and the raw byte text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Forms::Engine {

// A message type: identifier ("OPGEN", "K05.1"), baseline ("APP-11(C) CHANGE01", "VMF6017C") and
// basic template (= identifier for a standard template, "<basic>#<n>" for user template n).
struct MsgId
{
    std::string identifier;
    std::string baseline;
    std::string basicTemplate;

    bool operator==(const MsgId&) const = default;
};

// A template: the message type texts and the book number (0 for a standard template).
struct TemplateId
{
    std::string identifier;
    std::string baseline;
    std::string basicTemplate;
    int number = 0;

    MsgId Message() const { return {identifier, baseline, basicTemplate}; }
    // A standard template is the message type itself: it has no book entry and no file of its own.
    bool IsStandard() const { return number <= 0; }
    bool operator==(const TemplateId&) const = default;
};

// A set of a message type, named by its key ("MSGID").
struct SetId
{
    std::string identifier;
    std::string baseline;
    std::string basicTemplate;
    std::string setName;
};

// A field. Callers build it two ways: (message identifier, field class, basic template, field key)
// while editing, or (schema URN, field class, message identifier, "") in read mode. The engine
// resolves it by the field class first and by the field key second.
struct FieldId
{
    std::string identifier;
    std::string fieldClass;
    std::string basicTemplate;
    std::string fieldKey;
};

struct ClassId
{
    std::string name;
};

struct LemcId
{
    std::string name;
};

// The schema reference a message text carries (MSGID positions 1-3 or the XML root attributes).
struct SchemaReference
{
    std::string mtfid;
    std::string standard;
    std::string version;
};

// A byte text. As an input it points at the caller's bytes (never freed by the engine); as a result
// it is made by MakeRaw and freed by F_RAW_T.
struct RAW_T
{
    std::size_t length = 0;
    char* data = nullptr;

    std::string_view View() const { return data ? std::string_view(data, length) : std::string_view(); }
};

// A non-owning RAW_T over the caller's text.
inline RAW_T RawView(std::string_view text)
{
    return RAW_T{text.size(), const_cast<char*>(text.data())};
}

// A result RAW_T holding its own copy of the bytes (NUL-terminated for convenience).
RAW_T* MakeRaw(std::string_view bytes);
void F_RAW_T(RAW_T* raw);

// Candidate message types, in the engine's order of preference. Freed by plain delete.
class MessageIdList
{
public:
    std::vector<MsgId> ids;
};

} // namespace Forms::Engine
