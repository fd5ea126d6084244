// A walk of calls over a generated message, drawn from the engine's own operation table, every
// call held to one invariant: refused with nothing changed (and no undo step left), or taken, and
// then saved in every form and reopened in a second session value for value, one undo bringing
// back exactly the document before the call and one redo exactly the one after it (a call that
// opens a message starts a history of its own, as a new document does, and setFieldValue leaves
// no step); a taken insert holds every value it was sent. A form that cannot hold what the
// document holds may refuse its save with 50018 naming the values, but not every form may. The
// first broken check of a call is recorded with the call's operation, arguments, values and
// setting, and the walk goes on from the generated message opened again. The arguments come from
// the document the walk works on (paths to its sets, fields, components of expanded composites,
// groups and rows, its alternatives and templates, its text), the values from every character
// class and length, and each call runs under one setting of Max69CharacterLines. The same walk
// runs over HTTP against the real program (tests/e2e) and in one process (the fuzz target), so
// its calls go through a WalkEngine and its choices come from WalkChoices.
#pragma once

#include "tests/e2e/MessageGenerator.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace E2e {

// Where the walk's calls go: the session whose document it works on, and a second session that
// opens what the first saved.
class WalkEngine
{
public:
    // 200: the call was taken; 472: refused with an error object; anything else is a fault.
    struct Reply
    {
        int status = 0;
        std::string body;
    };
    virtual ~WalkEngine() = default;
    virtual Reply Call(const std::string& operation, const std::string& arguments) = 0;
    virtual Reply Second(const std::string& operation, const std::string& arguments) = 0;
    // A folder both sessions read and write files in, and how a call's "path" names it (below the
    // home folder where the program limits file access).
    virtual std::filesystem::path Folder() = 0;
    virtual std::string FolderArgument() { return Folder().string(); }
};

// The walk's choices: a seeded draw for the tests, the fuzzer's bytes for the fuzz target.
class WalkChoices
{
public:
    virtual ~WalkChoices() = default;
    // A whole number in [low, high] (low when high is not above it).
    virtual std::int64_t Between(std::int64_t low, std::int64_t high) = 0;
};

// An operation of the engine's table and its place in the walk: drawn, with how its undo answers
// after it was taken, or the reason it is not drawn.
struct OperationRole
{
    enum class Undo
    {
        OneStep,    // one undo takes it back, one redo does it again
        NewHistory, // it opens a message, which starts with no history
        NoStep,     // it is a value set without undo, the history below it kept
        NotDrawn,
    };
    std::string_view name;
    Undo undo;
    std::string_view notDrawnBecause; // empty for a drawn operation
};
const std::vector<OperationRole>& OperationRoles();
// The drawn operations, in the order of OperationRoles().
std::vector<std::string> DrawnOperations();
// The names of the engine's table that OperationRoles() does not list, and the names it lists
// that the table does not have, each with why: empty while the walk's list is the table.
std::vector<std::string> OperationsNotAccountedFor();

// What a walk did and found.
struct WalkReport
{
    std::vector<std::string> broken;    // one line for each call that broke the invariant
    std::map<std::string, int> called;  // calls by operation
    std::map<std::string, int> taken;   // taken calls by operation
    std::set<std::string> valueClasses; // the classes of the values put in
    std::set<bool> max69;               // the settings of Max69CharacterLines drawn
};

class OperationWalk
{
public:
    using Json = nlohmann::ordered_json;

    // Where a taken call is saved: in every form; in one form, each call the next in turn, so that
    // the values a call put in, which stay in the document for the calls after it, meet every form
    // within a few calls (a walk that must be short); in one form the choices draw (a walk of many
    // short runs).
    enum class Saves
    {
        EveryForm,
        OneFormInTurn,
        OneFormDrawn,
    };
    // The message is the type's at that index of the generator's Types().
    OperationWalk(WalkEngine& engine, WalkChoices& choices, const MessageGenerator& generator,
                  std::size_t type, const GeneratedMessage& message, Saves saves = Saves::EveryForm);

    // Opens the message in the first session and sets up the exchange program the walk imports
    // through; false (recorded as broken) when the message does not open.
    bool Start();
    // One call of a drawn operation, its arguments drawn from the document as it is now, then the
    // invariant checked. The round chooses the kind of value the call puts in: 0 a character of a
    // class no reader opens, 1 characters of another script or class a text holds, 2 a value of
    // the field's own format, ASCII text with signs, or an edge of length.
    void Step(const std::string& operation, int round);

    const WalkReport& Report() const { return report_; }

private:
    struct Element
    {
        Json path;
        const Json* node = nullptr;
        const Json* set = nullptr;    // the set it is in (itself for a set), null above sets
        const Json* parent = nullptr; // null at the top
    };
    struct Value
    {
        std::string text;
        std::string json; // the JSON string's inside where the text cannot be written (a lone surrogate)
        std::string what; // its class and length, for the report
    };
    struct Drawn
    {
        Json arguments;
        std::string note;    // the values put in
        std::string escaped; // a lone surrogate's escape, put in place of kEscapeMarker
    };

    std::int64_t Pick(std::int64_t count) { return choices_.Between(0, count - 1); }
    template <typename T>
    const T& PickOf(const std::vector<T>& from)
    {
        return from[static_cast<std::size_t>(Pick(static_cast<std::int64_t>(from.size())))];
    }

    // The whole tree's "message" array, or null when the document has no tree to show.
    Json Tree(bool second = false);
    // The elements of the tree the call starts from (current_), in document order; pointers into
    // a copy of that tree, kept until the next call's tree differs.
    const std::vector<Element>& Elements();
    std::vector<Element> Where(bool (*test)(const Element&));
    // A value for the field (set key and field number; "" and 0 for none) of the round's kind.
    Value DrawValue(int round, const std::string& setKey, int field);
    std::string ValueNote(const Value& value) const;
    // The message's text (its XML where the text form is a packet) with one of its values replaced.
    std::string TextWith(const Value& value, bool& xml);
    Json TemplateArguments() const;

    Drawn DrawArguments(const std::string& operation, int round);
    Drawn FieldEdit(int round);
    Drawn SourceEdit(const std::string& operation, int round);
    Drawn Insert(const std::string& operation, int round);
    Json NodeToInsert(const Element& reference, int round, std::string& note, std::string& escaped);

    // The turn of a kind of draw (a value's kind, an operation's variant): how many were drawn in
    // this walk, from a start of the type's and seed's own.
    int Turn(const std::string& name);
    // Makes sure an expanded composite is there (expands one when none is); false when none can be.
    bool EnsureExpanded();
    void SetMax69(bool on);
    // The invariant for the call just answered.
    void Check(const std::string& operation, const WalkEngine::Reply& reply);
    // The saves in every form of the document now, each reopened in the second session.
    std::string SavesReopened(const Json& after);
    // Records the call now checked as broken, with its arguments and values and what broke.
    void Broken(const std::string& operation, const std::string& what);
    // The generated message opened again, so the walk goes on from a known document: after a
    // broken call, and after an open.
    void Recover();

    WalkEngine& engine_;
    WalkChoices& choices_;
    const MessageGenerator& generator_;
    std::size_t type_;
    const GeneratedMessage& message_;
    Json current_;    // the tree the next call starts from
    Json elementsOf_; // the tree elements_ point into
    std::vector<Element> elements_;
    Json templates_;                  // the installed templates of the message's type
    std::map<std::string, int> turn_; // per operation and per kind of value, how many were drawn
    Saves saves_ = Saves::EveryForm;
    bool max69_ = false;
    int calls_ = 0;
    std::size_t savesMade_ = 0; // the saves of taken calls, for the form in turn
    std::string callText_;      // the argument text of the call now checked
    std::string callNote_;      // the values it puts in
    WalkReport report_;
};

} // namespace E2e
