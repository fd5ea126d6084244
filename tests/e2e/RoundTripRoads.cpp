/*
 * Drives one generated message through many round trips ("roads") against the running server and
 * collects a failure text for each road that loses or changes a value. Travel is the entry point:
 * it points message_ at the message, clears failures_ and roads_, opens and types into the message
 * with OpenGenerated, keeps the resulting values in opened_, then runs each save and each road
 * member in turn, reopening the message first whenever the document no longer matches opened_.
 * Each road calls Displace before it reopens anything, then checks through Compare,
 * CompareDocument or Fail; Compare and Fail count into roads_, so a road that did neither is
 * recorded too. The exchange roads run the scripts Configure writes.
 */
#include "tests/e2e/RoundTripRoads.h"

#include "base/text/CodePage.h"
#include "tests/e2e/TreeValues.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace E2e {

namespace fs = std::filesystem;

namespace {

// The lead's characters by code point, "U+FEFF U+200B", and "UTF-16 of" them where the file is.
std::string LeadName(const std::string& lead, bool utf16)
{
    // The first code gets no leading space only when name is still empty, so a lead of U+FEFF then
    // U+200B names itself "U+FEFF U+200B", or "UTF-16 of U+FEFF U+200B" when utf16 is set.
    std::string name = utf16 ? "UTF-16 of" : "";
    // Room for the longest piece one unit writes: a space, "U+", four hex digits (a char16_t never
    // needs more) and the terminating NUL.
    char code[16];
    for (const char16_t unit : TextConversion::CodePageToWide(lead)) {
        std::snprintf(code, sizeof code, "%sU+%04X", name.empty() ? "" : " ", static_cast<unsigned>(unit));
        name += code;
    }
    return name;
}

// UTF-16 little-endian with its mark.
std::string Utf16(const std::string& text)
{
    // The byte order mark of little-endian UTF-16 comes first, before any unit of the text.
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : TextConversion::CodePageToWide(text)) {
        // Low byte first, then high byte: a unit 0x0041 becomes the two bytes 0x41 0x00.
        bytes += static_cast<char>(unit & 0xFFU);
        bytes += static_cast<char>(unit >> 8U);
    }
    return bytes;
}

// A field path of the recursive tree: the field numbered `field` directly in the occurrence-th
// set of that key (document order, from 0).
Json FieldPath(const Json& nodes, const std::string& set, int occurrence, int field, int& seen)
{
    // seen is shared by every level of the recursion, so sets are counted in document order (a
    // node before its children) across the whole tree, not per level.
    for (const Json& node : nodes) {
        if (!node.contains("id")) {
            continue;
        }
        // seen is only advanced for a set of the wanted key, because the && stops before seen++
        // for every other node.
        if (node.value("t", "") == "SET" && node.value("setId", "") == set && seen++ == occurrence) {
            for (const Json& child : node.value("children", Json::array())) {
                if (child.value("t", "") == "FLD" && child.value("an", 0) == field && child.contains("id")) {
                    return Json::array({node["id"], child["id"]});
                }
            }
            // The wanted set has no such field; seen has already passed occurrence, so no later
            // set can match and the whole search ends with an empty path.
            return Json::array();
        }
        if (node.contains("children")) {
            // Sets may sit inside other nodes, so every node with children is searched; the ids of
            // the nodes above are put in front, e.g. a segment 5 holding set 7 with field 9 gives
            // [5, 7, 9].
            Json below = FieldPath(node["children"], set, occurrence, field, seen);
            if (!below.empty()) {
                below.insert(below.begin(), node["id"]);
                return below;
            }
        }
    }
    return Json::array();
}

// Every leaf field (a value, no parts) of the tree, as paths.
void LeafFields(const Json& nodes, Json path, std::vector<Json>& out)
{
    // path is taken by value, so each sibling extends a fresh copy of its parent's path; nodes
    // without an id are skipped together with everything below them.
    for (const Json& node : nodes) {
        if (!node.contains("id")) {
            continue;
        }
        Json here = path;
        here.push_back(node["id"]);
        // A field that has children is not a leaf, but it is still walked below, so leaves inside
        // composite fields are found as well.
        if (node.value("t", "") == "FLD" && node.contains("v") && !node.contains("children")) {
            out.push_back(here);
        }
        if (node.contains("children")) {
            LeafFields(node["children"], here, out);
        }
    }
}

} // namespace

// Writes the shell programs the exchange setup calls; D is each script's own folder, so "sent" and
// "other" lie next to the scripts, and owner_all lets the server run them.
void RoundTripRoads::Configure()
{
    // The exchange programs: one hands the message out into a file, the other hands it back.
    const fs::path scripts = installation_.Folder() / "exchange";
    fs::create_directories(scripts);
    // Each script is rewritten on every call; the permissions are set after the stream has been
    // closed at the end of the statement.
    const auto script = [&](const std::string& name, const std::string& body) {
        std::ofstream(scripts / name) << "#!/bin/sh\nD=$(dirname \"$0\")\n" << body;
        fs::permissions(scripts / name, fs::perms::owner_all);
    };
    // The export program receives a file to copy out as its first argument; the import programs
    // receive the file they must write into.
    script("out.sh", "cp \"$1\" \"$D/sent\"\n");
    script("in.sh", "cp \"$D/sent\" \"$1\"\n");
    // Programs that hand back what other programs write: the bytes AsOthersWriteIt put there, and
    // the message with a NUL after its first line.
    script("in-other.sh", "cp \"$D/other\" \"$1\"\n");
    script("in-nul.sh", "{ head -n 1 \"$D/sent\"; printf '\\000'; tail -n +2 \"$D/sent\"; } > \"$1\"\n");
    // SetUpExchange's command lines name the scripts through $MdeDir.
    installation_.SetConfig(ConfigKeys::MDEHome, scripts.string());
}

const MessageGenerator& RoundTripRoads::Generator()
{
    // A function-local static: the generator reads the forms data under the source folder once, on
    // the first call, and every later test in the process shares it.
    static const MessageGenerator generator(std::string(TEAL_SOURCE_DIR) + "/formsengine/data");
    return generator;
}

RoundTripRoads::Values RoundTripRoads::Named()
{
    // Reads the whole tree recursively and flattens it into place and value pairs; UndoRedo avoids
    // this call between its edits because such a read ends the undo history.
    return TreeFieldValues(CallJson("getMessageTree", {{"recurse", true}})["message"]);
}

fs::path RoundTripRoads::Files()
{
    return installation_.Files();
}

void RoundTripRoads::Record(const std::string& road, const std::string& what)
{
    // Dereferences message_, so it is only valid after Travel has set it; the origin, type and
    // baseline let a failure be traced back to the generated message.
    failures_.push_back("road \"" + road + "\", " + message_->origin + ", " + message_->type + " (" +
                        message_->baseline + "): " + what);
}

void RoundTripRoads::Fail(const std::string& road, const std::string& what)
{
    // A failure counts as a road that ran, so Travel's "compared nothing" check does not record it
    // a second time.
    ++roads_;
    Record(road, what);
}

void RoundTripRoads::Compare(const std::string& road, const Values& expected, Values got)
{
    // Each comparison counts as a road, including one that finds no difference.
    ++roads_;
    // A value a save writes otherwise stands as written where the road gave that form.
    for (Value& v : got) {
        // A got value equal to a savedAs entry (same place and same saved form) is turned back
        // into the value written at that place, e.g. place P written as X and saved as Y: a
        // reopened {P, Y} becomes {P, X} before the comparison.
        for (const Value& saved : message_->savedAs) {
            if (v == saved) {
                const auto written = std::find_if(message_->values.begin(), message_->values.end(),
                                                  [&](const Value& w) { return w.place == saved.place; });
                v.value = written->value;
            }
        }
    }
    // An empty difference means the two lists matched; only a non-empty one is recorded.
    const std::string difference = ValuesDifference(expected, got);
    if (!difference.empty()) {
        Record(road, difference);
    }
}

Json RoundTripRoads::LoadText(const std::string& text, const std::string& name)
{
    Json arguments = {{"message", text}, {"bestMatch", true}};
    // A VMF message's text is opened with the VMF template arguments added to the load arguments.
    if (message_->binary) {
        arguments.update(VmfTemplate());
    }
    const Answer answer = Call("loadMessage", arguments);
    if (answer.status != 200) {
        Fail(name, "the open was refused: " + answer.body);
        // A null Json tells the caller the open failed; the failure has already been recorded, so
        // callers only test is_null and stop.
        return Json();
    }
    Json opened = Json::parse(answer.body);
    // A 200 answer can still mean the text did not open: a template choice or a parse failure in
    // the body counts as a failure.
    if (opened.contains("unableToParseMessage") || opened.contains("selectTemplate")) {
        Fail(name, "the message does not open: " + answer.body);
        return Json();
    }
    return opened;
}

void RoundTripRoads::Displace()
{
    // Called before every reopen, so that a compare after a reopen that did not take sees this
    // sample's values and fails, rather than the document from before.
    OpenSample(message_->binary ? "opgen-valid.txt" : "k05.1-valid.txt");
}

bool RoundTripRoads::OpenGenerated()
{
    // The steps run in order and the first failure stops them: open, compare the written values,
    // check validation, check the saved forms are reported, type the values in, check the typed
    // values.
    if (LoadText(message_->text, "open").is_null()) {
        return false;
    }
    // The generated values are the document's, each in its field.
    const std::string difference = ValuesDifference(message_->values, Named());
    // The comparison is with message_->values, the values as written, because nothing has been
    // typed in yet.
    if (!difference.empty()) {
        Record("open", "the opened values differ from the written ones: " + difference);
        return false;
    }
    // Validation names the fields whose format does not take what was written there, and no
    // others.
    const Json errors = CallJson("validateMessage", Json::object());
    // Each error is keyed as "setSfi field N"; a missing key shows as "?" or 0, and an answer that
    // is a single object is treated as a one-element list.
    std::set<std::string> named;
    for (const Json& error : errors.is_array() ? errors : Json::array({errors})) {
        named.insert(error.value("setSfi", "?") + " field " + std::to_string(error.value("fieldNumber", 0)));
    }
    // Both sides are sets, so the order and any repeats of the errors do not matter, only which
    // fields are named.
    const std::set<std::string> flagged(message_->flagged.begin(), message_->flagged.end());
    if (named != flagged) {
        Record("open", "validation names " + Json(named).dump() + ", the message holds values to name in " +
                           Json(flagged).dump() + ": " + errors.dump());
        return false;
    }
    // A value a save writes otherwise is named with the form it is written in.
    for (const Value& saved : message_->savedAs) {
        // The check searches the dumped text of all errors, so any error that mentions the saved
        // form satisfies it.
        if (errors.dump().find("the value is written as " + saved.value) == std::string::npos) {
            Record("open", "validation does not say that " + saved.place + " is written as " +
                               ShownValue(saved.value) + ": " + errors.dump());
            return false;
        }
    }
    // The tree is read once; every typed value's path is looked up in this read, and seen restarts
    // at 0 for each so the occurrence is counted from the start of the document.
    const Json tree = CallJson("getMessageTree", {{"recurse", true}});
    for (const GeneratedMessage::Typed& t : message_->typed) {
        int seen = 0;
        const Json path = FieldPath(tree["message"], t.set, t.occurrence, t.field, seen);
        if (path.empty()) {
            Record("open", "no field " + t.set + " field " + std::to_string(t.field) + " to type into");
            return false;
        }
        // The answer is not checked here; the lookup in Named() below finds a typed value that did
        // not take.
        CallJson("changeFieldValue", {{"path", path}, {"newValue", t.value}});
    }
    // Each typed value stands in its field (the last one typed into it), so every road compares
    // it too.
    std::map<std::string, std::string> typed;
    for (const GeneratedMessage::Typed& t : message_->typed) {
        typed[t.set + "#" + std::to_string(t.occurrence + 1) + " field " + std::to_string(t.field)] = t.value;
    }
    const Values shown = Named();
    for (const auto& [place, value] : typed) {
        // Only the typed places are looked for; other values were checked before typing.
        if (std::find(shown.begin(), shown.end(), Value{place, value}) == shown.end()) {
            Record("open", "the typed value " + place + " " + ShownValue(value) + " is not in its field");
            return false;
        }
    }
    return true;
}

std::vector<std::string> RoundTripRoads::Travel(const GeneratedMessage& message)
{
    // failures_ and roads_ belong to one message, so they are reset at the start of every Travel.
    message_ = &message;
    failures_.clear();
    roads_ = 0;
    if (!OpenGenerated()) {
        // When the opening fails, no road runs; the failures OpenGenerated recorded are returned.
        return failures_;
    }
    // opened_ holds the values after typing: the reference the roads compare against and the state
    // each road starts from.
    opened_ = Named();

    // Three save formats for every message, then two that depend on the kind: a VMF file with and
    // without its header for a binary message, plain text and custom XML for a text one.
    std::vector<std::pair<std::string, Json>> saves = {
        {"m.tlx", Json::object()}, {"m.ad3", Json::object()}, {"m.xml", Json::object()}};
    if (message.binary) {
        saves.emplace_back("m.vmf", Json::object());
        saves.emplace_back("headerless.vmf", Json{{"binaryWithHeader", false}});
    } else {
        saves.emplace_back("m.txt", Json::object());
        saves.emplace_back("custom.xml", Json{{"format", "custommodexml"}});
    }
    // One road: a road that ended without comparing anything or failing is recorded, so a road
    // that stops short cannot pass. TEAL_ROUNDTRIP_TIMES prints how long each took.
    const auto travel = [&](const std::string& name, const std::function<void()>& road) {
        // roads_ before the road runs: if no Compare or Fail raised it, the road is recorded as
        // having compared nothing.
        const int before = roads_;
        const auto start = std::chrono::steady_clock::now();
        road();
        if (roads_ == before) {
            Record(name, "the road compared nothing");
        }
        // Only whether the variable exists counts, not its value.
        if (std::getenv("TEAL_ROUNDTRIP_TIMES")) {
            std::cerr << "road " << name << ": "
                      << std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count()
                      << " ms\n";
        }
    };
    for (const auto& save : saves) {
        travel("save " + save.first, [&] { SaveAndReopen(save.first, save.second); });
    }
    // Member pointers in the order the roads run; the name is the one travel records a road under
    // when it compared nothing.
    const std::pair<const char*, void (RoundTripRoads::*)()> roads[] = {
        {"download and upload", &RoundTripRoads::DownloadAndUpload},
        {"message key", &RoundTripRoads::MessageKey},
        {"convert", &RoundTripRoads::ConvertBothWays},
        {"locate", &RoundTripRoads::Locate},
        {"template save", &RoundTripRoads::TemplateSave},
        {"exchange", &RoundTripRoads::Exchange},
        {"reparse", &RoundTripRoads::Reparse},
        {"replace-all", &RoundTripRoads::ReplaceAll},
        {"undo and redo", &RoundTripRoads::UndoRedo},
        {"copy and paste", &RoundTripRoads::CopyPaste},
        {"as others write it", &RoundTripRoads::AsOthersWriteIt},
        {"characters", &RoundTripRoads::Characters}};
    // A message kept from before has nothing another program would put around it.
    const bool plain = message.lead.empty() && !message.leadUtf16 && message.lineEnd == "\n";
    for (const auto& [name, road] : roads) {
        // Skipped for plain messages.
        if (plain && road == &RoundTripRoads::AsOthersWriteIt) {
            continue;
        }
        // A VMF message's values travel as the packet's own character sets; a message kept for a
        // value it once lost is kept for the other roads.
        if ((message.binary || !message.found.empty()) && road == &RoundTripRoads::Characters) {
            continue;
        }
        // Each road starts from the message as it was opened and typed into.
        if (Named() != opened_ && !OpenGenerated()) {
            break;
        }
        // The road is copied into the capture because a structured binding cannot be captured by a
        // lambda before C++20.
        travel(name, [this, road = road] { (this->*road)(); });
    }
    return failures_;
}

void RoundTripRoads::SaveAndReopen(const std::string& file, const Json& more)
{
    // The extra arguments appear in the road's name, e.g. "save headerless.vmf
    // {"binaryWithHeader":false} and reopen".
    const std::string road = "save " + file + (more.empty() ? "" : " " + more.dump()) + " and reopen";
    Json arguments = {{"path", Files().string()}, {"file", file}};
    arguments.update(more);
    const Answer written = Call("writeMessageToFile", arguments);
    if (written.status != 200) {
        Fail(road, "the save was refused: " + written.body);
        return;
    }
    Json load = {{"path", Files().string()}, {"file", file}, {"bestMatch", true}, {"importFile", false}};
    // Of a binary message, only the headerless VMF file and the custom XML file are reopened with
    // the VMF template arguments.
    if (message_->binary && (file == "headerless.vmf" || file == "custom.xml")) {
        load.update(VmfTemplate());
    }
    Displace();
    if (Opened(road, Call("loadMessageFromFile", load))) {
        CompareDocument(road);
    }
}

bool RoundTripRoads::Opened(const std::string& road, const Answer& answer)
{
    // The keys are searched in the raw body with their quotes, so an answer that is not JSON at
    // all can still be judged.
    if (answer.status != 200 || answer.body.find("\"selectTemplate\"") != std::string::npos ||
        answer.body.find("\"unableToParseMessage\"") != std::string::npos) {
        Fail(road, "the open failed: " + answer.body);
        return false;
    }
    return true;
}

void RoundTripRoads::DownloadAndUpload()
{
    // The download is taken before Displace, while the message is still the open document.
    const std::string downloaded = Download();
    Displace();
    const Json opened = OpenUpload(message_->binary ? "d.vmf" : "d.tlx", downloaded,
                                   message_->binary ? VmfTemplate() : Json::object());
    if (opened.is_null() || opened.contains("selectTemplate") || opened.contains("unableToParseMessage")) {
        Fail("download and upload", "the upload does not open: " + opened.dump());
        return;
    }
    CompareDocument("download and upload");
}

void RoundTripRoads::MessageKey()
{
    const Answer key = Call("getMessageKey", Json::object());
    if (key.status != 200) {
        Fail("message key", "no key: " + key.body);
        return;
    }
    // The own session is kept so it can be put back; the other session is made once and then
    // reused for every message this object travels.
    const std::string own = session_;
    if (otherSession_.empty()) {
        otherSession_ = NewSession();
    }
    // No return lies between this switch and the restore below, so session_ always ends as it
    // began.
    session_ = otherSession_;
    // The other session still holds whatever it opened for an earlier message, so it is displaced
    // as well.
    Displace();
    const Json stored = CallJson("getMessageByKey", {{"key", Json::parse(key.body)["key"]}});
    if (!LoadText(stored.value("content", ""), "message key in another session").is_null()) {
        CompareDocument("message key in another session");
    }
    session_ = own;
}

std::string RoundTripRoads::TextForm(const std::string& road)
{
    // Returns "" after recording a failure when there is no usable text; every caller stops on an
    // empty result.
    const Answer answer = Call("getMessageAsText", {{"format", "text"}});
    const Json text = answer.status == 200 ? Json::parse(answer.body) : Json::object();
    if (!text.contains("message") || !text["message"].is_string() || text["message"] == "") {
        Fail(road, "no text form of the message: " + std::to_string(answer.status) + " " + answer.body);
        return "";
    }
    return text["message"];
}

void RoundTripRoads::ConvertBothWays()
{
    // The template the message was generated from, given with every convert call.
    const Json type = {
        {"basicTemplate", message_->type}, {"baseline", message_->baseline}, {"identifier", message_->type}};
    const std::string text = TextForm("convert");
    if (text.empty()) {
        return;
    }
    // The converted text; "" (recorded) when the convert was refused or answered no message.
    const auto convert = [&](const std::string& road, const std::string& format,
                             const std::string& from) -> std::string {
        const Answer answer = Call("convert", {{"format", format}, {"message", from}, {"template", type}});
        if (answer.status != 200) {
            Fail(road, "convert to " + format + " refused: " + answer.body);
            return "";
        }
        const Json converted = Json::parse(answer.body);
        if (!converted.contains("message") || !converted["message"].is_string() ||
            converted["message"].get<std::string>().empty()) {
            Fail(road, "convert to " + format + " answered no message: " + answer.body);
            return "";
        }
        return converted["message"];
    };
    // Each way is a chain: every format's output is the next format's input, so "convert to xml
    // and back" goes text, then XML, then source.
    std::vector<std::pair<std::string, std::vector<std::string>>> ways = {
        {"convert to source", {"source"}}, {"convert to xml and back", {"xml", "source"}}};
    if (message_->binary) {
        ways.push_back({"convert to binary and back", {"binary", "source"}});
    }
    for (const auto& [road, formats] : ways) {
        std::string converted = text;
        for (const std::string& format : formats) {
            converted = convert(road, format, converted);
            // A refused step ends the chain, and the way is then skipped without reopening
            // anything.
            if (converted.empty()) {
                break;
            }
        }
        if (converted.empty()) {
            continue;
        }
        Displace();
        if (!LoadText(converted, road).is_null()) {
            CompareDocument(road);
        }
    }
}

void RoundTripRoads::Locate()
{
    const std::string road = "locate in a longer text";
    const std::string text = TextForm(road);
    if (text.empty()) {
        return;
    }
    // The message is wrapped in lines that are not part of it, so locate has to find its body
    // inside a longer text.
    const Json located = CallJson("locateFormattedMessage",
                                  {{"message", "FORWARDED FOR ACTION\n\n" + text + "\nEND OF NOTE\n"}});
    const std::string body = located.value("body", "");
    if (body.empty()) {
        Fail(road, "no message found: " + located.dump());
        return;
    }
    Displace();
    if (!LoadText(body, road).is_null()) {
        CompareDocument(road);
    }
}

void RoundTripRoads::TemplateSave()
{
    // The message is saved as a user template; the template is then looked up by the message's
    // type and baseline.
    const Answer saved = Call("saveAsUserTemplate", {{"customFile", ""}});
    if (saved.status != 200) {
        Fail("template save", "refused: " + saved.body);
        return;
    }
    std::string basic;
    for (const Json& t : CallJson("getUserTemplates", Json::object())) {
        // When several user templates match, the last one listed is used.
        if (t.value("identifier", "") == message_->type && t.value("baseline", "") == message_->baseline) {
            basic = t.value("basicTemplate", "");
        }
    }
    Displace();
    // The new message comes from the user template alone, so CompareDocument checks the template
    // kept every value.
    const Json created = CallJson(
        "createMessage",
        {{"basicTemplate", basic}, {"baseline", message_->baseline}, {"identifier", message_->type}});
    if (created.is_null()) {
        Fail("template save", "no message from the template " + basic);
        return;
    }
    CompareDocument("template save and new message from it");
}

void RoundTripRoads::SetUpExchange()
{
    // The setup is sent once per object; a second call would send the same systems again.
    if (exchangeSet_) {
        return;
    }
    // One system, Peer, with a single export "out" whose command copies the exported body ($InBdy)
    // out.
    Json setup = {{"systems",
                   {{{"name", "Peer"},
                     {"export",
                      {{{"name", "out"},
                        {"parameters", {{{"key", "COMMAND_LINE"}, {"value", "'$MdeDir/out.sh' $InBdy"}}}}}}},
                     {"import", Json::array()}}}}};
    // Three import operations on the same system, each running the script of its name with the
    // file to fill ($OutBdy).
    for (const char* in : {"in", "in-other", "in-nul"}) {
        setup["systems"][0]["import"].push_back(
            {{"name", in},
             {"parameters",
              {{{"key", "COMMAND_LINE"}, {"value", "'$MdeDir/" + std::string(in) + ".sh' $OutBdy"}}}}});
    }
    CallJson("setMDESetup", setup);
    exchangeSet_ = true;
}

Answer RoundTripRoads::Import(const std::string& operation)
{
    Json arguments = {{"system", "Peer"}, {"operation", operation}, {"bestMatch", true}};
    if (message_->binary) {
        arguments.update(VmfTemplate());
    }
    return Call("executeMDEImport", arguments);
}

void RoundTripRoads::ImportAndCompare(const std::string& road, const std::string& operation,
                                      const Values& expected)
{
    Displace();
    const Answer taken = Import(operation);
    if (!Opened(road, taken)) {
        return;
    }
    // The import can answer 200 and still report the program's failure as mdeError in the body.
    if (taken.body.find("\"mdeError\"") != std::string::npos) {
        Fail(road, "import: " + taken.body);
        return;
    }
    Compare(road, expected, Named());
}

void RoundTripRoads::Exchange()
{
    SetUpExchange();
    // The export writes the open document through out.sh into "sent", which the "in" import then
    // copies back.
    const Json sent = CallJson("executeMDEExport", {{"system", "Peer"}, {"operation", "out"}});
    if (sent.is_null() || sent.contains("mdeError")) {
        Fail("exchange out and in", "export: " + sent.dump());
        return;
    }
    // Compared with opened_, since the export carried the document as it was opened and typed
    // into.
    ImportAndCompare("exchange out and in", "in", opened_);
    if (message_->binary) {
        return; // a VMF message travels as its binary packet
    }
    // What the program wrote is refused as a file of those bytes is, naming the NUL's line, and
    // the open document stays.
    const std::string road = "exchange in with a NUL after the first line";
    // The values before the refused import, so that afterwards the document can be shown to be
    // unchanged.
    const Values before = Named();
    const Answer refused = Import("in-nul");
    // Only a 472 answer is parsed; any other status leaves an empty object, so the check below
    // fails with the status and body.
    const Json error = refused.status == 472 ? Json::parse(refused.body) : Json::object();
    if (error.value("errorCode", 0) != 50008 ||
        error.value("cause", "").find("line 2: a NUL") == std::string::npos) {
        Fail(road,
             "not refused with 50008 naming line 2: " + std::to_string(refused.status) + " " + refused.body);
        return;
    }
    // A refusal that left the document changed fails as well.
    Compare(road + ", refused", before, Named());
}

void RoundTripRoads::Reparse()
{
    const Answer answer = Call("reparseMessage", Json::object());
    if (answer.status != 200) {
        Fail("reparse", "refused: " + answer.body);
        return;
    }
    CompareDocument("reparse");
}

void RoundTripRoads::ReplaceAll()
{
    // A run of capitals and digits out of some value the search reaches, replaced by a text no
    // value holds, then back: runs drawn from the seed, then those of every value in turn, until
    // the search counts one.
    const auto runAt = [](const std::string& v, std::size_t at) {
        // A run starts at at and takes at most five capitals or digits; fewer than two gives "":
        // "AB12CD9" gives "AB12C" from 0 and "D9" from 5.
        std::size_t end = at;
        while (end < v.size() && end - at < 5 &&
               ((v[end] >= 'A' && v[end] <= 'Z') || (v[end] >= '0' && v[end] <= '9'))) {
            ++end;
        }
        return end - at >= 2 ? v.substr(at, end - at) : std::string();
    };
    std::vector<std::string> runs;
    // Seeded by the message's seed, so the same message tries the same runs every time.
    std::mt19937_64 random(message_->seed);
    for (int attempt = 0; attempt < 20; ++attempt) {
        const std::string& v = opened_[random() % opened_.size()].value;
        runs.push_back(runAt(v, random() % v.size()));
    }
    // After the random tries come the runs at every position of every value, in order, so a run is
    // found whenever any value holds one the search can count.
    for (const Value& v : opened_) {
        for (std::size_t at = 0; at < v.value.size(); ++at) {
            runs.push_back(runAt(v.value, at));
        }
    }
    std::string word;
    for (const std::string& run : runs) {
        if (!run.empty() &&
            CallJson("replaceAll", {{"replaceWhat", run}, {"matchCase", true}}).value("count", 0) > 0) {
            word = run;
            break;
        }
    }
    if (word.empty()) {
        Fail("replace-all", "the search counts no run of two capitals or digits of any value");
        return;
    }
    const std::string road = "replace-all " + word + " and back";
    // Replaced in and then replaced back, so the document ends as it was only if both replacements
    // reached exactly the same places.
    const std::string stand = "~R~";
    const auto replace = [&](const std::string& what, const std::string& with) {
        const Answer answer =
            Call("replaceAll",
                 {{"replaceWhat", what}, {"replaceWith", with}, {"replace", true}, {"matchCase", true}});
        if (answer.status != 200) {
            Fail(road, "refused: " + answer.body);
            return false;
        }
        // The fields it changed: at least the one the word came from.
        if (Json::parse(answer.body).value("message", Json::array()).empty()) {
            Fail(road, "replacing " + ShownValue(what) + " changed no field: " + answer.body);
            return false;
        }
        return true;
    };
    if (replace(word, stand) && replace(stand, word)) {
        CompareDocument(road);
    }
}

void RoundTripRoads::UndoRedo()
{
    // The edits are followed in the XML view: a whole-tree read would end the undo history.
    const auto view = [&] { return CallJson("getMessageAsText", {{"format", "xml"}}).value("message", ""); };
    // Counts as a road; on a difference it shows both texts from the start of the line of the
    // first differing character to 60 characters past it, e.g. a difference at 130 on a line
    // starting at 120 shows 70 characters of each.
    const auto compareView = [&](const std::string& road, const std::string& expected) {
        ++roads_;
        const std::string got = view();
        if (got == expected) {
            return;
        }
        std::size_t at = 0;
        while (at < expected.size() && at < got.size() && expected[at] == got[at]) {
            ++at;
        }
        const std::size_t line =
            expected.rfind('\n', at) == std::string::npos ? 0 : expected.rfind('\n', at) + 1;
        Record(road, "the XML view differs from " + ShownValue(expected.substr(line, at - line + 60)) + ": " +
                         ShownValue(got.substr(line, at - line + 60)));
    };
    // seed + 1 so the edits do not follow the same random stream as ReplaceAll's runs.
    std::mt19937_64 random(message_->seed + 1);
    std::vector<Json> fields;
    // The leaf paths are read before the first edit, because a whole-tree read would end the undo
    // history.
    LeafFields(CallJson("getMessageTree", {{"recurse", true}})["message"], Json::array(), fields);
    if (fields.empty()) {
        Fail("undo and redo", "no field to edit");
        return;
    }
    const std::string before = view();
    // Between 2 and 6 edits; a field can be chosen more than once, and each edit writes a
    // different text.
    const int edits = 2 + static_cast<int>(random() % 5);
    int done = 0;
    std::string refused;
    for (int e = 0; e < edits; ++e) {
        const Json& path = fields[random() % fields.size()];
        const Answer changed =
            Call("changeFieldValue", {{"path", path}, {"newValue", "EDIT " + std::to_string(e)}});
        // Only edits that took are undone and redone.
        done += changed.status == 200 ? 1 : 0;
        if (changed.status != 200) {
            refused = changed.body;
        }
    }
    const std::string edited = view();
    const std::string count = std::to_string(done) + " edits";
    // Undo and redo of edits that did not take would compare the document with itself.
    if (done == 0) {
        Fail("undo and redo", "every edit was refused: " + refused);
        return;
    }
    if (edited == before) {
        Fail("undo and redo of " + count, "the edits changed nothing in the XML view");
        return;
    }
    // Every successful edit is undone, and the view must be back to its text before the edits.
    for (int e = 0; e < done; ++e) {
        CallJson("undo", Json::object());
    }
    compareView("undo of " + count, before);
    // Redoing all of them must give back the edited view exactly.
    for (int e = 0; e < done; ++e) {
        CallJson("redo", Json::object());
    }
    compareView("redo of " + count, edited);
    // Undoing again checks that redo left a history undo can still walk back.
    for (int e = 0; e < done; ++e) {
        CallJson("undo", Json::object());
    }
    compareView("undo again after redo of " + count, before);
    // Only after every undo has run is the whole document compared, since that read ends the
    // history.
    CompareDocument("undo and redo of " + count);
}

void RoundTripRoads::CopyPaste()
{
    // Each set, top-level or in a segment, copied and read back as an element of its own: the
    // same values. Sets are counted as Named() counts them.
    std::vector<std::pair<Json, Json>> sets; // path, node
    // Sets are collected in document order; the walk goes into any node with children except
    // fields, so sets inside segments or other sets are found too.
    const std::function<void(const Json&, Json)> walk = [&](const Json& nodes, Json path) {
        for (const Json& node : nodes) {
            if (!node.contains("id")) {
                continue;
            }
            Json here = path;
            here.push_back(node["id"]);
            if (node.value("t", "") == "SET" && node.contains("setId")) {
                sets.emplace_back(here, node);
            }
            if (node.value("t", "") != "FLD" && node.contains("children")) {
                walk(node["children"], here);
            }
        }
    };
    walk(CallJson("getMessageTree", {{"recurse", true}})["message"], Json::array());
    if (sets.empty()) {
        Fail("copy and paste", "no set to copy");
        return;
    }
    std::map<std::string, int> seen;
    for (const auto& [path, node] : sets) {
        const std::string key = node["setId"];
        // Sets of one key are numbered from 1 in document order, the way Named() numbers them,
        // e.g. the third ABC set is "ABC#3".
        const std::string place = key + "#" + std::to_string(++seen[key]);
        Values expected;
        for (const Value& v : opened_) {
            // The space after the place keeps "ABC#1" from taking the values of "ABC#10"; rfind at
            // 0 is a starts-with test.
            if (v.place.rfind(place + " ", 0) == 0) {
                expected.push_back(v);
            }
        }
        const Json copied = CallJson("copyElement", {{"path", path}});
        const std::string text = copied.value("value", "");
        if (text.empty()) {
            Fail("copy " + place + " and paste it", "the copy answered no text: " + copied.dump());
            continue;
        }
        // The copied text is read back on its own, without inserting it in the message.
        const Json pasted = CallJson("loadContents", {{"pn", node["pn"]}, {"content", text}});
        Values got;
        for (const Value& v : TreeFieldValues(pasted.value("message", Json::array()))) {
            // Each pasted place keeps what follows its first space, and its set part is replaced
            // by this set's place, e.g. "ABC#1 field 2" becomes "ABC#3 field 2" for the third ABC
            // set.
            got.push_back({place + v.place.substr(v.place.find(' ')), v.value});
        }
        Compare("copy " + place + " and paste it", expected, got);
    }
}

void RoundTripRoads::AsOthersWriteIt()
{
    // The message as other programs write it: marks or characters nobody sees before its first
    // set, its own line ends, perhaps UTF-16. The values it was written with come back from a file
    // of the server's, an upload of the same bytes, an import program that writes them (of a text
    // message) and a paste of the text.
    std::string text = message_->lead;
    // The lead goes in front and every line feed becomes the message's own line end.
    for (const char c : message_->text) {
        text += c == '\n' ? message_->lineEnd : std::string(1, c);
    }
    // With leadUtf16 the whole text, lead included, is written as UTF-16 with its mark.
    const std::string bytes = message_->leadUtf16 ? Utf16(text) : text;
    const std::string lineEnds = message_->lineEnd == "\r"     ? "lone carriage returns"
                                 : message_->lineEnd == "\r\n" ? "CR LF"
                                                               : "line feeds";
    const auto described = [&](bool utf16) {
        return (message_->lead.empty() ? std::string(utf16 ? "UTF-16 of the text" : "the text")
                                       : LeadName(message_->lead, utf16) + " before the first set") +
               ", lines ending in " + lineEnds;
    };
    // A binary message's opens all get the VMF template arguments.
    const Json vmf = message_->binary ? VmfTemplate() : Json::object();

    // Binary mode keeps the line ends as written, and trunc drops the previous message's bytes;
    // the same bytes go to "other" for the in-other import.
    std::ofstream(Files() / "written.txt", std::ios::binary | std::ios::trunc) << bytes;
    std::ofstream(installation_.Folder() / "exchange" / "other", std::ios::binary | std::ios::trunc) << bytes;
    Json load = {
        {"path", Files().string()}, {"file", "written.txt"}, {"bestMatch", true}, {"importFile", false}};
    load.update(vmf);
    const std::string file = "open a file of " + described(message_->leadUtf16);
    Displace();
    if (Opened(file, Call("loadMessageFromFile", load))) {
        // Compared with message_->values, the values as written: these bytes were made from the
        // generated text, so the typed values are not in them.
        Compare(file, message_->values, Named());
    }

    const std::string upload = "upload a file of " + described(message_->leadUtf16);
    Displace();
    if (UploadFile("upload", "written.txt", bytes).status != 200) {
        Fail(upload, "the upload was refused");
    } else {
        Json opened = {{"bestMatch", true}, {"importFile", false}};
        opened.update(vmf);
        // The upload is opened with no path or file named.
        if (Opened(upload, Call("loadMessageFromFile", opened))) {
            Compare(upload, message_->values, Named());
        }
    }

    // A VMF message is imported as its binary packet: its text would ask for a template.
    if (!message_->binary) {
        SetUpExchange();
        ImportAndCompare("import of " + described(message_->leadUtf16), "in-other", message_->values);
    }

    // A paste is text: the characters the file's bytes are.
    const std::string paste = "paste " + described(false);
    Displace();
    if (!LoadText(text, paste).is_null()) {
        Compare(paste, message_->values, Named());
    }
}

namespace {

// Stands in an argument's JSON text for the character a probe puts there.
constexpr std::string_view kMarker = "QQCHARACTERQQ";

// The value with the marker at the probe's place: its start, its middle (between two characters)
// or its end.
std::string Marked(const std::string& value, int position)
{
    // Position 0 is the start, 2 the end, anything else the middle.
    if (position == 0) {
        return std::string(kMarker) + value;
    }
    if (position == 2) {
        return value + std::string(kMarker);
    }
    std::size_t middle = value.size() / 2;
    // The middle steps back over UTF-8 continuation bytes (10xxxxxx) so the marker never splits a
    // character: "ABCD" gives "AB" + marker + "CD".
    while (middle > 0 && (static_cast<unsigned char>(value[middle]) & 0xC0U) == 0x80U) {
        --middle;
    }
    return value.substr(0, middle) + std::string(kMarker) + value.substr(middle);
}

std::size_t Occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    // The search goes on from the next character, so overlapping occurrences count: "AA" stands
    // twice in "AAA".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The first run of two to five capitals or digits in the value that the text holds nowhere else
// (so a replacement of it changes this value alone), "" when it has none.
std::string CapitalRun(const std::string& value, const std::string& text)
{
    for (std::size_t at = 0; at < value.size(); ++at) {
        std::size_t end = at;
        while (end < value.size() && end - at < 5 &&
               ((value[end] >= 'A' && value[end] <= 'Z') || (value[end] >= '0' && value[end] <= '9'))) {
            ++end;
        }
        std::string run = value.substr(at, end - at);
        // The run stands in the text only where it stands in the value; for a value that stands
        // once in the text, a replacement of the run changes that value alone.
        if (run.size() >= 2 && Occurrences(text, run) == Occurrences(value, run)) {
            return run;
        }
    }
    return "";
}

// A number of the name that every compiler and standard library compute alike (FNV-1a).
std::uint64_t NameNumber(const std::string& name)
{
    // The 64-bit FNV-1a offset basis and prime; the unsigned multiplication wraps modulo 2^64, the
    // same on every platform.
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : name) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    return hash;
}

} // namespace

void RoundTripRoads::Characters()
{
    const std::string text = TextForm("characters");
    if (text.empty()) {
        return;
    }
    const std::vector<std::string> roads = {"value edit",          "value set",   "insert",
                                            "loaded contents",     "replacement", "source edit",
                                            "whole text replaced", "paste",       "message from a template"};
    // One list of probes for all roads, split into groups below.
    const std::vector<CharacterProbe> probes = CharacterProbes(message_->seed, roads.size());
    std::size_t road = 0;
    for (std::size_t i = 0; i < probes.size(); ++i) {
        // Each road's probes begin with the one of a class every reader refuses.
        if (i > 0 && !probes[i].held && probes[i].characterClass != "lone surrogate escape") {
            ++road;
        }
        Probe(roads[road], probes[i], text);
    }
}

void RoundTripRoads::Probe(const std::string& road, const CharacterProbe& probe, const std::string& text)
{
    static const char* const kPlaces[] = {"at the start", "in the middle", "at the end"};
    const std::string name = road + ", " + probe.characterClass + " " + Json(probe.json).dump() + " " +
                             kPlaces[probe.position] + " of a value";
    // Each probe starts from a freshly opened text, so what one probe did cannot affect the next.
    if (LoadText(text, name).is_null()) {
        return;
    }
    const Json tree = CallJson("getMessageTree", {{"recurse", true}});
    // The fields a value can be put into on every road: directly in a set at the top of the message
    // (not its identification), their value once in the text, with a run of capitals to replace.
    struct Target
    {
        Json set;
        Json setPath;
        Json fieldPath;
        std::string value;
    };
    std::vector<Target> targets;
    for (const Json& set : tree["message"]) {
        // A set with no setId counts as MSGID and is skipped with it.
        if (set.value("t", "") != "SET" || set.value("setId", "MSGID") == "MSGID" || !set.contains("id")) {
            continue;
        }
        for (const Json& field : set.value("children", Json::array())) {
            if (field.value("t", "") != "FLD" || field.contains("children") || !field.contains("id") ||
                !field.contains("v") || !field["v"].is_string()) {
                continue;
            }
            const std::string value = field["v"];
            // The value must be a single occurrence in the text and hold a capital run found
            // nowhere else in the text, so every road can place the marker at exactly this value.
            if (value != "-" && value.size() >= 2 && Occurrences(text, value) == 1 &&
                !CapitalRun(value, text).empty()) {
                targets.push_back(
                    {set, Json::array({set["id"]}), Json::array({set["id"], field["id"]}), value});
            }
        }
    }
    if (targets.empty()) {
        Fail(name, "no value of the message stands once in its text with capitals to replace");
        return;
    }
    // The name's number is the same on every platform, so a given probe picks the same target each
    // run.
    std::mt19937_64 random(message_->seed + NameNumber(name));
    const Target& target = targets[random() % targets.size()];
    const std::string marked = Marked(target.value, probe.position);
    std::string textMarked = text;
    // The value stands once in the text, so this replaces the only occurrence.
    textMarked.replace(text.find(target.value), target.value.size(), marked);

    Json arguments;
    std::string function;
    bool removeOriginal = false;
    if (road == "value edit") {
        function = "changeFieldValue";
        arguments = {{"path", target.fieldPath}, {"newValue", marked}};
    } else if (road == "value set") {
        // The first field of the first set of that kind: a run of capitals fits whichever it is.
        function = "setFieldValue";
        // fieldPn 1 may be another field than the target's, so the marked run is used instead of
        // the marked value: the run fits whichever field it lands in.
        arguments = {{"setPn", target.set["pn"]},
                     {"fieldPn", 1},
                     {"value", Marked(CapitalRun(target.value, text), probe.position)}};
    } else if (road == "insert") {
        // The set again with the value changed, after it; then the set as it was goes.
        Json copy = target.set;
        // The copy's target field gets the marked value; the original set is deleted only after
        // the insert succeeds.
        for (Json& field : copy["children"]) {
            if (field.value("id", Json()) == target.fieldPath.back()) {
                field["v"] = marked;
            }
        }
        function = "insertElements";
        arguments = {{"path", target.setPath}, {"insertionPoint", "asSuccessor"}, {"message", {copy}}};
        removeOriginal = true;
    } else if (road == "loaded contents") {
        const std::string copied = CallJson("copyElement", {{"path", target.setPath}}).value("value", "");
        // The copied set text must hold the value exactly once, so the marker lands in the target
        // field alone.
        if (Occurrences(copied, target.value) != 1) {
            Fail(name, "the copy of the set holds the value " + ShownValue(target.value) +
                           " not once: " + ShownValue(copied));
            return;
        }
        std::string content = copied;
        content.replace(copied.find(target.value), target.value.size(), marked);
        function = "loadContents";
        arguments = {{"pn", target.set["pn"]}, {"content", content}, {"insertInMessage", true}};
        removeOriginal = true;
    } else if (road == "replacement") {
        const std::string run = CapitalRun(target.value, text);
        function = "replaceAll";
        arguments = {{"replaceWhat", run},
                     {"replaceWith", Marked(run, probe.position)},
                     {"replace", true},
                     {"matchCase", true}};
    } else if (road == "source edit") {
        function = "changeFieldValue";
        // The path SOURCE addresses the whole message text, not a field.
        arguments = {{"path", {"SOURCE"}}, {"newValue", textMarked}};
    } else if (road == "whole text replaced") {
        function = "setMTFMessage";
        arguments = {{"message", textMarked}};
    } else if (road == "paste") {
        function = "loadMessage";
        arguments = {{"message", textMarked}, {"bestMatch", true}};
    } else {
        function = "createMessage";
        arguments = {{"basicTemplate", message_->type},
                     {"baseline", message_->baseline},
                     {"identifier", message_->type},
                     {"message", textMarked}};
    }
    // The marker is replaced in the dumped text by the probe's JSON spelling, so the request
    // carries that escape exactly as the probe wrote it; only the first marker is replaced, and
    // each argument set holds one.
    std::string argumentText = arguments.dump();
    argumentText.replace(argumentText.find(kMarker), kMarker.size(), probe.json);

    const Values before = Named();
    const Answer answer = CallText(function, argumentText);
    // 472 is the refusal: a refused held character fails, while a refused other character must
    // leave the document as it was.
    if (answer.status == 472) {
        if (probe.held) {
            Fail(name, "refused a character a message text holds: " + answer.body);
            return;
        }
        Compare(name + ", refused", before, Named());
        return;
    }
    if (answer.status != 200) {
        Fail(name, "answered " + std::to_string(answer.status) + ": " + answer.body);
        return;
    }
    // Success with a character that is not held fails just as a refusal of a held one does.
    if (!probe.held) {
        Fail(name, "took a character no reader opens: " + answer.body.substr(0, 200));
        return;
    }
    // The insert and loaded-contents roads added a changed copy; the original set goes now so that
    // the document holds one copy of it.
    if (removeOriginal) {
        const Answer removed = Call("deleteElement", {{"path", target.setPath}});
        if (removed.status != 200) {
            Fail(name, "the set as it was could not be taken out: " + removed.body);
            return;
        }
    }
    const Values taken = Named();
    // Success must put the character's UTF-8 bytes into some value; an answer that dropped it
    // fails.
    const bool holds = std::any_of(taken.begin(), taken.end(), [&](const Value& v) {
        return v.value.find(probe.utf8) != std::string::npos;
    });
    if (!holds) {
        Fail(name, "the character is in no value after the call: " + answer.body.substr(0, 200));
        return;
    }
    // Saved as ad3 and reopened after Displace: the values must come back as they were taken,
    // character included.
    const Answer saved = Call("writeMessageToFile", {{"path", Files().string()}, {"file", "characters.ad3"}});
    if (saved.status != 200) {
        Fail(name, "what the road took is not saved: " + saved.body);
        return;
    }
    Displace();
    const Answer reopened = Call(
        "loadMessageFromFile",
        {{"path", Files().string()}, {"file", "characters.ad3"}, {"bestMatch", true}, {"importFile", false}});
    if (Opened(name + ", saved and reopened", reopened)) {
        Compare(name + ", saved and reopened", taken, Named());
    }
}

} // namespace E2e
