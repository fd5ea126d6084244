#include "tests/e2e/RoundTripRoads.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>

namespace E2e {

namespace fs = std::filesystem;

namespace {

void CollectNamed(const Json& nodes, const std::string& set, std::map<std::string, int>& seen,
                  std::vector<std::pair<std::string, std::string>>& out)
{
    if (!nodes.is_array()) {
        return;
    }
    for (const Json& node : nodes) {
        const std::string kind = node.value("t", "");
        std::string here = set;
        if (kind == "SET" && node.contains("setId") && node.contains("id")) {
            const std::string key = node["setId"];
            here = key + "#" + std::to_string(++seen[key]);
        }
        // "-" is the no-data marker: an empty field, whichever form it came through.
        if (kind == "FLD" && node.contains("v") && node["v"].is_string() && node["v"] != "-") {
            std::string place = here + " field " + std::to_string(node.value("an", 0));
            if (node.contains("can")) {
                place += "." + std::to_string(node.value("can", 0));
            }
            out.emplace_back(place, node["v"]);
        }
        if (node.contains("children")) {
            CollectNamed(node["children"], here, seen, out);
        }
    }
}

// The value as a message shows it on one line.
std::string Shown(const std::string& value)
{
    return Json(value).dump();
}

// A field path of the recursive tree: the field numbered `field` directly in the occurrence-th
// set of that key (document order, from 0).
Json FieldPath(const Json& nodes, const std::string& set, int occurrence, int field, int& seen)
{
    for (const Json& node : nodes) {
        if (!node.contains("id")) {
            continue;
        }
        if (node.value("t", "") == "SET" && node.value("setId", "") == set && seen++ == occurrence) {
            for (const Json& child : node.value("children", Json::array())) {
                if (child.value("t", "") == "FLD" && child.value("an", 0) == field && child.contains("id")) {
                    return Json::array({node["id"], child["id"]});
                }
            }
            return Json::array();
        }
        if (node.contains("children")) {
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
    for (const Json& node : nodes) {
        if (!node.contains("id")) {
            continue;
        }
        Json here = path;
        here.push_back(node["id"]);
        if (node.value("t", "") == "FLD" && node.contains("v") && !node.contains("children")) {
            out.push_back(here);
        }
        if (node.contains("children")) {
            LeafFields(node["children"], here, out);
        }
    }
}

} // namespace

void RoundTripRoads::Configure()
{
    // The exchange programs: one hands the message out into a file, the other hands it back.
    const fs::path scripts = installation_.Folder() / "exchange";
    fs::create_directories(scripts);
    const auto script = [&](const std::string& name, const std::string& body) {
        std::ofstream(scripts / name) << "#!/bin/sh\nD=$(dirname \"$0\")\n" << body;
        fs::permissions(scripts / name, fs::perms::owner_all);
    };
    script("out.sh", "cp \"$1\" \"$D/sent\"\n");
    script("in.sh", "cp \"$D/sent\" \"$1\"\n");
    installation_.SetConfig(ConfigKeys::MDEHome, scripts.string());
}

const MessageGenerator& RoundTripRoads::Generator()
{
    static const MessageGenerator generator(std::string(TEAL_SOURCE_DIR) + "/formsengine/data");
    return generator;
}

RoundTripRoads::Values RoundTripRoads::Named()
{
    std::vector<std::pair<std::string, std::string>> found;
    std::map<std::string, int> seen;
    CollectNamed(CallJson("getMessageTree", {{"recurse", true}})["message"], "", seen, found);
    Values values;
    for (auto& [place, value] : found) {
        values.push_back({place, value});
    }
    return values;
}

fs::path RoundTripRoads::Files()
{
    return installation_.Files();
}

void RoundTripRoads::Record(const std::string& road, const std::string& what)
{
    failures_.push_back("road \"" + road + "\", seed " + std::to_string(message_->seed) + ", " +
                        message_->type + " (" + message_->baseline + "): " + what);
}

void RoundTripRoads::Compare(const std::string& road, const Values& expected, const Values& got)
{
    ++roads_;
    if (got == expected) {
        return;
    }
    // The values that are gone or changed, and what stands in their places now, a few of each.
    const auto without = [](const Values& from, const Values& other) {
        Values left;
        std::vector<bool> used(other.size(), false);
        for (const Value& v : from) {
            bool found = false;
            for (std::size_t i = 0; i < other.size() && !found; ++i) {
                if (!used[i] && other[i] == v) {
                    used[i] = found = true;
                }
            }
            if (!found) {
                left.push_back(v);
            }
        }
        return left;
    };
    const auto list = [](const Values& values) {
        std::string text;
        for (std::size_t i = 0; i < values.size() && i < 3; ++i) {
            text += (i ? ", " : "") + values[i].place + " " + Shown(values[i].value);
        }
        return text + (values.size() > 3 ? ", ..." : "");
    };
    const Values gone = without(expected, got);
    const Values came = without(got, expected);
    std::string what = gone.empty() ? "the values are in another order" : "lost " + list(gone);
    if (!came.empty()) {
        what += "; came back instead: " + list(came);
    }
    Record(road, what + " (" + std::to_string(expected.size()) + " values before, " +
                     std::to_string(got.size()) + " after)");
}

Json RoundTripRoads::LoadText(const std::string& text, const std::string& name)
{
    Json arguments = {{"message", text}, {"bestMatch", true}};
    if (message_->binary) {
        arguments.update(VmfTemplate());
    }
    const Answer answer = Call("loadMessage", arguments);
    if (answer.status != 200) {
        Record(name, "the open was refused: " + answer.body);
        return Json();
    }
    return Json::parse(answer.body);
}

bool RoundTripRoads::OpenGenerated()
{
    const Json opened = LoadText(message_->text, "open");
    if (opened.is_null() || opened.contains("unableToParseMessage") || opened.contains("selectTemplate")) {
        Record("open", "the message does not open: " + opened.dump() + "\n" + message_->text);
        return false;
    }
    // The generated values are the document's (a composite field may show as its parts).
    std::string shown;
    const Values values = Named();
    for (const Value& v : values) {
        if (!v.value.empty() && v.value != "-") {
            shown += v.value;
        }
    }
    std::string joined;
    for (const std::string& v : message_->values) {
        joined += v;
    }
    if (shown != joined) {
        Json got = Json::array();
        for (const Value& v : values) {
            got.push_back(v.value);
        }
        Record("open", "the opened values differ from the written ones:\nwritten " +
                           Json(message_->values).dump() + "\nopened  " + got.dump() + "\n" + message_->text);
        return false;
    }
    const Json errors = CallJson("validateMessage", Json::object());
    if (errors.contains("errors") ? !errors["errors"].empty() : (errors.is_array() && !errors.empty())) {
        Record("open", "the generated message is not valid: " + errors.dump() + "\n" + message_->text);
        return false;
    }
    const Json tree = CallJson("getMessageTree", {{"recurse", true}});
    for (const GeneratedMessage::Typed& t : message_->typed) {
        int seen = 0;
        const Json path = FieldPath(tree["message"], t.set, t.occurrence, t.field, seen);
        if (path.empty()) {
            Record("open", "no field " + t.set + " field " + std::to_string(t.field) + " to type into");
            return false;
        }
        CallJson("changeFieldValue", {{"path", path}, {"newValue", t.value}});
    }
    return true;
}

std::vector<std::string> RoundTripRoads::Travel(const GeneratedMessage& message)
{
    message_ = &message;
    failures_.clear();
    roads_ = 0;
    if (!OpenGenerated()) {
        return failures_;
    }
    opened_ = Named();

    std::vector<std::pair<std::string, Json>> saves = {
        {"m.tlx", Json::object()}, {"m.ad3", Json::object()}, {"m.xml", Json::object()}};
    if (message.binary) {
        saves.emplace_back("m.vmf", Json::object());
        saves.emplace_back("headerless.vmf", Json{{"binaryWithHeader", false}});
    } else {
        saves.emplace_back("m.txt", Json::object());
        saves.emplace_back("custom.xml", Json{{"format", "custommodexml"}});
    }
    for (const auto& [file, more] : saves) {
        SaveAndReopen(file, more);
    }
    const std::vector<void (RoundTripRoads::*)()> roads = {
        &RoundTripRoads::DownloadAndUpload, &RoundTripRoads::MessageKey,
        &RoundTripRoads::ConvertBothWays,   &RoundTripRoads::Locate,
        &RoundTripRoads::TemplateSave,      &RoundTripRoads::Exchange,
        &RoundTripRoads::Reparse,           &RoundTripRoads::ReplaceAll,
        &RoundTripRoads::UndoRedo,          &RoundTripRoads::CopyPaste};
    for (const auto road : roads) {
        // Each road starts from the message as it was opened and typed into.
        if (Named() != opened_ && !OpenGenerated()) {
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        (this->*road)();
        if (std::getenv("TEAL_ROUNDTRIP_TIMES")) {
            std::cerr << "road " << roads_ << ": "
                      << std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count()
                      << " ms\n";
        }
    }
    return failures_;
}

void RoundTripRoads::SaveAndReopen(const std::string& file, const Json& more)
{
    const std::string road = "save " + file + (more.empty() ? "" : " " + more.dump()) + " and reopen";
    Json arguments = {{"path", Files().string()}, {"file", file}};
    arguments.update(more);
    const Answer written = Call("writeMessageToFile", arguments);
    if (written.status != 200) {
        ++roads_;
        Record(road, "the save was refused: " + written.body);
        return;
    }
    Json load = {{"path", Files().string()}, {"file", file}, {"bestMatch", true}, {"importFile", false}};
    if (message_->binary && (file == "headerless.vmf" || file == "custom.xml")) {
        load.update(VmfTemplate());
    }
    const Answer back = Call("loadMessageFromFile", load);
    if (back.status != 200 || back.body.find("\"selectTemplate\"") != std::string::npos) {
        ++roads_;
        Record(road, "the reopen failed: " + back.body);
        return;
    }
    CompareDocument(road);
}

void RoundTripRoads::DownloadAndUpload()
{
    const std::string downloaded = Download();
    const Json opened = OpenUpload(message_->binary ? "d.vmf" : "d.tlx", downloaded,
                                   message_->binary ? VmfTemplate() : Json::object());
    if (opened.contains("selectTemplate") || opened.contains("unableToParseMessage")) {
        ++roads_;
        Record("download and upload", "the upload does not open: " + opened.dump());
        return;
    }
    CompareDocument("download and upload");
}

void RoundTripRoads::MessageKey()
{
    const Answer key = Call("getMessageKey", Json::object());
    if (key.status != 200) {
        ++roads_;
        Record("message key", "no key: " + key.body);
        return;
    }
    const std::string own = session_;
    if (otherSession_.empty()) {
        otherSession_ = NewSession();
    }
    session_ = otherSession_;
    const Json stored = CallJson("getMessageByKey", {{"key", Json::parse(key.body)["key"]}});
    if (!LoadText(stored.value("content", ""), "message key").is_null()) {
        CompareDocument("message key in another session");
    }
    session_ = own;
}

void RoundTripRoads::ConvertBothWays()
{
    const Json type = {
        {"basicTemplate", message_->type}, {"baseline", message_->baseline}, {"identifier", message_->type}};
    const std::string text = CallJson("getMessageAsText", {{"format", "text"}})["message"];
    const auto convert = [&](const std::string& road, const std::string& format,
                             const std::string& from) -> std::string {
        const Answer answer = Call("convert", {{"format", format}, {"message", from}, {"template", type}});
        if (answer.status != 200) {
            ++roads_;
            Record(road, "convert to " + format + " refused: " + answer.body);
            return "";
        }
        return Json::parse(answer.body).value("message", "");
    };
    std::vector<std::pair<std::string, std::vector<std::string>>> ways = {
        {"convert to source", {"source"}}, {"convert to xml and back", {"xml", "source"}}};
    if (message_->binary) {
        ways.push_back({"convert to binary and back", {"binary", "source"}});
    }
    for (const auto& [road, formats] : ways) {
        std::string converted = text;
        for (const std::string& format : formats) {
            converted = convert(road, format, converted);
            if (converted.empty()) {
                break;
            }
        }
        if (!converted.empty() && !LoadText(converted, road).is_null()) {
            CompareDocument(road);
        }
    }
}

void RoundTripRoads::Locate()
{
    const std::string text = CallJson("getMessageAsText", {{"format", "text"}})["message"];
    const Json located = CallJson("locateFormattedMessage",
                                  {{"message", "FORWARDED FOR ACTION\n\n" + text + "\nEND OF NOTE\n"}});
    const std::string body = located.value("body", "");
    if (!LoadText(body, "locate in a longer text").is_null()) {
        CompareDocument("locate in a longer text");
    }
}

void RoundTripRoads::TemplateSave()
{
    const Answer saved = Call("saveAsUserTemplate", {{"customFile", ""}});
    if (saved.status != 200) {
        ++roads_;
        Record("template save", "refused: " + saved.body);
        return;
    }
    std::string basic;
    for (const Json& t : CallJson("getUserTemplates", Json::object())) {
        if (t.value("identifier", "") == message_->type && t.value("baseline", "") == message_->baseline) {
            basic = t.value("basicTemplate", "");
        }
    }
    const Json created = CallJson(
        "createMessage",
        {{"basicTemplate", basic}, {"baseline", message_->baseline}, {"identifier", message_->type}});
    if (created.is_null()) {
        ++roads_;
        Record("template save", "no message from the template " + basic);
        return;
    }
    CompareDocument("template save and new message from it");
}

void RoundTripRoads::Exchange()
{
    const Json setup = {
        {"systems",
         {{{"name", "Peer"},
           {"export",
            {{{"name", "out"},
              {"parameters", {{{"key", "COMMAND_LINE"}, {"value", "'$MdeDir/out.sh' $InBdy"}}}}}}},
           {"import",
            {{{"name", "in"},
              {"parameters", {{{"key", "COMMAND_LINE"}, {"value", "'$MdeDir/in.sh' $OutBdy"}}}}}}}}}}};
    if (!exchangeSet_) {
        CallJson("setMDESetup", setup);
        exchangeSet_ = true;
    }
    const Json sent = CallJson("executeMDEExport", {{"system", "Peer"}, {"operation", "out"}});
    if (sent.contains("mdeError")) {
        ++roads_;
        Record("exchange out and in", "export: " + sent.dump());
        return;
    }
    OpenSample(message_->binary ? "opgen-valid.txt" : "k05.1-valid.txt");
    Json take = {{"system", "Peer"}, {"operation", "in"}, {"bestMatch", true}};
    if (message_->binary) {
        take.update(VmfTemplate());
    }
    const Json taken = CallJson("executeMDEImport", take);
    if (taken.contains("mdeError") || taken.contains("selectTemplate") ||
        taken.contains("unableToParseMessage")) {
        ++roads_;
        Record("exchange out and in", "import: " + taken.dump());
        return;
    }
    CompareDocument("exchange out and in");
}

void RoundTripRoads::Reparse()
{
    CallJson("reparseMessage", Json::object());
    CompareDocument("reparse");
}

void RoundTripRoads::ReplaceAll()
{
    // A run of capitals out of some value, replaced by a text no value holds, then back.
    std::mt19937_64 random(message_->seed);
    std::string word;
    for (int attempt = 0; attempt < 20 && word.empty(); ++attempt) {
        const std::string& v = opened_[random() % opened_.size()].value;
        const std::size_t at = random() % v.size();
        std::size_t end = at;
        while (end < v.size() && end - at < 5 && v[end] >= 'A' && v[end] <= 'Z') {
            ++end;
        }
        if (end - at >= 2) {
            word = v.substr(at, end - at);
        }
    }
    if (word.empty()) {
        return;
    }
    const std::string road = "replace-all " + word + " and back";
    const std::string stand = "~R~";
    const auto replace = [&](const std::string& what, const std::string& with) {
        const Answer answer =
            Call("replaceAll",
                 {{"replaceWhat", what}, {"replaceWith", with}, {"replace", true}, {"matchCase", true}});
        if (answer.status != 200) {
            Record(road, "refused: " + answer.body);
            return false;
        }
        return true;
    };
    if (replace(word, stand) && replace(stand, word)) {
        CompareDocument(road);
    } else {
        ++roads_;
    }
}

void RoundTripRoads::UndoRedo()
{
    // The edits are followed in the XML view: a whole-tree read would end the undo history.
    const auto view = [&] { return CallJson("getMessageAsText", {{"format", "xml"}}).value("message", ""); };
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
        Record(road, "the XML view differs from " + Shown(expected.substr(line, at - line + 60)) + ": " +
                         Shown(got.substr(line, at - line + 60)));
    };
    std::mt19937_64 random(message_->seed + 1);
    std::vector<Json> fields;
    LeafFields(CallJson("getMessageTree", {{"recurse", true}})["message"], Json::array(), fields);
    if (fields.empty()) {
        return;
    }
    const std::string before = view();
    const int edits = 2 + static_cast<int>(random() % 5);
    int done = 0;
    for (int e = 0; e < edits; ++e) {
        const Json& path = fields[random() % fields.size()];
        const Answer changed =
            Call("changeFieldValue", {{"path", path}, {"newValue", "EDIT " + std::to_string(e)}});
        done += changed.status == 200 ? 1 : 0;
    }
    const std::string edited = view();
    const std::string count = std::to_string(done) + " edits";
    for (int e = 0; e < done; ++e) {
        CallJson("undo", Json::object());
    }
    compareView("undo of " + count, before);
    for (int e = 0; e < done; ++e) {
        CallJson("redo", Json::object());
    }
    compareView("redo of " + count, edited);
    for (int e = 0; e < done; ++e) {
        CallJson("undo", Json::object());
    }
    compareView("undo again after redo of " + count, before);
    CompareDocument("undo and redo of " + count);
}

void RoundTripRoads::CopyPaste()
{
    // Each set, top-level or in a segment, copied and read back as an element of its own: the
    // same values. Sets are counted as Named() counts them.
    std::vector<std::pair<Json, Json>> sets; // path, node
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
    std::map<std::string, int> seen;
    for (const auto& [path, node] : sets) {
        const std::string key = node["setId"];
        const std::string place = key + "#" + std::to_string(++seen[key]);
        Values expected;
        for (const Value& v : opened_) {
            if (v.place.rfind(place + " ", 0) == 0) {
                expected.push_back({v.place.substr(place.size()), v.value});
            }
        }
        const Json copied = CallJson("copyElement", {{"path", path}});
        const std::string text = copied.value("value", "");
        const Json pasted = CallJson("loadContents", {{"pn", node["pn"]}, {"content", text}});
        std::vector<std::pair<std::string, std::string>> found;
        std::map<std::string, int> none;
        CollectNamed(pasted.value("message", Json::array()), "", none, found);
        Values got;
        for (auto& [p, v] : found) {
            const std::size_t blank = p.find(' ');
            got.push_back({p.substr(blank), v});
        }
        Compare("copy " + place + " and paste it", expected, got);
    }
}

} // namespace E2e
