/*
 * Walks a generated message through drawn document-changing operations of the engine, holding each
 * call to one rule: refused with nothing changed and no undo step, or taken, saved and reopened in
 * a second session with the same values, then undone and redone exactly. OperationRoles gives
 * every operation in the engine's table an undo role, which DrawnOperations and
 * OperationsNotAccountedFor read. Start runs first and opens the message. Each Step then draws
 * arguments from current_, the tree the last call left, and makes the call. Check tests it,
 * records any broken rule in report_ and reopens the generated message through Recover.
 */
#include "tests/e2e/OperationWalk.h"

#include "formsengine/xml/XmlForm.h"
#include "proxy/OperationTable.h"
#include "tests/e2e/TreeValues.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>

namespace E2e {

namespace {

using Json = nlohmann::ordered_json;
using Undo = OperationRole::Undo;

// Stands in an argument's JSON text for what only an escape can write (a lone surrogate, a
// surrogate pair written as two escapes).
constexpr std::string_view kEscapeMarker = "QQESCAPEQQ";

// The lines around a binary message's packet in its text form.
constexpr std::string_view kArmourBegin = "-----BEGIN TEAL BINARY MESSAGE-----";

// Why an operation that is not drawn needs no draw of its own.
constexpr std::string_view kReads = "reads the document or the installation and changes neither";
// Each of these reasons stands for several rows of the role table below; a drawn row leaves its
// reason empty.
constexpr std::string_view kInstallation =
    "changes the installation's schemas, templates or settings, not the open document";
constexpr std::string_view kFiles = "browses the server's folders for the file dialog";
constexpr std::string_view kGivenText = "works on the text it is given; the open document stays as it is";
constexpr std::string_view kCustomisation =
    "changes the template's customisation of a field or section, or the message's custom name, not "
    "its values";

} // namespace

// Built once, on the first call, as a function-local static that lives for the rest of the
// program, so every caller shares one list. The role decides what Check asks of a taken call that
// changed the document. OneStep means exactly one undo step, which undo and redo reverse.
// NewHistory means nothing to undo, and the walk then reopens the generated message. NoStep means
// nothing to undo either. DrawnOperations leaves the NotDrawn rows out; they count only toward the
// match with the engine's table.
const std::vector<OperationRole>& OperationRoles()
{
    static const std::vector<OperationRole> roles = {
        // Drawn: every operation that changes the document's values or tree.
        {"applyTemplate", Undo::OneStep, ""},
        {"changeAlternative", Undo::OneStep, ""},
        {"changeFieldValue", Undo::OneStep, ""},
        {"collapseCompositeField", Undo::OneStep, ""},
        {"createMessage", Undo::NewHistory, ""},
        {"deleteElement", Undo::OneStep, ""},
        {"deleteElements", Undo::OneStep, ""},
        {"executeMDEImport", Undo::NewHistory, ""},
        {"expandCompositeField", Undo::OneStep, ""},
        {"insertElement", Undo::OneStep, ""},
        {"insertElements", Undo::OneStep, ""},
        {"loadContents", Undo::OneStep, ""},
        {"loadMessage", Undo::NewHistory, ""},
        {"loadMessageFromFile", Undo::NewHistory, ""},
        {"replaceAll", Undo::OneStep, ""},
        {"reparseMessage", Undo::NewHistory, ""},
        {"revertChangesMadeDuringParsing", Undo::NewHistory, ""},
        {"setFieldValue", Undo::NoStep, ""},
        {"setMTFMessage", Undo::OneStep, ""},
        // The walk's own calls around every drawn one.
        {"getMessageTree", Undo::NotDrawn, "the walk's view of the document, read after every call"},
        {"getMessageAsText", Undo::NotDrawn,
         "the walk's view of the document's text, which its text roads change"},
        {"writeMessageToFile", Undo::NotDrawn, "the walk's saves in every form after every taken call"},
        {"undo", Undo::NotDrawn, "the walk's check after every call"},
        {"redo", Undo::NotDrawn, "the walk's check after every call that left an undo step"},
        {"resetUndoStack", Undo::NotDrawn,
         "the walk's start of every call: one undo step is then the call's"},
        {"ResetUndoStack", Undo::NotDrawn, "the alias of resetUndoStack"},
        {"setOptions", Undo::NotDrawn, "the walk's setting of Max69CharacterLines before every call"},
        {"setMDESetup", Undo::NotDrawn, "the walk's exchange set-up for executeMDEImport, once at its start"},
        {"copyElement", Undo::NotDrawn, "read by the walk for loadContents"},
        {"getValidAlternatives", Undo::NotDrawn, "read by the walk for changeAlternative"},
        {"getSchemaTemplates", Undo::NotDrawn, "read by the walk for applyTemplate and createMessage"},
        // Neither the document's values nor its tree change.
        {"beginCompoundOperation", Undo::NotDrawn,
         "groups the undo steps of the calls after it; changes no document"},
        {"endCompoundOperation", Undo::NotDrawn, "ends a group of undo steps; changes no document"},
        {"saveState", Undo::NotDrawn, "keeps the browser's restart state"},
        {"saveAsUserTemplate", Undo::NotDrawn,
         "saves the document as a template of the installation (the round-trip test's template road "
         "opens it again); the document stays"},
        {"getMessageKey", Undo::NotDrawn, "keeps a copy of the document under a key; the document stays"},
        {"getMessageByKey", Undo::NotDrawn, "answers the text kept under a key; it opens nothing"},
        {"executeMDEExport", Undo::NotDrawn, "hands the document to an exchange program; the document stays"},
        {"applyXsl", Undo::NotDrawn,
         "writes a view of the document through a stylesheet; the document stays"},
        {"cleanUpCustomMode", Undo::NotDrawn, "removes the file of the stylesheet view"},
        {"generatePdf", Undo::NotDrawn, "prints the document; the document stays"},
        {"setFieldProperties", Undo::NotDrawn, kCustomisation},
        {"setSectionProperties", Undo::NotDrawn, kCustomisation},
        {"setMessageProperties", Undo::NotDrawn, kCustomisation},
        {"searchInTree", Undo::NotDrawn, "finds values; replaceAll, which replaces what it finds, is drawn"},
        {"convert", Undo::NotDrawn, kGivenText},
        {"identify", Undo::NotDrawn, kGivenText},
        {"isBinaryType", Undo::NotDrawn, kGivenText},
        {"locateFormattedMessage", Undo::NotDrawn, kGivenText},
        {"addDefaultVariable", Undo::NotDrawn, kInstallation},
        {"applySchemaChanges", Undo::NotDrawn, kInstallation},
        {"commitSchemas", Undo::NotDrawn, kInstallation},
        {"commitUserTemplates", Undo::NotDrawn, kInstallation},
        {"deleteUserTemplate", Undo::NotDrawn, kInstallation},
        {"exportConfigPackage", Undo::NotDrawn, kInstallation},
        {"exportUserTemplate", Undo::NotDrawn, kInstallation},
        {"importConfigPackage", Undo::NotDrawn, kInstallation},
        {"importSchema", Undo::NotDrawn, kInstallation},
        {"importUserTemplate", Undo::NotDrawn, kInstallation},
        {"rollbackUserTemplates", Undo::NotDrawn, kInstallation},
        {"updateSchemas", Undo::NotDrawn, kInstallation},
        {"UpdateSchemas", Undo::NotDrawn, kInstallation},
        {"updateUserTemplate", Undo::NotDrawn, kInstallation},
        {"doesFileExist", Undo::NotDrawn, kFiles},
        {"expandPath", Undo::NotDrawn, kFiles},
        {"listFiles", Undo::NotDrawn, kFiles},
        {"listFolders", Undo::NotDrawn, kFiles},
        {"lookupFolder", Undo::NotDrawn, kFiles},
        {"canDownloadMessage", Undo::NotDrawn, kReads},
        {"canLoadContents", Undo::NotDrawn, kReads},
        {"getAllSchemas", Undo::NotDrawn, kReads},
        {"getCustomModeView", Undo::NotDrawn, kReads},
        {"getDisplaySectionName", Undo::NotDrawn, kReads},
        {"getFieldDefaults", Undo::NotDrawn, kReads},
        {"getFieldProperties", Undo::NotDrawn, kReads},
        {"getFieldValue", Undo::NotDrawn, kReads},
        {"getHelpFile", Undo::NotDrawn, kReads},
        {"getHelpPath", Undo::NotDrawn, kReads},
        {"getHelpPlaceholderMessage", Undo::NotDrawn, kReads},
        {"getMatchingTemplates", Undo::NotDrawn, kReads},
        {"getMDESetup", Undo::NotDrawn, kReads},
        {"GetMessageIdentification", Undo::NotDrawn, kReads},
        {"getMessageIdentification", Undo::NotDrawn, kReads},
        {"getOptions", Undo::NotDrawn, kReads},
        {"getReadModeMessage", Undo::NotDrawn, kReads},
        {"getSectionProperties", Undo::NotDrawn, kReads},
        {"getTemplateMetaData", Undo::NotDrawn, kReads},
        {"getUserTemplates", Undo::NotDrawn, kReads},
        {"hasMissingNoDataMarkers", Undo::NotDrawn, kReads},
        {"validateField", Undo::NotDrawn, kReads},
        {"validateMessage", Undo::NotDrawn, kReads},
        {"validateReadMode", Undo::NotDrawn, kReads},
        {"validateSection", Undo::NotDrawn, kReads},
    };
    return roles;
}

// Keeps every row whose role is not NotDrawn, in table order: nineteen names as the table stands.
std::vector<std::string> DrawnOperations()
{
    std::vector<std::string> drawn;
    for (const OperationRole& role : OperationRoles()) {
        if (role.undo != Undo::NotDrawn) {
            drawn.emplace_back(role.name);
        }
    }
    return drawn;
}

// Checks both directions by name: first each name in the engine's table that no role row carries,
// then each role row the table does not list. An empty result means the two name sets match; a
// name listed twice on either side is not reported. The first test of the invariant suite expects
// this list to be empty, so an operation added to the engine without a row here fails it.
std::vector<std::string> OperationsNotAccountedFor()
{
    const auto& table = TealProxy::ProxyFunctions::ListedOperationNames();
    std::vector<std::string> missing;
    for (const std::string_view name : table) {
        const auto role = std::find_if(OperationRoles().begin(), OperationRoles().end(),
                                       [&](const OperationRole& r) { return r.name == name; });
        if (role == OperationRoles().end()) {
            missing.push_back(std::string(name) +
                              ": in the engine's table, neither drawn by the walk nor said why not");
        }
    }
    for (const OperationRole& role : OperationRoles()) {
        if (std::find(table.begin(), table.end(), role.name) == table.end()) {
            missing.push_back(std::string(role.name) + ": listed by the walk, not in the engine's table");
        }
    }
    return missing;
}

namespace {

// Dereferences the search result without checking it, so the name must be in the role table; Check
// calls it with the names Walk steps through, which come from DrawnOperations.
const OperationRole& RoleOf(const std::string& operation)
{
    return *std::find_if(OperationRoles().begin(), OperationRoles().end(),
                         [&](const OperationRole& r) { return r.name == operation; });
}

// The classes of characters of other scripts and kinds a message text holds, beyond those the
// round-trip probes draw, written as whole characters (a base and its marks, an emoji sequence).
struct Script
{
    const char* name;
    std::vector<std::string> characters;
};
// Each entry is a whole character as the user sees it (a letter, a base with its marks, a
// multi-part emoji), so a value built by repeating entries never cuts one in two. DrawValue's
// second family cycles through these after the held character classes.
const std::vector<Script>& Scripts()
{
    static const std::vector<Script> scripts = {
        {"accented Latin", {"É", "é", "Å", "ß", "ç", "ñ", "Ø", "Ł"}},
        {"Greek and Cyrillic", {"Δ", "έ", "λ", "Ж", "у", "к", "Ω"}},
        {"CJK", {"中", "文", "測", "試", "日", "本", "語", "한", "국", "어"}},
        {"right-to-left", {"ש", "ל", "ו", "ם", "م", "ر", "ح", "ب"}},
        {"emoji sequence", {"👩‍🚀", "👍🏽", "🏳️‍🌈", "🇳🇴"}},
        {"base and combining marks", {"e\xCC\x81", "a\xCC\x88", "n\xCC\x83", "o\xCC\x82\xCC\x81"}},
    };
    return scripts;
}

// The lengths, in characters, that values of a class take in turn: one, a few, the width a line
// holds under Max69CharacterLines and one past it, and long.
constexpr int kLengths[] = {1, 5, 69, 70, 28, 160};

// Counts matches that may overlap, since each search restarts one byte after the last hit: "aa" in
// "aaa" counts 2. An empty part counts 0 rather than matching everywhere. Callers accept only a
// count of exactly 1, so that replacing the first match changes one value and nothing else.
std::size_t Occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); !part.empty() && at != std::string::npos;
         at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The characters of a UTF-8 text (code points, each with its continuation bytes).
std::vector<std::string> CodePoints(const std::string& text)
{
    // Splits by the UTF-8 byte pattern alone and does not check that a sequence is valid. A byte
    // of the form 10xxxxxx joins the previous entry; any other byte starts a new one. "é" followed
    // by "A" gives two entries: the two bytes of é, then A. A stray continuation byte at the very
    // start becomes an entry of its own. A base and its combining mark are separate entries, so a
    // cut between entries can part them.
    std::vector<std::string> points;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0U) == 0x80U && !points.empty()) {
            points.back() += c;
        } else {
            points.emplace_back(1, c);
        }
    }
    return points;
}

// Where two trees first differ, as a short text.
std::string TreeDifference(const Json& expected, const Json& got)
{
    // A null tree stands for a failed read (see Tree), so a null on either side is reported by
    // itself rather than compared.
    if (expected.is_null() || got.is_null()) {
        return expected.is_null() ? "there was no tree, now there is one" : "the document has no tree now";
    }
    // Field values are compared first. An empty answer from ValuesDifference is taken to mean they
    // agree, and only then is the tree's structure compared.
    std::string values = ValuesDifference(TreeFieldValues(expected), TreeFieldValues(got));
    if (!values.empty()) {
        return values;
    }
    const std::string a = expected.dump();
    const std::string b = got.dump();
    // Finds the first byte where the two dumps differ; it stops at the end of the shorter dump, so
    // when one dump is a prefix of the other, the difference shows just past it.
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) {
        ++at;
    }
    // Shows a window that starts up to 60 bytes before the difference and runs 120 bytes in each
    // dump: a difference at byte 100 shows bytes 40 to 159 of both. from never passes either
    // dump's length, since at stops at the shorter one.
    const std::size_t from = at > 60 ? at - 60 : 0;
    return "the same values, another tree: " + a.substr(from, 120) + " became " + b.substr(from, 120);
}

// A composite field of a tree: its place ("REF#1 field 4"), its path and whether its components
// are shown (expanded).
struct Composite
{
    // The set key and the field's "an" number. Two trees of one document give the same place to
    // the same composite only while their sets come in the same order; SavesReopened matches a
    // reopened composite to its original this way.
    std::string place;
    Json path;
    // True when the node shows children, false when it is only marked as expandable.
    bool expanded = false;
};

// Walks the tree depth first and skips any node without an id, together with everything under it.
// Each set with a setId gets the key setId#n, where n counts that setId's sets in walk order (the
// second REF set is REF#2); other nodes take their enclosing set's key. A field counts as a
// composite if it shows children or carries the exp flag. A node with "can" is a component and
// never counts, and the walk does not go down into fields, so components are never listed
// themselves.
std::vector<Composite> Composites(const Json& message)
{
    std::vector<Composite> found;
    std::map<std::string, int> seen;
    // A std::function so that the lambda can call itself; a plain lambda cannot name itself.
    const std::function<void(const Json&, const std::string&, const Json&)> walk =
        [&](const Json& nodes, const std::string& set, const Json& path) {
            for (const Json& node : nodes) {
                if (!node.contains("id")) {
                    continue;
                }
                Json here = path;
                here.push_back(node["id"]);
                std::string key = set;
                if (node.value("t", "") == "SET" && node.contains("setId")) {
                    key = node["setId"].get<std::string>() + "#" + std::to_string(++seen[node["setId"]]);
                }
                const bool field = node.value("t", "") == "FLD" && !node.contains("can");
                if (field && (node.contains("children") || node.value("exp", false))) {
                    found.push_back({key + " field " + std::to_string(node.value("an", 0)), here,
                                     node.contains("children")});
                }
                if (node.contains("children") && !field) {
                    walk(node["children"], key, here);
                }
            }
        };
    walk(message, "", Json::array());
    return found;
}

// The values as a VMF packet carries them: a number with zeros in front goes as its value ("007"
// as "7"), which validation names, so a reopen may give either form.
FieldValues AsPacketCarries(FieldValues values)
{
    for (FieldValue& v : values) {
        if (v.value.size() > 1 &&
            std::all_of(v.value.begin(), v.value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            const std::size_t first = v.value.find_first_not_of('0');
            v.value = first == std::string::npos ? "0" : v.value.substr(first);
        }
    }
    return values;
}

// Every value "v" in a node sent to the program, but for the no-data marker.
void SentValues(const Json& node, std::vector<std::string>& out)
{
    if (node.is_array()) {
        for (const Json& child : node) {
            SentValues(child, out);
        }
        return;
    }
    if (!node.is_object()) {
        return;
    }
    if (node.contains("v") && node["v"].is_string() && !node["v"].get<std::string>().empty() &&
        node["v"] != "-") {
        out.push_back(node["v"]);
    }
    if (node.contains("children")) {
        SentValues(node["children"], out);
    }
}

// A node as the browser sends a new one: every id empty.
Json Fresh(Json node)
{
    if (node.contains("id")) {
        node["id"] = "";
    }
    if (node.contains("children")) {
        for (Json& child : node["children"]) {
            child = Fresh(child);
        }
    }
    return node;
}

} // namespace

// Makes no engine call; Start opens the message and must run before any Step.
OperationWalk::OperationWalk(WalkEngine& engine, WalkChoices& choices, const MessageGenerator& generator,
                             std::size_t type, const GeneratedMessage& message, Saves saves)
    : engine_(engine), choices_(choices), generator_(generator), type_(type), message_(message), saves_(saves)
{
}

// Names the generated message's own template, with the type serving as both basicTemplate and
// identifier. Used where an open of a binary message needs its template, for createMessage, and as
// applyTemplate's usual choice.
Json OperationWalk::TemplateArguments() const
{
    return {{"basicTemplate", message_.type}, {"baseline", message_.baseline}, {"identifier", message_.type}};
}

// Reads the whole tree from the main session or, with second set, from the second session. An
// answer other than 200, or one that is not an object with a "message" member, gives a null Json.
// Callers take that null as "no tree": Start as a failed open, Check as a document that shows no
// tree.
Json OperationWalk::Tree(bool second)
{
    const WalkEngine::Reply reply = second ? engine_.Second("getMessageTree", R"({"recurse":true})")
                                           : engine_.Call("getMessageTree", R"({"recurse":true})");
    if (reply.status != 200) {
        return Json();
    }
    // Only the tree: the template's metadata beside it ("sets", "fields") is not kept.
    const auto treeOnly = [](int depth, Json::parse_event_t event, Json& parsed) {
        // In nlohmann's parser, a callback that returns false for a key event drops that member.
        // At depth 1, which holds the answer's own members, every key but "message" is dropped, so
        // the metadata is neither built nor compared.
        return !(depth == 1 && event == Json::parse_event_t::key && parsed != "message");
    };
    // The false third argument turns a parse error into a discarded value instead of an exception,
    // and a discarded value is no object, so Tree then gives null.
    Json tree = Json::parse(reply.body, treeOnly, false);
    return tree.is_object() && tree.contains("message") ? std::move(tree["message"]) : Json();
}

// Opens the generated message as a browser would, naming its template only for a binary message,
// and reads the first current_. Without a tree, the walk reports that the message does not open
// and returns false, and Walk then makes no step. On success it sets up the exchange and lists the
// installed templates; neither answer is checked.
bool OperationWalk::Start()
{
    Json open = {{"message", message_.text}, {"bestMatch", true}};
    if (message_.binary) {
        open["template"] = TemplateArguments();
    }
    const WalkEngine::Reply opened = engine_.Call("loadMessage", open.dump());
    current_ = Tree();
    if (opened.status != 200 || current_.is_null()) {
        report_.broken.push_back(message_.type + " " + message_.origin +
                                 ": the message does not open: " + opened.body.substr(0, 300));
        return false;
    }
    // Sets up one exchange system, Walk, whose import operation "in" runs a shell copy of
    // import.txt from the engine's folder to $OutBdy. SourceEdit writes import.txt before every
    // executeMDEImport call, so the import brings in the drawn text.
    const Json setup = {
        {"systems",
         {{{"name", "Walk"},
           {"export", Json::array()},
           {"import",
            {{{"name", "in"},
              {"parameters",
               {{{"key", "COMMAND_LINE"},
                 {"value", "/bin/cp '" + (engine_.Folder() / "import.txt").string() + "' $OutBdy"}}}}}}}}}}};
    engine_.Call("setMDESetup", setup.dump());
    const WalkEngine::Reply listed = engine_.Call("getSchemaTemplates", "{}");
    const Json all = Json::parse(listed.body, nullptr, false);
    templates_ = Json::array();
    // Collects each object anywhere in the answer that carries all three template keys, and keeps
    // just those three. An answer that does not parse is a discarded value, which is neither
    // object nor structured, so templates_ stays empty and applyTemplate keeps the document's own
    // template.
    const std::function<void(const Json&)> collect = [&](const Json& node) {
        if (node.is_object() && node.contains("basicTemplate") && node.contains("baseline") &&
            node.contains("identifier")) {
            templates_.push_back({{"basicTemplate", node["basicTemplate"]},
                                  {"baseline", node["baseline"]},
                                  {"identifier", node["identifier"]}});
        }
        if (node.is_structured()) {
            for (const Json& child : node) {
                collect(child);
            }
        }
    };
    collect(all);
    return true;
}

// Lists every element with an id in pre-order. Each entry holds its path of ids from the top, a
// pointer to the node, a pointer to its nearest enclosing set (itself if it is one) and a pointer
// to its direct parent (null at the top). The pointers point into elementsOf_, the cached copy,
// not into current_. They stay valid until the next rebuild, which happens only after current_
// changes; the cache test is a full comparison of the two trees. Nodes without an id, such as the
// ghost sets NodeToInsert looks for, are left out with everything under them.
const std::vector<OperationWalk::Element>& OperationWalk::Elements()
{
    // Made once for each tree the walk starts a call from.
    if (elementsOf_ == current_) {
        return elements_;
    }
    elementsOf_ = current_;
    std::vector<Element>& out = elements_;
    out.clear();
    const std::function<void(const Json&, const Json&, const Json*, const Json*)> walk =
        [&](const Json& nodes, const Json& path, const Json* set, const Json* parent) {
            for (const Json& node : nodes) {
                if (!node.contains("id")) {
                    continue;
                }
                Json here = path;
                here.push_back(node["id"]);
                const Json* inSet = node.value("t", "") == "SET" ? &node : set;
                out.push_back({here, &node, inSet, parent});
                if (node.contains("children")) {
                    walk(node["children"], here, inSet, &node);
                }
            }
        };
    // A null current_, left by a failed read, is no array and gives an empty list, so each draw
    // falls back to its arguments for an empty document.
    if (elementsOf_.is_array()) {
        walk(elementsOf_, Json::array(), nullptr, nullptr);
    }
    return out;
}

// The test is a plain function pointer, so only lambdas without captures fit. The elements are
// copied, but their pointers still point into the cache.
std::vector<OperationWalk::Element> OperationWalk::Where(bool (*test)(const Element&))
{
    std::vector<Element> found;
    for (const Element& e : Elements()) {
        if (test(e)) {
            found.push_back(e);
        }
    }
    return found;
}

namespace {

bool IsField(const OperationWalk::Json& node)
{
    return node.value("t", "") == "FLD";
}

std::string SetKeyOf(const OperationWalk::Json* set)
{
    return set != nullptr ? set->value("setId", "") : "";
}

} // namespace

// round % 3 picks the family: 0 a character no reader opens, 1 characters of another class or
// script, 2 ASCII or the field's own format. A counter of that family picks within it, so each
// family cycles through its variants however its rounds fall. When a character can only be written
// as a JSON escape, value.json holds the escaped text and value.text may be empty. Callers then
// send kEscapeMarker, and Step swaps in value.json after dumping, because dumping would escape the
// backslashes.
OperationWalk::Value OperationWalk::DrawValue(int round, const std::string& setKey, int field)
{
    const int kind = round % 3;
    const int turn = Turn("value kind " + std::to_string(kind));
    // The length cycles with the turn: turn 9 gives kLengths[3], which is 70, one past a
    // 69-character line.
    const int length = kLengths[static_cast<std::size_t>(turn) % std::size(kLengths)];
    // A value the field's format takes (made only where one is put in: drawing it costs).
    const auto ownValue = [&] {
        const std::string drawn =
            generator_.FieldValue(type_, setKey, field, static_cast<std::uint64_t>(turn) + 1);
        return drawn.empty() ? std::string("ALPHA 7") : drawn;
    };
    Value value;
    if (kind == 0) {
        // A character no reader opens, at the start, in the middle or at the end of a value the
        // field takes; a lone surrogate only an escape can write.
        const std::vector<CharacterClass>& refused = RefusedCharacterClasses();
        // One slot past the refused classes draws the lone surrogates: with three classes, turns
        // 3, 7 and 11 draw them.
        const std::size_t which = static_cast<std::size_t>(turn) % (refused.size() + 1);
        const CharacterClass& from = which < refused.size() ? refused[which] : LoneSurrogateEscapes();
        std::string inner;
        std::string character;
        // A class with no characters can only be written as escapes, so one escape text is picked
        // and the character stays empty.
        if (from.characters.empty()) {
            inner = PickOf(from.escapes).first;
        } else {
            character = Utf8Of(PickOf(from.characters));
        }
        const std::vector<std::string> points = CodePoints(ownValue());
        // The place moves on every five turns: turns 0 to 4 put the character first, 5 to 9 in the
        // middle by code points, 10 to 14 at the end, and then the cycle repeats.
        const std::size_t at = (turn / 5) % 3 == 0   ? 0
                               : (turn / 5) % 3 == 1 ? points.size() / 2
                                                     : points.size();
        std::string before;
        std::string after;
        for (std::size_t i = 0; i < points.size(); ++i) {
            (i < at ? before : after) += points[i];
        }
        value.text = before + character + after;
        // For an escape, each side is dumped as a JSON string with its quotes cut off, so the
        // escape sits between text that is already escaped: with AB before and C after, json is
        // AB, then the escape, then C. The text is cleared so that no caller sends it raw.
        if (!inner.empty()) {
            const std::string b = Json(before).dump();
            const std::string a = Json(after).dump();
            value.json = b.substr(1, b.size() - 2) + inner + a.substr(1, a.size() - 2);
            value.text.clear();
        }
        value.what = std::string(from.name) + " in a value of the field's own";
        // The class name goes into the report without the place, so the test's printed list names
        // each class once.
        report_.valueClasses.insert(from.name);
        return value;
    }
    if (kind == 1) {
        // Characters of another script or class a text holds, as many as the turn's length.
        const std::vector<CharacterClass>& held = HeldCharacterClasses();
        // Held classes come first, then the scripts: with h held classes, a which below h picks a
        // class, and which minus h picks a script.
        const std::size_t classes = held.size() + Scripts().size();
        const std::size_t which = static_cast<std::size_t>(turn) % classes;
        std::string inner;
        if (which < held.size()) {
            const CharacterClass& from = held[which];
            value.what = from.name;
            for (int i = 0; i < length; ++i) {
                // Marks and invisible characters go between letters.
                const bool between =
                    std::string(from.name) == "combining" || std::string(from.name) == "invisible";
                if (between) {
                    value.text += static_cast<char>('A' + i % 26);
                    inner += static_cast<char>('A' + i % 26);
                }
                // An escape-only class puts the character's UTF-8 into text and its escape into
                // inner. A class with characters builds inner too, but json is set only for
                // escape-only classes, so every other value goes as plain text.
                if (from.characters.empty()) {
                    const auto& [escape, c] = from.escapes[static_cast<std::size_t>(i) % from.escapes.size()];
                    value.text += Utf8Of(c);
                    inner += escape;
                } else {
                    const std::string c =
                        Utf8Of(from.characters[static_cast<std::size_t>(i) % from.characters.size()]);
                    value.text += c;
                    const std::string q = Json(c).dump();
                    inner += q.substr(1, q.size() - 2);
                }
            }
            if (from.characters.empty()) {
                value.json = inner;
            }
        } else {
            const Script& script = Scripts()[which - held.size()];
            value.what = script.name;
            for (int i = 0; i < length; ++i) {
                // A blank now and then, so a line of the text form can break between words.
                if (i > 0 && i % 9 == 0 && turn % 2 == 0) {
                    value.text += ' ';
                }
                value.text += script.characters[static_cast<std::size_t>(i) % script.characters.size()];
            }
        }
        report_.valueClasses.insert(value.what);
        // The length is added after the class is recorded, so the report groups values by class
        // alone.
        value.what += ", " + std::to_string(length) + " characters";
        return value;
    }
    // The field's own, an edge of its length, or ASCII text with what the text form writes between
    // values.
    static const std::vector<std::pair<const char*, std::string>> kAscii = {
        {"the field's own format", ""},
        {"one character past the field's own", ""},
        {"empty", ""},
        {"a slash", "A/B"},
        {"two slashes", "X//Y"},
        {"the no-data marker", "-"},
        {"blanks at the ends", " AB 12 "},
        {"a colon as a descriptor has", "REF:A"},
        {"lower case and signs", "abc.,-()?:'+="},
        {"a line break", "ONE\nTWO"},
        {"a tab", "A\tB"},
        {"capitals and digits", ""},
    };
    // Twelve variants cycle with the turn. Those with empty text are built below from the field,
    // except "empty", which sends an empty value.
    const auto& [what, text] = kAscii[static_cast<std::size_t>(turn) % kAscii.size()];
    value.what = what;
    report_.valueClasses.insert(what);
    const std::string name = what;
    if (name == "the field's own format") {
        value.text = ownValue();
    } else if (name == "one character past the field's own") {
        const std::string own = ownValue();
        // Repeats the last byte: an own value of "ALPHA 7" becomes "ALPHA 77". ownValue's fallback
        // keeps the value non-empty for substr.
        value.text = own + own.substr(own.size() - 1);
    } else if (name == "capitals and digits") {
        for (int i = 0; i < length; ++i) {
            // Steps by 7 through 36 symbols, and since 7 and 36 are coprime, it visits all 36
            // before repeating: at turn 0 the value starts A, H, O, V, 2.
            value.text += "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"[(i * 7 + turn) % 36];
        }
        value.what += ", " + std::to_string(length) + " characters";
    } else {
        value.text = text;
    }
    return value;
}

std::string OperationWalk::ValueNote(const Value& value) const
{
    return "value " + (value.json.empty() ? ShownValue(value.text) : "\"" + value.json + "\"") + " (" +
           value.what + ")";
}

// Takes the text form, and falls back to XML when the text is empty or holds a binary message's
// armour; xml tells the caller which was used. It replaces one field value of at least two bytes
// that occurs exactly once, so one value and no other part of the text changes. In XML, values are
// compared and written escaped. When no value qualifies, the text comes back unchanged and the
// call sends the document as it is.
std::string OperationWalk::TextWith(const Value& value, bool& xml)
{
    xml = false;
    WalkEngine::Reply reply = engine_.Call("getMessageAsText", R"({"format":"text"})");
    std::string text = Json::parse(reply.body, nullptr, false).value("message", "");
    if (text.empty() || text.find(kArmourBegin) != std::string::npos) {
        xml = true;
        reply = engine_.Call("getMessageAsText", R"({"format":"xml"})");
        text = Json::parse(reply.body, nullptr, false).value("message", "");
    }
    std::vector<std::string> candidates;
    for (const FieldValue& v : TreeFieldValues(current_)) {
        const std::string written = xml ? Forms::Engine::XmlEscape(v.value) : v.value;
        if (v.value.size() >= 2 && Occurrences(text, written) == 1) {
            candidates.push_back(written);
        }
    }
    if (candidates.empty()) {
        return text;
    }
    const std::string& old = PickOf(candidates);
    // An escaped value goes in as kEscapeMarker, which Step swaps for the escapes in the call's
    // JSON.
    const std::string put = value.json.empty() ? (xml ? Forms::Engine::XmlEscape(value.text) : value.text)
                                               : std::string(kEscapeMarker);
    text.replace(text.find(old), old.size(), put);
    return text;
}

OperationWalk::Drawn OperationWalk::FieldEdit(int round)
{
    // In turn: a field of a set, a component of an expanded composite, a field of a group or a
    // table row, the first field of a group that follows a group of other fields (where the reader
    // decides which group a value belongs to), and the whole source text.
    const int variant = Turn("changeFieldValue") % 5;
    // Variant 4 hands the edit to SourceEdit, which sends the whole text as the value of the path
    // SOURCE.
    if (variant == 4) {
        return SourceEdit("changeFieldValue", round);
    }
    // Variant 1 expands a composite first when none is expanded, so that there are components to
    // pick; EnsureExpanded resets the undo stack afterwards.
    if (variant == 1) {
        EnsureExpanded();
    }
    // Leaf fields only: a field with children is an expanded composite, whose values live in its
    // components.
    std::vector<Element> fields =
        Where([](const Element& e) { return IsField(*e.node) && !e.node->contains("children"); });
    std::vector<Element> preferred;
    for (const Element& e : fields) {
        const bool component = e.node->contains("can");
        const bool grouped = e.parent != nullptr && e.parent->value("t", "") == "FGR";
        bool boundary = false;
        // A boundary field is the first field of its group, where the sibling before the group in
        // the set is a group whose first field has a different "an". The first-child test compares
        // values, not addresses.
        if (grouped && e.set != nullptr && (*e.parent)["children"][0] == *e.node) {
            const Json* before = nullptr;
            for (const Json& sibling : (*e.set)["children"]) {
                if (&sibling == e.parent) {
                    break;
                }
                before = &sibling;
            }
            boundary = before != nullptr && before->value("t", "") == "FGR" &&
                       !(*before)["children"].empty() &&
                       (*before)["children"][0].value("an", 0) != e.node->value("an", 0);
        }
        if ((variant == 0 && !component && !grouped) || (variant == 1 && component) ||
            (variant == 2 && grouped) || (variant == 3 && boundary)) {
            preferred.push_back(e);
        }
    }
    Drawn drawn;
    // With no leaf field, the call names a path of ids that no tree of this walk carries, and
    // Check holds whatever answer comes back to the same rules.
    if (fields.empty()) {
        drawn.arguments = {{"path", Json::array({"SET-none", "FLD-none"})}, {"newValue", "A"}};
        drawn.note = "no field in the document";
        return drawn;
    }
    // Falls back to any leaf field when the variant finds none of its kind, so an edit is still
    // made.
    const Element& field = preferred.empty() ? PickOf(fields) : PickOf(preferred);
    // The set key and the field's "an" let DrawValue ask the generator for a value in that field's
    // own format.
    const Value value = DrawValue(round, SetKeyOf(field.set), field.node->value("an", 0));
    drawn.arguments = {{"path", field.path},
                       {"newValue", value.json.empty() ? value.text : std::string(kEscapeMarker)}};
    drawn.escaped = value.json;
    drawn.note = ValueNote(value);
    return drawn;
}

// Draws one value, puts it into the whole text through TextWith, and shapes the arguments for the
// operation.
OperationWalk::Drawn OperationWalk::SourceEdit(const std::string& operation, int round)
{
    Drawn drawn;
    const Value value = DrawValue(round, "", 0);
    bool xml = false;
    std::string text = TextWith(value, xml);
    drawn.note = ValueNote(value) + " in the message's " + (xml ? "XML" : "text");
    drawn.escaped = value.json;
    if (operation == "setMTFMessage") {
        drawn.arguments = {{"message", text}};
    } else if (operation == "changeFieldValue") {
        drawn.arguments = {{"path", Json::array({"SOURCE"})}, {"newValue", text}};
    } else if (operation == "loadMessage") {
        drawn.arguments = {{"message", text}, {"bestMatch", true}};
    } else if (operation == "createMessage") {
        drawn.arguments = TemplateArguments();
        drawn.arguments["message"] = text;
    } else {
        // A file: what only an escape writes is written as the bytes of a lone surrogate, which
        // are no UTF-8.
        if (!value.json.empty()) {
            const std::size_t at = text.find(kEscapeMarker);
            if (at != std::string::npos) {
                text.replace(at, kEscapeMarker.size(), value.text.empty() ? "\xED\xA0\xBD" : value.text);
            }
            drawn.escaped.clear();
        }
        // import.txt is the file the exchange command from Start copies, so executeMDEImport reads
        // this text; loadMessageFromFile opens open.txt directly.
        const std::string file = operation == "executeMDEImport" ? "import.txt" : "open.txt";
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before the call reads it.
        std::ofstream(engine_.Folder() / file, std::ios::binary | std::ios::trunc) << text;
        if (operation == "executeMDEImport") {
            drawn.arguments = {{"system", "Walk"}, {"operation", "in"}, {"bestMatch", true}};
        } else {
            drawn.arguments = {{"path", engine_.FolderArgument()},
                               {"file", file},
                               {"bestMatch", true},
                               {"importFile", false}};
        }
    }
    // A binary message's opens from text or from a file name its template. setMTFMessage and
    // changeFieldValue work in the open document, and createMessage already carries the template
    // arguments.
    if (message_.binary && operation != "setMTFMessage" && operation != "changeFieldValue" &&
        operation != "createMessage") {
        drawn.arguments["template"] = TemplateArguments();
    }
    return drawn;
}

Json OperationWalk::NodeToInsert(const Element& reference, int round, std::string& note, std::string& escaped)
{
    // In turn: a copy of the reference with a value changed, a set the document may take there
    // (a ghost), the reference holding the fields of another set, a copy with a field the set does
    // not have or without its ids, a remarks pseudo-set.
    const int variant = Turn("insert node") % 5;
    // The value is drawn for field 1 of the reference's set, whichever field ends up holding it.
    const Value value = DrawValue(round, SetKeyOf(reference.set), 1);
    const std::string put = value.json.empty() ? value.text : std::string(kEscapeMarker);
    if (!value.json.empty()) {
        escaped = value.json;
    }
    note = ValueNote(value);
    // Every variant except the ghost and the pseudo-set starts from this fresh copy of the
    // reference, which has no ids.
    Json node = Fresh(*reference.node);
    // The value goes into a field of the copy.
    const auto putValue = [&](Json& into) {
        std::vector<Json*> fields;
        const std::function<void(Json&)> walk = [&](Json& n) {
            if (IsField(n) && !n.contains("children")) {
                fields.push_back(&n);
            }
            if (n.contains("children")) {
                for (Json& child : n["children"]) {
                    walk(child);
                }
            }
        };
        walk(into);
        // One leaf field of the copy, chosen by Pick, takes the value; a copy without leaf fields
        // sends none.
        if (!fields.empty()) {
            (*fields[static_cast<std::size_t>(Pick(static_cast<std::int64_t>(fields.size())))])["v"] = put;
        }
    };
    // Sets that appear in the tree without an id are the ghosts, and their "pn" numbers are
    // collected without going into fields. When there are none, the draw falls through to a plain
    // copy below.
    if (variant == 1) {
        std::vector<int> ghosts;
        const std::function<void(const Json&)> walk = [&](const Json& nodes) {
            for (const Json& n : nodes) {
                if (!n.contains("id") && n.value("t", "") == "SET") {
                    ghosts.push_back(n.value("pn", 0));
                }
                if (n.contains("children") && n.value("t", "") != "FLD") {
                    walk(n["children"]);
                }
            }
        };
        walk(current_);
        if (!ghosts.empty()) {
            const int pn = PickOf(ghosts);
            note = "a new set (pn " + std::to_string(pn) + "), " + note;
            // A ghost becomes a new set of that pn with a single field numbered 1 that holds the
            // value.
            return {{"t", "SET"},
                    {"pn", pn},
                    {"children", {{{"t", "FLD"}, {"pn", pn}, {"an", 1}, {"id", ""}, {"v", put}}}}};
        }
    }
    if (variant == 2) {
        std::vector<Element> sets = Where([](const Element& e) { return e.node->value("t", "") == "SET"; });
        std::vector<Element> others;
        for (const Element& s : sets) {
            // Another set is one with a different "pn". The copy keeps the reference's own keys
            // but takes that set's fresh children. It falls through to a plain copy when no other
            // set exists or the reference has no children.
            if (s.node->value("pn", 0) != reference.node->value("pn", 0)) {
                others.push_back(s);
            }
        }
        if (!others.empty() && node.contains("children")) {
            const Element& other = PickOf(others);
            node["children"] = Fresh(*other.node)["children"];
            putValue(node);
            note = "the fields of " + other.node->value("setId", std::string("a set")) + ", " + note;
            return node;
        }
    }
    std::vector<Json*> fieldsOfCopy;
    // Unlike putValue's walk, this one stops at fields, so composite fields count too, and the
    // change below drops their components.
    const std::function<void(Json&)> fieldsIn = [&](Json& n) {
        if (IsField(n)) {
            fieldsOfCopy.push_back(&n);
        } else if (n.contains("children")) {
            for (Json& c : n["children"]) {
                fieldsIn(c);
            }
        }
    };
    fieldsIn(node);
    if (variant == 3 && !fieldsOfCopy.empty()) {
        Json& child =
            *fieldsOfCopy[static_cast<std::size_t>(Pick(static_cast<std::int64_t>(fieldsOfCopy.size())))];
        child.erase("children");
        // By their own counter, half the mutations move the "an" number 40 past its own (3 becomes
        // 43), and the rest drop the id, which the fresh copy had already left empty.
        if (Turn("insert mutation") % 2 == 0) {
            child["an"] = child.value("an", 0) + 40;
            child["v"] = put;
            note = "a field numbered past the set's, " + note;
        } else {
            child.erase("id");
            child["v"] = put;
            note = "a field without its id, " + note;
        }
        return node;
    }
    // Built from nothing, like the ghost set, so no part of the reference goes in.
    if (variant == 4) {
        note = "a remarks pseudo-set, " + note;
        return {{"t", "SET"},
                {"pn", 998},
                {"children", {{{"t", "FLD"}, {"pn", 998}, {"an", 1}, {"id", ""}, {"v", put}}}}};
    }
    putValue(node);
    note = "a copy of the " + reference.node->value("t", std::string("node")) + ", " + note;
    return node;
}

// Picks a set, group or segment as the reference, and draws one node to insert beside or inside
// it.
OperationWalk::Drawn OperationWalk::Insert(const std::string& operation, int round)
{
    Drawn drawn;
    std::vector<Element> references = Where([](const Element& e) {
        const std::string t = e.node->value("t", "");
        return t == "SET" || t == "FGR" || t == "SEG";
    });
    if (references.empty()) {
        drawn.arguments = {{"path", Json::array({"SET-none"})},
                           {"insertionPoint", "asSuccessor"},
                           {"message", Json::array()}};
        drawn.note = "no element in the document";
        return drawn;
    }
    const Element& reference = PickOf(references);
    // One turn decides the point, the second node and tableRow together. Turn 6 goes sideways, and
    // being even, it gives an FGR reference tableRow and insertElements a single node. Turn 3 goes
    // in as the first child, and being odd, it gives insertElements a second node. Turn 27 passes
    // both tests and goes sideways, because the modulo 7 test comes first.
    const int turn = Turn(operation + " point");
    const char* point = turn % 7 == 6 ? "sideways" : turn % 4 == 3 ? "asFirstChild" : "asSuccessor";
    Json nodes = Json::array();
    nodes.push_back(NodeToInsert(reference, round, drawn.note, drawn.escaped));
    // The second node carries the reference's own values, and Check then expects each of them in
    // one more field after the insert.
    if (operation == "insertElements" && turn % 2 == 1) {
        nodes.push_back(Fresh(*reference.node));
        drawn.note += "; and a copy of the reference as it is";
    }
    drawn.arguments = {{"path", reference.path}, {"insertionPoint", point}, {"message", nodes}};
    if (reference.node->value("t", "") == "FGR" && turn % 2 == 0) {
        drawn.arguments["tableRow"] = true;
    }
    return drawn;
}

// Each name's counter starts at 0 and goes up by one per call, and the offset is type*3 plus
// seed%101. For type 2 and seed 105 the offset is 10, so the first Turn("x") is 10 and the next is
// 11. Each name keeps its own counter, so one operation's draws do not shift another's cycle.
int OperationWalk::Turn(const std::string& name)
{
    // Each type's and seed's walk starts at another place, so that walks of every type between
    // them draw every class and variant even when each draws a few.
    return turn_[name]++ + static_cast<int>(type_ * 3 + message_.seed % 101);
}

// Returns true when a composite is already expanded, and false when the tree has none or the
// expansion is refused.
bool OperationWalk::EnsureExpanded()
{
    const std::vector<Composite> composites = Composites(current_);
    if (std::any_of(composites.begin(), composites.end(), [](const Composite& c) { return c.expanded; })) {
        return true;
    }
    if (composites.empty()) {
        return false;
    }
    const Json arguments = {{"path", PickOf(composites).path}};
    if (engine_.Call("expandCompositeField", arguments.dump()).status != 200) {
        return false;
    }
    // Rereads the tree so that Check's before is the expanded document. Resets the undo stack
    // again because Step reset it before drawing; otherwise the expansion would be an undo step of
    // its own, and Check would find the drawn call leaving two.
    current_ = Tree();
    engine_.Call("resetUndoStack", "{}");
    return true;
}

OperationWalk::Drawn OperationWalk::DrawArguments(const std::string& operation, int round)
{
    Drawn drawn;
    if (operation == "changeFieldValue") {
        return FieldEdit(round);
    }
    if (operation == "setMTFMessage" || operation == "loadMessage" || operation == "loadMessageFromFile" ||
        operation == "executeMDEImport" || (operation == "createMessage" && Turn("create") % 2 == 0)) {
        return SourceEdit(operation, round);
    }
    if (operation == "createMessage") {
        drawn.arguments = TemplateArguments();
        drawn.note = "the type's own template";
        return drawn;
    }
    if (operation == "insertElement" || operation == "insertElements") {
        return Insert(operation, round);
    }
    if (operation == "applyTemplate") {
        // The document's own template mostly, now and then another one installed.
        Json chosen = TemplateArguments();
        // On a third of applyTemplate's turns, when Start found templates, one of the installed
        // templates is taken, which may be the document's own.
        if (Turn("apply") % 3 == 2 && !templates_.empty()) {
            chosen = PickOf(std::vector<Json>(templates_.begin(), templates_.end()));
        }
        drawn.arguments = chosen;
        drawn.note = "template " + chosen.dump();
        return drawn;
    }
    if (operation == "reparseMessage") {
        static const std::vector<Json> kForms = {
            Json::object(), {{"resetCache", true}}, {{"bestMatch", true}}};
        drawn.arguments = kForms[static_cast<std::size_t>(Turn("reparse")) % kForms.size()];
        return drawn;
    }
    if (operation == "revertChangesMadeDuringParsing") {
        drawn.arguments = Json::object();
        return drawn;
    }
    if (operation == "replaceAll") {
        // What to replace: a piece of a value (in characters), or an expression of signs and
        // letters of other scripts; with a value of the round, or the match and its groups.
        const int turn = Turn("replaceAll");
        std::string what;
        const FieldValues values = TreeFieldValues(current_);
        static const std::vector<std::string> kExpressions = {"5.",  ".",  "[A-Z]", "\\d+", "É",
                                                              "été", "中", "(",     "A|B"};
        // Even turns take a run of up to four code points from a field value, starting at a picked
        // point; the loop stops at the value's end, so a run near the end is shorter. Odd turns
        // take an expression from the list, cycled by turn/2.
        if (turn % 2 == 0 && !values.empty()) {
            const std::vector<std::string> points = CodePoints(PickOf(values).value);
            const std::size_t from = static_cast<std::size_t>(Pick(static_cast<std::int64_t>(points.size())));
            const std::size_t count = 1 + static_cast<std::size_t>(Pick(4));
            for (std::size_t i = from; i < points.size() && i < from + count; ++i) {
                what += points[i];
            }
        } else {
            what = kExpressions[static_cast<std::size_t>(turn / 2) % kExpressions.size()];
        }
        Value with = DrawValue(round, "", 0);
        // On turns 1, 4, 7 and so on, the replacement is the match between angle brackets, which
        // leaves escaped empty.
        if (turn % 3 == 1) {
            with = {"<$&>", "", "the match between signs"};
        }
        // Turn 1, for instance, replaces the expression "5." with "<$&>", matching case and whole
        // words. Turn 0 takes a piece of a value and matches neither case nor whole words.
        drawn.arguments = {{"replaceWhat", what},
                           {"replaceWith", with.json.empty() ? with.text : std::string(kEscapeMarker)},
                           {"replace", true},
                           {"matchCase", turn % 3 != 0},
                           {"matchWholeWord", turn % 4 == 1}};
        drawn.escaped = with.json;
        drawn.note = ValueNote(with);
        return drawn;
    }
    if (operation == "deleteElement") {
        const std::vector<Element> all = Elements();
        if (!all.empty()) {
            drawn.arguments = {{"path", PickOf(all).path}};
        } else {
            drawn.arguments = {{"path", Json::array({"SET-none"})}};
        }
        return drawn;
    }
    if (operation == "deleteElements") {
        // A run of siblings: from one to another after it (now and then one before it).
        std::vector<Element> parents = Where([](const Element& e) {
            return e.node->contains("children") && e.node->value("t", "") != "FLD" &&
                   !(*e.node)["children"].empty();
        });
        // Top-level elements, each as a path of its one id, are the candidates for the run when no
        // parent is picked.
        std::vector<Json> top;
        for (const Json& node : current_) {
            if (node.contains("id")) {
                top.push_back(Json::array({node["id"]}));
            }
        }
        Json parentPath = Json::array();
        std::vector<Json> children = top;
        // Unless Pick(3) gives 0, the run lies among the children of a parent that has some,
        // instead of among the top-level elements.
        if (!parents.empty() && Pick(3) != 0) {
            const Element& parent = PickOf(parents);
            parentPath = parent.path;
            children.clear();
            for (const Json& child : (*parent.node)["children"]) {
                if (child.contains("id")) {
                    Json path = parent.path;
                    path.push_back(child["id"]);
                    children.push_back(path);
                }
            }
        }
        if (children.empty()) {
            drawn.arguments = {{"start", Json::array({"SET-none"})}, {"end", Json::array({"SET-none"})}};
            return drawn;
        }
        // The end usually lies at or after the start, within three of it and inside the list: with
        // five children and start 3, the bound is min(3, 2) = 2, so the end is 3 or 4. On a fifth
        // of this counter's turns, the end is picked at or before the start instead.
        const std::int64_t start = Pick(static_cast<std::int64_t>(children.size()));
        const std::int64_t end =
            Turn("deleteElements") % 5 == 4
                ? Pick(start + 1)
                : start + Pick(std::min<std::int64_t>(3, static_cast<std::int64_t>(children.size()) - start));
        drawn.arguments = {{"start", children[static_cast<std::size_t>(start)]},
                           {"end", children[static_cast<std::size_t>(end)]}};
        return drawn;
    }
    if (operation == "expandCompositeField") {
        std::vector<Element> composites = Where([](const Element& e) {
            return IsField(*e.node) && e.node->value("exp", false) && !e.node->contains("children");
        });
        // With no collapsed composite, any field is named, so the call still names a field.
        if (composites.empty()) {
            composites = Where([](const Element& e) { return IsField(*e.node); });
        }
        drawn.arguments = {
            {"path", composites.empty() ? Json::array({"FLD-none"}) : PickOf(composites).path}};
        return drawn;
    }
    if (operation == "collapseCompositeField") {
        // Expands one composite first so that collapse has something to act on; if that fails, any
        // field is named.
        EnsureExpanded();
        std::vector<Element> expanded =
            Where([](const Element& e) { return IsField(*e.node) && e.node->contains("children"); });
        if (expanded.empty()) {
            expanded = Where([](const Element& e) { return IsField(*e.node); });
        }
        drawn.arguments = {{"path", expanded.empty() ? Json::array({"FLD-none"}) : PickOf(expanded).path}};
        return drawn;
    }
    if (operation == "changeAlternative") {
        const std::vector<Element> fields = Where([](const Element& e) {
            return IsField(*e.node) && e.set != nullptr && !e.node->contains("can");
        });
        if (fields.empty()) {
            drawn.arguments = {{"path", Json::array({"FLD-none"})}, {"productionNo", 1}, {"automatNo", 1}};
            return drawn;
        }
        const Element& field = PickOf(fields);
        const WalkEngine::Reply listed =
            engine_.Call("getValidAlternatives", Json{{"path", field.path}}.dump());
        const Json alternatives =
            Json::parse(listed.body, nullptr, false).value("alternatives", Json::array());
        // The automat number is one past the field's "an", unless the answer lists integer
        // alternatives, in which case it is one past a picked one. A list whose first entry is not
        // an integer counts as empty.
        int entry = field.node->value("an", 1) + 1;
        if (!alternatives.empty() && alternatives[0].is_number_integer()) {
            entry =
                alternatives[static_cast<std::size_t>(Pick(static_cast<std::int64_t>(alternatives.size())))]
                    .get<int>() +
                1;
        }
        drawn.arguments = {
            {"path", field.path}, {"productionNo", field.set->value("pn", 0)}, {"automatNo", entry}};
        return drawn;
    }
    if (operation == "setFieldValue") {
        const std::vector<Element> fields = Where([](const Element& e) {
            return IsField(*e.node) && e.set != nullptr && !e.node->contains("can");
        });
        // Without a field of a set, setPn and fieldPn stay 1 and the key stays empty.
        // setFieldValue's role is NoStep, so a taken call must leave nothing to undo.
        int setPn = 1;
        int fieldPn = 1;
        std::string key;
        if (!fields.empty()) {
            const Element& field = PickOf(fields);
            setPn = field.set->value("pn", 1);
            fieldPn = field.node->value("an", 1);
            key = SetKeyOf(field.set);
        }
        const Value value = DrawValue(round, key, fieldPn);
        drawn.arguments = {{"setPn", setPn},
                           {"fieldPn", fieldPn},
                           {"value", value.json.empty() ? value.text : std::string(kEscapeMarker)}};
        drawn.escaped = value.json;
        drawn.note = ValueNote(value);
        return drawn;
    }
    if (operation == "loadContents") {
        const std::vector<Element> sets =
            Where([](const Element& e) { return e.node->value("t", "") == "SET"; });
        if (sets.empty()) {
            // With no set, a short literal content is loaded into set 1.
            drawn.arguments = {{"pn", 1}, {"content", "X//"}, {"insertInMessage", true}};
            return drawn;
        }
        const Element& set = PickOf(sets);
        const WalkEngine::Reply copied = engine_.Call("copyElement", Json{{"path", set.path}}.dump());
        // The set's text as copyElement gives it under "value". A failed copy leaves the content
        // empty, and then no value can be replaced.
        std::string content = Json::parse(copied.body, nullptr, false).value("value", "");
        const Value value = DrawValue(round, SetKeyOf(set.set), 1);
        // Replaces the first value of the set that has two or more bytes and occurs once in the
        // text. escaped is set only then, so Step never looks for a marker that was not put in.
        for (const FieldValue& v : TreeFieldValues(Json::array({*set.node}))) {
            if (v.value.size() >= 2 && Occurrences(content, v.value) == 1) {
                content.replace(content.find(v.value), v.value.size(),
                                value.json.empty() ? value.text : std::string(kEscapeMarker));
                drawn.escaped = value.json;
                break;
            }
        }
        drawn.arguments = {{"pn", set.node->value("pn", 0)}, {"content", content}, {"insertInMessage", true}};
        drawn.note = ValueNote(value) + " in a copy of " + set.node->value("setId", std::string("a set"));
        return drawn;
    }
    // Every drawn operation is handled above, so only a name outside them reaches here, and it
    // goes with no arguments.
    drawn.arguments = Json::object();
    return drawn;
}

// Records each setting asked for, so report_.max69 holds both once both have been used. setOptions
// is called only when the setting differs from max69_, or before any call has been counted.
void OperationWalk::SetMax69(bool on)
{
    report_.max69.insert(on);
    if (on == max69_ && calls_ > 0) {
        return;
    }
    max69_ = on;
    engine_.Call("setOptions", Json{{"others", {{"Max69CharacterLines", on}}}}.dump());
}

// Order matters here. The undo stack is reset before the arguments are drawn, so the one undo step
// Check expects after the call is the call's own. The call text is kept before the call, for
// Broken's messages and for Check's look at an insert's nodes.
void OperationWalk::Step(const std::string& operation, int round)
{
    // calls_ is counted before the setting is chosen, so call 1 runs with Max69CharacterLines on
    // and call 2 with it off.
    ++calls_;
    // Every other call with Max69CharacterLines on: with an odd number of drawn operations each
    // one meets both settings over two rounds.
    SetMax69(calls_ % 2 == 1);
    engine_.Call("resetUndoStack", "{}");
    const Drawn drawn = DrawArguments(operation, round);
    // The marker is plain ASCII, so dumping leaves it as it is and find can locate it. Only its
    // first place is replaced, and the escape text goes in as it is, so the engine's JSON parser
    // reads it as an escape.
    callText_ = drawn.arguments.dump();
    if (!drawn.escaped.empty()) {
        const std::size_t at = callText_.find(kEscapeMarker);
        if (at != std::string::npos) {
            callText_.replace(at, kEscapeMarker.size(), drawn.escaped);
        }
    }
    callNote_ = drawn.note;
    // Counted before the call, so a refused or broken call still counts as called.
    report_.called[operation]++;
    const WalkEngine::Reply reply = engine_.Call(operation, callText_);
    // TEAL_WALK_TRACE, set to any value, prints each call to stderr with its arguments, note and
    // answer, each cut short.
    if (std::getenv("TEAL_WALK_TRACE") != nullptr) {
        std::fprintf(stderr, "call %d, %s %s [%s]: %d %s\n", calls_, operation.c_str(),
                     callText_.substr(0, 300).c_str(), callNote_.substr(0, 200).c_str(), reply.status,
                     reply.body.substr(0, 200).c_str());
    }
    Check(operation, reply);
}

// The message names the call's number, the operation, the arguments cut at 400 bytes, the note cut
// at 300, the Max69CharacterLines setting, and the message's type and origin.
void OperationWalk::Broken(const std::string& operation, const std::string& what)
{
    std::string arguments = callText_;
    if (arguments.size() > 400) {
        arguments = arguments.substr(0, 400) + "...";
    }
    std::string note = callNote_;
    if (note.size() > 300) {
        note = note.substr(0, 300) + "...";
    }
    report_.broken.push_back("call " + std::to_string(calls_) + ", " + operation + " " + arguments +
                             (note.empty() ? "" : " [" + note + "]") + ", Max69CharacterLines " +
                             (max69_ ? "on" : "off") + ", " + message_.type + " " + message_.origin + ": " +
                             what);
}

// Reopens the generated message exactly as Start does and rereads current_; the answers are not
// checked. loadMessage's role is NewHistory, so nothing of the broken call is left to undo.
void OperationWalk::Recover()
{
    Json open = {{"message", message_.text}, {"bestMatch", true}};
    if (message_.binary) {
        open["template"] = TemplateArguments();
    }
    engine_.Call("loadMessage", open.dump());
    current_ = Tree();
}

// Chooses the forms first. Saves::EveryForm keeps every form. Otherwise the custom-view XML is
// added and one form is kept, drawn under OneFormDrawn or taken in turn. A binary message then has
// five forms, so its sixth save is in the first form again.
std::string OperationWalk::SavesReopened(const Json& after)
{
    // Each form a reader reads: the type's own (a VMF message's packet with its header), the
    // text, the XML, and a VMF message's packet without a header.
    std::vector<std::pair<std::string, Json>> forms = {
        {"walk.tlx", Json::object()}, {"walk.ad3", Json::object()}, {"walk.xml", Json::object()}};
    if (message_.binary) {
        forms.emplace_back("walk-headerless.vmf", Json{{"binaryWithHeader", false}});
    }
    // A walk that saves in one form at a time has the custom view's XML among them, which the
    // round-trip roads save and open too.
    if (saves_ != Saves::EveryForm) {
        forms.emplace_back("walk-custom.xml", Json{{"format", "custommodexml"}});
        forms = {saves_ == Saves::OneFormDrawn ? PickOf(forms) : forms[savesMade_++ % forms.size()]};
    }
    // The expected values and composite shapes come from the tree after the call, so the reopened
    // document is judged against what the main session shows now.
    const FieldValues expected = TreeFieldValues(after);
    const std::vector<Composite> shapes = Composites(after);
    // The template the document has now (another type's where one was applied to it).
    const Json identified = Json::parse(engine_.Call("getMessageIdentification", "{}").body, nullptr, false);
    const Json savedWith = {{"basicTemplate", identified.value("basicTemplate", message_.type)},
                            {"baseline", identified.value("baseline", message_.baseline)},
                            {"identifier", identified.value("identifier", message_.type)}};
    // The second session's values, each composite shown as the document shows it (expanded or
    // not), so that components are compared one by one and whole values whole.
    const auto reopenedValues = [&] {
        // Reads the second session's tree and matches each of its composites by place to one of
        // the main tree's, using each wanted composite once. Where the shown state differs, it
        // expands or collapses the composite there, and the tree is read again only if something
        // changed.
        Json again = Tree(true);
        bool reshaped = false;
        std::vector<Composite> wanted = shapes;
        for (const Composite& c : Composites(again)) {
            const auto want = std::find_if(wanted.begin(), wanted.end(),
                                           [&](const Composite& w) { return w.place == c.place; });
            if (want == wanted.end()) {
                continue;
            }
            if (want->expanded != c.expanded) {
                engine_.Second(want->expanded ? "expandCompositeField" : "collapseCompositeField",
                               Json{{"path", c.path}}.dump());
                reshaped = true;
            }
            wanted.erase(want);
        }
        return TreeFieldValues(reshaped ? Tree(true) : again);
    };
    int written = 0;
    std::string refusals;
    for (const auto& [file, more] : forms) {
        Json save = {{"path", engine_.FolderArgument()}, {"file", file}};
        save.update(more);
        const WalkEngine::Reply saved = engine_.Call("writeMessageToFile", save.dump());
        // A refusal with this code and a cause is the form saying it cannot hold the document's
        // values; it is noted and the next form is tried. Any other refusal or failed answer ends
        // the check at once with that form's failure.
        if (saved.status == 472) {
            // A form that cannot hold what the document holds says so, naming the values.
            const Json error = Json::parse(saved.body, nullptr, false);
            if (error.value("errorCode", 0) == 50018 && !error.value("cause", "").empty()) {
                refusals += (refusals.empty() ? "" : "; ") + file + ": " + error.value("cause", "");
                continue;
            }
            return "taken, then the save as " + file + " was refused: " + saved.body.substr(0, 300);
        }
        if (saved.status != 200) {
            return "taken, then the save as " + file + " answered " + std::to_string(saved.status) + ": " +
                   saved.body.substr(0, 300);
        }
        // Only forms actually written count. When every form is refused, the check fails only
        // under Saves::EveryForm.
        ++written;
        Json open = {
            {"path", engine_.FolderArgument()}, {"file", file}, {"bestMatch", true}, {"importFile", false}};
        // For a binary message, the headerless packet and the custom-view XML are opened naming
        // the template the document had when it was saved.
        if (message_.binary && (file == "walk-headerless.vmf" || file == "walk-custom.xml")) {
            open["template"] = savedWith;
        }
        WalkEngine::Reply reopened = engine_.Second("loadMessageFromFile", open.dump());
        // A message without the sets that identify it (a run deleted with them) waits for the pick
        // of its template, as the user would make it.
        if (reopened.status == 200 && reopened.body.find("\"selectTemplate\"") != std::string::npos) {
            reopened = engine_.Second("applyTemplate", savedWith.dump());
        }
        // An open that still waits for a template, or one that could not parse, fails the check
        // even with status 200.
        if (reopened.status != 200 || reopened.body.find("\"selectTemplate\"") != std::string::npos ||
            reopened.body.find("\"unableToParseMessage\"") != std::string::npos) {
            return "taken and saved as " + file +
                   ", which does not open again: " + reopened.body.substr(0, 300);
        }
        FieldValues got = reopenedValues();
        // A file whose text names another type than its template (one of another type applied to
        // it) opens as that type; with the template it was saved with, it opens as it was.
        if (!ValuesDifference(expected, got).empty() &&
            Json::parse(engine_.Second("getMessageIdentification", "{}").body, nullptr, false) !=
                identified) {
            open["template"] = savedWith;
            engine_.Second("loadMessageFromFile", open.dump());
            got = reopenedValues();
        }
        // For a binary message, both sides first go through AsPacketCarries, so "007" saved and
        // "7" reopened compare equal.
        const std::string difference = message_.binary
                                           ? ValuesDifference(AsPacketCarries(expected), AsPacketCarries(got))
                                           : ValuesDifference(expected, got);
        if (!difference.empty()) {
            std::string what = "taken, saved as " + file + " and reopened: ";
            what += difference;
            return what;
        }
    }
    // An empty answer means every written form reopened with the same values.
    if (written == 0 && saves_ == Saves::EveryForm) {
        return "taken, and then no form saves the document: " + refusals;
    }
    return "";
}

void OperationWalk::Check(const std::string& operation, const WalkEngine::Reply& reply)
{
    // before is current_, the tree the call was drawn from. The tree is read before any other
    // call, so after is the call's own result.
    const Json before = current_;
    const Json after = Tree();
    // 472 is taken as a refusal. It must come with an error object whose errorCode is not 0, leave
    // the tree as it was, and leave nothing to undo; the undo below tests that last rule. current_
    // stays as it stands.
    if (reply.status == 472) {
        const Json error = Json::parse(reply.body, nullptr, false);
        if (!error.is_object() || error.value("errorCode", 0) == 0) {
            Broken(operation, "refused without an error object: " + reply.body.substr(0, 300));
            return Recover();
        }
        if (after != before) {
            Broken(operation, "refused (" + reply.body.substr(0, 200) +
                                  "), but the document changed: " + TreeDifference(before, after));
            return Recover();
        }
        const Json undone = Json::parse(engine_.Call("undo", "{}").body, nullptr, false);
        if (!undone.value("nothingToUndo", false)) {
            Broken(operation, "refused, but it left an undo step: " + undone.dump().substr(0, 200));
            return Recover();
        }
        return;
    }
    // Any status other than 472 or 200 is broken, whatever the body says.
    if (reply.status != 200) {
        Broken(operation, "answered " + std::to_string(reply.status) + ": " + reply.body.substr(0, 300));
        return Recover();
    }
    // Counted as taken before the remaining checks, so a taken call that breaks a later rule still
    // counts.
    report_.taken[operation]++;
    if (after.is_null()) {
        Broken(operation, "taken, and then the document shows no tree");
        return Recover();
    }
    // A node an insert was sent with holds its value, or the insert is refused: nothing sent is
    // dropped.
    if (operation == "insertElement" || operation == "insertElements") {
        std::vector<std::string> sent;
        SentValues(Json::parse(callText_, nullptr, false).value("message", Json::array()), sent);
        const FieldValues had = TreeFieldValues(before);
        const FieldValues has = TreeFieldValues(after);
        for (const std::string& v : sent) {
            const auto count = [&](const FieldValues& in) {
                return std::count_if(in.begin(), in.end(), [&](const FieldValue& f) { return f.value == v; });
            };
            if (count(has) <= count(had)) {
                Broken(operation, "taken, but the value " + ShownValue(v) + " it was sent is in no field");
                return Recover();
            }
        }
    }
    // A call that changed nothing leaves the document whose saves were checked before it.
    const std::string saves = after == before ? "" : SavesReopened(after);
    if (!saves.empty()) {
        Broken(operation, saves);
        return Recover();
    }
    // Undo is called in every taken case; whether it should find a step depends on whether the
    // tree changed and on the operation's role.
    const Json undone = Json::parse(engine_.Call("undo", "{}").body, nullptr, false);
    const bool nothing = undone.value("nothingToUndo", false);
    const Json back = Tree();
    const Undo role = RoleOf(operation).undo;
    // A taken call that changed nothing may or may not leave a step. The undo must not change the
    // tree, and any step it undid is redone so that the history stays as it was.
    if (after == before) {
        if (back != before) {
            Broken(operation, "taken without a change, and then undo changed the document: " +
                                  TreeDifference(before, back));
            return Recover();
        }
        if (!nothing) {
            engine_.Call("redo", "{}");
        }
        current_ = after;
        return;
    }
    // NewHistory and NoStep alike must leave nothing to undo, and the undo must not touch the
    // tree.
    if (role != Undo::OneStep) {
        if (!nothing) {
            Broken(operation, std::string(role == Undo::NewHistory ? "an open starts a history of its own"
                                                                   : "it leaves no undo step") +
                                  ", but undo answered " + undone.dump().substr(0, 200));
            return Recover();
        }
        if (back != after) {
            Broken(operation,
                   "undo found nothing to undo, but changed the document: " + TreeDifference(after, back));
            return Recover();
        }
        current_ = after;
        // The calls after an open work on the generated message again, which holds more than most
        // messages an open makes (an empty one from its template, a part of a message).
        if (role == Undo::NewHistory) {
            Recover();
        }
        return;
    }
    // A OneStep call must leave exactly one step: undo finds it and brings back the tree from
    // before the call, its "do" answer shows no further step, and redo brings back the tree from
    // after the call.
    if (nothing) {
        Broken(operation, "taken, but undo finds nothing to undo (the call is no undo step)");
        return Recover();
    }
    if (back != before) {
        Broken(operation,
               "undo does not bring back the document before the call: " + TreeDifference(before, back));
        return Recover();
    }
    if (undone.contains("do") && undone["do"].value("undo", false)) {
        Broken(operation, "the call left more than one undo step");
        return Recover();
    }
    engine_.Call("redo", "{}");
    const Json redone = Tree();
    if (redone != after) {
        Broken(operation,
               "redo does not bring back the document after the call: " + TreeDifference(after, redone));
        return Recover();
    }
    // current_ moves on only for a call that passed every rule; every failure path ends in
    // Recover, which rereads it.
    current_ = after;
}

} // namespace E2e
