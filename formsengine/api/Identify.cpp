// Public identification and extraction functions.
#include "base/mil47001/Mil47001Packet.h"
#include "formsengine/Engine.h"
#include "formsengine/core/TypeView.h"
#include "formsengine/text/InputKind.h"
#include "formsengine/text/TextParser.h"
#include "formsengine/validate/Validator.h"
#include "formsengine/xml/XmlDoc.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace Forms::Engine {

namespace {

// Uppercases a copy byte by byte; the cast avoids passing negative char values to toupper.
std::string Upper(std::string s)
{
    for (char& c : s) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

bool IsNoData(const std::string& s)
{
    // An empty field, or a single "-", counts as no data and matches any value when filtering.
    return s.empty() || s == "-";
}

// MSGID fields 1-3 of a text, when it has a line beginning with "MSGID/".
bool MsgIdFields(std::string_view text, std::string& f1, std::string& f2, std::string& f3)
{
    // p is the start of the "MSGID" set line, and p + 6 skips "MSGID/". The set then runs to the
    // next "//" or to the end of the text.
    std::size_t p = FindFirstSetLine(text, {"MSGID"});
    if (p == std::string_view::npos) {
        return false;
    }
    std::size_t end = text.find("//", p);
    std::string_view set =
        text.substr(p + 6, end == std::string_view::npos ? std::string_view::npos : end - p - 6);
    std::string fields[3];
    std::size_t pos = 0;
    // Splits on '/' into at most three fields and drops CR and LF, so a field wrapped onto the
    // next line is joined up. For example, "MSGID/ABC/STD/V1//" gives ABC, STD and V1. With fewer
    // fields, the rest stay empty.
    for (int i = 0; i < 3 && pos <= set.size(); ++i) {
        std::size_t slash = set.find('/', pos);
        std::string_view f =
            set.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
        for (char c : f) {
            if (c != '\r' && c != '\n') {
                fields[i] += c;
            }
        }
        if (slash == std::string_view::npos) {
            break;
        }
        pos = slash + 1;
    }
    f1 = fields[0];
    f2 = fields[1];
    f3 = fields[2];
    // Success requires only a nonempty first field.
    return !f1.empty();
}

bool XmlIdentity(std::string_view text, std::string& identifier, std::string& baseline)
{
    // Reads the identifier and baseline attributes of an mtfMessage root element. A missing
    // baseline becomes empty, while a missing identifier makes the call fail.
    XmlDocPtr doc = ParseXmlSafely(text);
    if (!doc) {
        return false;
    }
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!XmlIs(root, "mtfMessage")) {
        return false;
    }
    identifier = XmlAttr(root, "identifier").value_or("");
    baseline = XmlAttr(root, "baseline").value_or("");
    return !identifier.empty();
}

// A line holding only blanks between two line ends of the text.
bool HasEmptyLine(std::string_view text)
{
    // Only lines strictly between two '\n' characters are checked; the text before the first and
    // after the last line end is not. So "A\n \nB" gives true, and " \nA" gives false.
    for (std::size_t nl = text.find('\n'); nl != std::string_view::npos;) {
        const std::size_t next = text.find('\n', nl + 1);
        if (next == std::string_view::npos) {
            return false;
        }
        const std::string_view line = text.substr(nl + 1, next - nl - 1);
        if (std::all_of(line.begin(), line.end(),
                        [](char c) { return c == ' ' || c == '\t' || c == '\r'; })) {
            return true;
        }
        nl = next;
    }
    return false;
}

bool LooksBinary(std::string_view bytes)
{
    // Any control byte other than LF, CR or tab marks the bytes as binary.
    return std::any_of(bytes.begin(), bytes.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u < 0x20 && u != '\n' && u != '\r' && u != '\t';
    });
}

const char* VmfBaseline(int version)
{
    // Maps the header's version to a baseline name. Unmapped versions give null, which makes
    // VmfIdentity reject the packet.
    switch (version) {
    case 6:
        return "VMF_R5";
    case 7:
        return "VMF-6017B";
    case 8:
        return "VMF6017C";
    default:
        return nullptr;
    }
}

// Identity and user data of a VMF packet (first message), when the bytes are one.
bool VmfIdentity(std::string_view bytes, MsgId& id, std::string& userData)
{
    Mil47001::Mil47001Packet packet;
    // Decoding must return 0 and yield at least one message; only message 0 is examined.
    if (packet.Decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 0 ||
        packet.messageCount < 1) {
        return false;
    }
    Mil47001::Mil47001Header header;
    std::vector<unsigned char> data;
    packet.GetMessage(0, header, data);
    const char* baseline = VmfBaseline(header.messageStandardVersion);
    // Requires user message format 2, a known version, and a non-negative designator and message
    // number.
    if (header.userMessageFormat != 2 || !baseline || header.functionalAreaDesignator < 0 ||
        header.messageNumber < 0) {
        return false;
    }
    char name[32];
    // The name is "K", the designator padded to two digits, a dot and the message number; for
    // example, 5 and 12 give "K05.12". It serves as both the identifier and the template.
    std::snprintf(name, sizeof name, "K%02d.%d", header.functionalAreaDesignator, header.messageNumber);
    id = MsgId{name, baseline, name};
    userData.assign(data.begin(), data.end());
    return true;
}

// Builds the candidate types for a text in order of precedence: binary packet, then XML, then a
// text MSGID line. Each route returns its own result, so binary input never falls through to the
// text route, and input that fits none of them gives an empty list.
std::vector<MsgId> Candidates(std::string_view text, SchemaReference& ref, bool binary, std::string* userData)
{
    auto cat = Cat::CurrentCatalogue();
    std::vector<MsgId> ids;
    if (binary || LooksBinary(text)) {
        MsgId id;
        std::string data;
        // The binary route yields at most one id, and only when the catalogue has that type.
        // userData is filled only in that case.
        if (VmfIdentity(text, id, data) && cat->Find(id)) {
            ids.push_back(id);
            if (userData) {
                *userData = std::move(data);
            }
        }
        return ids;
    }
    if (IsXmlText(text)) {
        std::string identifier, baseline;
        if (XmlIdentity(text, identifier, baseline)) {
            // ref is filled from the XML only once its identity has been read.
            ExtractChange4SchemaInfo(std::string(text), ref);
            for (const auto& t : cat->FindAll(identifier, true)) {
                // An empty baseline accepts every type with that identifier.
                if (baseline.empty() || t.package->baseline == baseline) {
                    ids.push_back(t.Id());
                }
            }
        }
        return ids;
    }
    std::string f1, f2, f3;
    if (!MsgIdFields(text, f1, f2, f3)) {
        return ids;
    }
    // ref is set from the MSGID fields before filtering, so it is filled even when no type
    // matches.
    ref.mtfid = Upper(f1);
    ref.standard = IsNoData(f2) ? "" : Upper(f2);
    ref.version = IsNoData(f3) ? "" : Upper(f3);
    // Fields 2 and 3 filter case-insensitively against the package's MSGID standard and version; a
    // no-data field matches any value.
    for (const auto& t : cat->FindAll(f1, true)) {
        if (!IsNoData(f2) && Upper(t.package->msgidStandard) != Upper(f2)) {
            continue;
        }
        if (!IsNoData(f3) && Upper(t.package->msgidVersion) != Upper(f3)) {
            continue;
        }
        ids.push_back(t.Id());
    }
    return ids;
}

} // namespace

MessageIdListHolder IdentifyMsg(const RAW_T& text, SchemaReference& ref)
{
    std::vector<MsgId> ids = Candidates(text.View(), ref, false, nullptr);
    // When no type matches, an empty holder is returned and no list is allocated.
    if (ids.empty()) {
        return {};
    }
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): C record, released by its F_ function
    auto* list = new MessageIdList;
    // The holder takes the list at once, so the list is released by its F_ function along every
    // exit.
    MessageIdListHolder holder(list);
    list->ids = std::move(ids);
    return holder;
}

std::tuple<MsgIdHolder, SharedErrorCodeList, SharedMtfNode>
IdentifyAndValidateMsg(const RAW_T& text, int mask, SchemaReference& ref, int& code, bool isBinary)
{
    std::string userData;
    std::vector<MsgId> ids = Candidates(text.View(), ref, isBinary, &userData);
    if (ids.empty()) {
        return {};
    }
    // Only the first candidate is parsed and validated; the others are ignored.
    TypeView type = RequireView(ids.front());
    bool binary = isBinary || type.IsBinary();
    // Binary input with user data is parsed from the packet's user data; otherwise, the raw text
    // is used.
    std::string_view input = binary && !userData.empty() ? std::string_view(userData) : text.View();
    ParsedAny parsed;
    try {
        parsed = ParseAny(type, input, false, 0, 0, binary && !userData.empty(), true);
    } catch (const Exception& e) {
        // Only a parse failure is absorbed, returning the id with empty error and tree holders.
        // Every other exception propagates.
        if (e.Code() != kCannotParse) {
            throw;
        }
        return {MsgIdHolder(new MsgId(ids.front())), SharedErrorCodeList(), SharedMtfNode()};
    }
    // The parser's errors, filtered by mask, come first, followed by the errors from validating
    // the tree.
    ErrorRecs errors = SetErrorsLeftToValidation(parsed.errors, mask);
    if (parsed.tree) {
        ErrorRecs more = ValidateTree(type, mask, parsed.tree.get(), 0);
        errors.insert(errors.end(), more.begin(), more.end());
    }
    // Text outside the message sets code to kMessageEmbedded; otherwise, code is left as the
    // caller passed it.
    if (std::any_of(errors.begin(), errors.end(),
                    [](const ErrorRec& e) { return e.number == kErrOutsideText; })) {
        code = kMessageEmbedded;
    }
    SharedErrorCodeList list(BuildErrorList(errors, parsed.tree.get(), &type, &parsed.spans));
    // The tree is released into the shared holder only after BuildErrorList has used it.
    return {MsgIdHolder(new MsgId(ids.front())), list, SharedMtfNode(parsed.tree.release())};
}

void ExtractBuffer(const char* text, const MsgId* id, std::string& before, std::string& body,
                   std::string& after, std::size_t length, bool binary)
{
    // All three outputs are cleared first, so a null text gives three empty strings, and binary
    // input puts everything into body.
    before.clear();
    body.clear();
    after.clear();
    if (!text) {
        return;
    }
    std::string_view all(text, length);
    if (binary) {
        body = std::string(all);
        return;
    }
    std::size_t xml = all.find("<?xml");
    if (xml != std::string_view::npos) {
        // The root is the first '<' after the end of the XML declaration that doesn't begin a
        // comment, declaration or processing instruction.
        std::size_t rootOpen = all.find('<', all.find("?>", xml));
        while (rootOpen != std::string_view::npos && rootOpen + 1 < all.size() &&
               (all[rootOpen + 1] == '!' || all[rootOpen + 1] == '?')) {
            rootOpen = all.find('<', rootOpen + 1);
        }
        if (rootOpen != std::string_view::npos) {
            std::size_t nameEnd = all.find_first_of(" \t\r\n/>", rootOpen + 1);
            // The body ends at the last closing tag with the root's name, or at the end of the
            // text if there is none. For example, "x<?xml?><a></a>y" gives before "x", body
            // "<?xml?><a></a>" and after "y".
            std::string close = "</" + std::string(all.substr(rootOpen + 1, nameEnd - rootOpen - 1)) + ">";
            std::size_t end = all.rfind(close);
            end = end == std::string_view::npos ? all.size() : end + close.size();
            before = std::string(all.substr(0, xml));
            body = std::string(all.substr(xml, end - xml));
            after = std::string(all.substr(end));
            return;
        }
    }
    // Keys that may start a message. With an id, the message's first set key is added too, so a
    // message lacking these keys can still be found.
    std::vector<std::string> keys = {"EXER", "OPER", "TEST", "REAL", "MSGID"};
    if (id) {
        auto cat = Cat::CurrentCatalogue();
        if (auto t = cat->Find(*id)) {
            for (const auto& e : t.message->entries) {
                if (e.kind == Cat::EntryKind::Set) {
                    keys.push_back(e.key);
                    break;
                }
            }
        }
    }
    std::size_t start = FindFirstSetLine(all, keys);
    if (start == std::string_view::npos) {
        return;
    }
    // Sets right before it whose key stands behind characters no set holds are the message's.
    start = StartWithStraySets(all, start, keys);
    // The body runs through the last "//" that is followed by another set (or nothing). Lines
    // right below a set that end in "//" before an empty line are the message's too (a stray line
    // before a set, which the parser shows as not recognised). Lines right below the last set, up
    // to an empty line, are the message's when no text stands before it, and a wrapper's end
    // otherwise.
    const bool alone = SkipSetLead(all, 0, true) == start;
    std::size_t pos = start;
    std::size_t lastEnd = std::string_view::npos;
    // Each round skips to the next set start, takes its key up to the first '/', and extends the
    // body through that set's "//".
    while (true) {
        const std::size_t p = SkipSetLead(all, pos, true);
        if (p >= all.size()) {
            break;
        }
        // A set counts as attached when fewer than two line ends lie between the previous body end
        // and its start.
        const bool attached = std::count(all.begin() + static_cast<std::ptrdiff_t>(pos),
                                         all.begin() + static_cast<std::ptrdiff_t>(p), '\n') < 2;
        std::size_t slash = all.find('/', p);
        std::size_t term = all.find("//", p);
        if (slash == std::string_view::npos || term == std::string_view::npos) {
            // A message alone keeps the lines right below its last set, as the parser does.
            if (alone && attached && lastEnd != std::string_view::npos) {
                lastEnd = EndBeforeEmptyLine(all, p);
            }
            break;
        }
        std::string_view key = all.substr(p, slash - p);
        // A columnar set's key stands alone on its line, its table starting on the next one: the
        // parser reads the key without that line end, and so does the extraction.
        while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) {
            key.remove_suffix(1);
        }
        // A set-like key has 1 to 40 characters from A to Z, digits, blank, hyphen and dot. A key
        // that is not set-like is still taken when it is attached and no empty line comes before
        // its "//".
        bool setLike = !key.empty() && key.size() <= 40 && std::all_of(key.begin(), key.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '.';
        });
        if (!setLike && !(attached && !HasEmptyLine(all.substr(p, term - p)))) {
            break;
        }
        lastEnd = term + 2;
        pos = lastEnd;
    }
    // If no terminated set was found, all three outputs stay empty.
    if (lastEnd == std::string_view::npos) {
        return;
    }
    before = std::string(all.substr(0, start));
    body = std::string(all.substr(start, lastEnd - start));
    after = std::string(all.substr(lastEnd));
}

bool ExtractChange4SchemaInfo(const std::string& text, SchemaReference& ref)
{
    // For XML, the baseline is split at its first blank into standard and version; for example, "X
    // Y" gives "X" and "Y". With no blank, version is empty. Returns false, leaving ref unchanged,
    // when no identity can be read.
    if (IsXmlText(text)) {
        std::string identifier, baseline;
        if (!XmlIdentity(text, identifier, baseline)) {
            return false;
        }
        ref.mtfid = Upper(identifier);
        std::size_t blank = baseline.find(' ');
        ref.standard = Upper(baseline.substr(0, blank));
        ref.version = blank == std::string::npos ? "" : Upper(baseline.substr(blank + 1));
        return true;
    }
    std::string f1, f2, f3;
    if (!MsgIdFields(text, f1, f2, f3)) {
        return false;
    }
    ref.mtfid = Upper(f1);
    ref.standard = IsNoData(f2) ? "" : Upper(f2);
    ref.version = IsNoData(f3) ? "" : Upper(f3);
    return true;
}

} // namespace Forms::Engine
