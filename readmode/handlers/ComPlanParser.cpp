/*
 * VisitMessage walks the top-level sets. While the state stays collecting, VisitSet walks a set's
 * children through walkChildren with one in-set flag raised, so VisitFieldGroup and VisitField
 * know which set they are in. COMPLAN sets open plan entries, FREQPLAN sets open circuit lines,
 * CCTPRI gives the priority line numbers, and the anti-jam sets give column and line names. Any
 * contradiction found on the way turns the state unusable, after which each visit method returns
 * at once. At the end, finish completes the lines and builds one ComPlan matrix per entry, or
 * marks the plan unusable.
 */
#include "readmode/handlers/ComPlanParser.h"

#include "proxy/definition/TextCase.h"

#include <algorithm>

namespace TealProxy::ReadMode {

using Forms::Engine::kMtfComposite;
using Forms::Engine::kMtfField;
using Forms::Engine::kMtfFieldGroup;
using Forms::Engine::kMtfPlainField;
using Forms::Engine::kMtfSet;

namespace {

// The five frequency columns. finish gives every circuit line one cell per letter in this order,
// matching captions_ entries 3 to 7.
constexpr const char* kLetters[] = {"A", "B", "C", "D", "E"};

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

bool IsOneOf(const std::string& key, std::initializer_list<const char*> keys)
{
    return std::any_of(keys.begin(), keys.end(), [&](const char* k) { return key == k; });
}

// "A" to "E" from the first character of the text, either case; "-" for anything else.
std::string ColumnLetter(const std::string& text)
{
    // An empty text gives "-", which frequencyField treats as a letter that makes the plan
    // unusable.
    if (text.empty()) {
        return "-";
    }
    // The cast to unsigned char keeps toupper defined for bytes above 127; "b12" gives "B".
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return c >= 'A' && c <= 'E' ? std::string(1, c) : std::string("-");
}

// Only field, plain-field and composite nodes count when frequencyField looks ahead at siblings; a
// null node counts as none.
bool IsTextField(const MtfNode* node)
{
    if (!node) {
        return false;
    }
    const int type = node->GetType();
    return type == kMtfField || type == kMtfPlainField || type == kMtfComposite;
}

} // namespace

// The fixed header is name, number and title, then the letters A to E; each row from lineRow adds
// one footnote cell after these eight.
ComPlanParser::ComPlanParser(ReadModeBuilder& builder)
    : builder_(builder), captions_{"Line Name", "No", "Circuit Title", "A", "B", "C", "D", "E"}
{
}

// Characters between the first and last digit stay, so "No. 3 of 7" gives "3 of 7"; a text without
// digits comes back whole.
std::string ComPlanParser::digitStretch(const std::string& text)
{
    const std::size_t first = text.find_first_of("0123456789");
    if (first == std::string::npos) {
        return text;
    }
    const std::size_t last = text.find_last_of("0123456789");
    return text.substr(first, last - first + 1);
}

int ComPlanParser::VisitMessage(Forms::Engine::MtfTree& tree)
{
    // Only top-level nodes are visited here; their children are reached only through walkChildren.
    for (MtfNode* node = tree.GetFirstNode(); node; node = node->next) {
        if (node->GetType() == kMtfSet) {
            VisitSet(node);
        }
    }
    // The state becomes usable before finish runs, so finish can still turn it unusable.
    if (state_ == kCollecting) {
        state_ = kUsable;
        finish();
    }
    return tree.GetFirstNode() ? 1 : 0;
}

// This empty override keeps sets nested in segments out of the walk.
void ComPlanParser::VisitSegment(MtfNode* /*segment*/) {}

bool ComPlanParser::followedByAmplification(const MtfNode* set) const
{
    // An amplification counts only if the next node holds a value; an empty amplification set is
    // treated as absent.
    return ReadModeBuilder::isAmplification(set->next) && builder_.document().HasValue(set->next);
}

// The flag is raised only during the base walk and lowered before the next set, so only fields of
// the current set see it.
void ComPlanParser::walkChildren(MtfNode* set, bool& flag)
{
    flag = true;
    MtfVisitor::VisitSet(set);
    flag = false;
}

void ComPlanParser::VisitSet(MtfNode* set)
{
    if (state_ != kCollecting) {
        return;
    }
    const std::string key = builder_.document().GetSetKey(set->GetSetNumber());
    if (IsOneOf(key, {"MSGID", "EXER", "OPER", "TEST", "REAL"})) {
        return;
    }
    const bool planSet = IsOneOf(key, {"COMPLAN", "FREQPLAN", "CCTPRI"});
    const bool hasData = builder_.document().HasValue(set);
    // Plan sets are handled even when empty. An empty COMPLAN still opens an entry, and an empty
    // plan set followed by an amplification makes the plan unusable.
    if (!hasData && !planSet) {
        return;
    }
    const bool followed = followedByAmplification(set);
    if (planSet) {
        if (key == "COMPLAN") {
            // Every COMPLAN opens an entry, so entries_.back() is valid for all later COMPLAN
            // fields and amplifications.
            ComPlanEntry& entry = entries_.emplace_back();
            entry.title = builder_.setHeading(set);
            entry.id = Forms::Engine::NodeIdText(set);
        } else if (key == "FREQPLAN" && hasData) {
            // A line is opened only for a FREQPLAN with data, before its fields are walked, so
            // frequencyField always finds lines_.back().
            lines_.emplace_back();
        }
        // Unless the plan turns unusable, the amplification flag for this key ends equal to
        // followed; the other two keep their values.
        if (hasData) {
            walkChildren(set, key == "COMPLAN" ? inComplan_ : key == "FREQPLAN" ? inFreqplan_ : inCctpri_);
        } else if (followed) {
            // An amplification without the data it amplifies cannot be placed.
            state_ = kUnusable;
            return;
        }
        (key == "COMPLAN"    ? ampnAfterComplan_
         : key == "FREQPLAN" ? ampnAfterFreqplan_
                             : ampnAfterCctpri_) = followed;
        return;
    }
    // Anti-jam sets reach this point only with data, and they are walked wherever they stand in
    // the message.
    if (key == "AJCOLID") {
        walkChildren(set, inAjcolid_);
        return;
    }
    if (key == "AJLINEID") {
        walkChildren(set, inAjlineid_);
        return;
    }
    // Any other set is walked only if it is an amplification right after a plan set that announced
    // one; anything else leaves the amplification flags untouched.
    if (!ReadModeBuilder::isAmplification(set) ||
        !(ampnAfterComplan_ || ampnAfterFreqplan_ || ampnAfterCctpri_)) {
        return;
    }
    walkChildren(set, inAmpn_);
    // Only COMPLAN takes a run of amplifications: its flag stays raised while another filled
    // amplification follows, and the label ends as the heading of the last one. FREQPLAN and
    // CCTPRI take a single amplification each.
    if (ampnAfterComplan_) {
        entries_.back().amplificationLabel = builder_.setHeading(set);
        ampnAfterComplan_ = followed;
    }
    ampnAfterFreqplan_ = false;
    ampnAfterCctpri_ = false;
}

void ComPlanParser::VisitFieldGroup(MtfNode* group)
{
    if (state_ != kCollecting) {
        return;
    }
    // A group without a value is not walked and adds no frequency row, but it can still end a run
    // below.
    if (builder_.document().HasValue(group)) {
        inComplanGroup_ = inComplan_;
        if (inFreqplan_) {
            inFreqplanGroup_ = true;
            // Each FREQPLAN group opens a row with an empty letter and an empty cell, which
            // frequencyField then fills.
            lines_.back().frequencies.emplace_back();
        }
        MtfVisitor::VisitFieldGroup(group);
    }
    // The checks wait for the last group of a run of adjacent groups, so all of the line's rows
    // exist when they run.
    if (group->next && group->next->GetType() == kMtfFieldGroup) {
        return;
    }
    if (inFreqplan_) {
        auto& rows = lines_.back().frequencies;
        // A group without its letter is taken as absent.
        rows.erase(
            std::remove_if(rows.begin(), rows.end(), [](const auto& row) { return row.first.empty(); }),
            rows.end());
        // Letters A, C, A give repeated. An empty row list or any repeat makes the plan unusable.
        bool repeated = false;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            for (std::size_t j = i + 1; j < rows.size(); ++j) {
                repeated = repeated || rows[i].first == rows[j].first;
            }
        }
        if (rows.empty() || rows.size() > 5 || repeated) {
            state_ = kUnusable;
        }
    }
    // Both group flags drop after a run, so later fields outside groups are not taken as group
    // fields.
    inComplanGroup_ = false;
    inFreqplanGroup_ = false;
}

void ComPlanParser::VisitField(MtfNode* field)
{
    if (state_ != kCollecting) {
        return;
    }
    const std::string text = field->GetValueText();
    // Empty fields are dropped except in frequency groups and anti-jam sets, where position
    // matters: an empty guard still closes the parenthesis, and an empty key still opens a name
    // entry.
    if (!holdsData(text) && !inFreqplanGroup_ && !inAjcolid_ && !inAjlineid_) {
        return;
    }
    if (inFreqplan_) {
        frequencyField(field, text);
    } else if (inComplan_) {
        ComPlanEntry& entry = entries_.back();
        if (inComplanGroup_) {
            // Fields inside COMPLAN groups are line references, kept as raw text and later
            // compared with the lines' numbers.
            entry.lineReferences.push_back(text);
            return;
        }
        const std::string caption = builder_.document().GetFieldCaption(field);
        // Designator and source fields extend the title with "-" and the lowercased text passed
        // through convertCaption, instead of becoming fields; both spacings of the source caption
        // match.
        if (Contains(caption, "communications plan designator") ||
            Contains(caption, "communications  plan source") ||
            Contains(caption, "communications plan source")) {
            entry.title += "-" + builder_.convertCaption(LowerText(text));
        } else {
            entry.fields.push_back(field);
        }
    } else if (inCctpri_) {
        priorities_.push_back(text);
    } else if (inAmpn_) {
        // An amplification goes to the set it follows, checked in the order CCTPRI, COMPLAN,
        // FREQPLAN; a FREQPLAN note belongs to the last opened line.
        if (ampnAfterCctpri_) {
            priorityNote_ = text;
        } else if (ampnAfterComplan_) {
            entries_.back().amplifications.push_back(field);
        } else if (ampnAfterFreqplan_ && !lines_.empty()) {
            lines_.back().amplification = text;
        }
    } else if (inAjcolid_ || inAjlineid_) {
        antiJamField(field, text);
    }
}

void ComPlanParser::frequencyField(const MtfNode* field, const std::string& text)
{
    const std::string caption = builder_.document().GetFieldCaption(field);
    CircuitLine& line = lines_.back();
    if (!inFreqplanGroup_) {
        if (Contains(caption, "title of the circuit")) {
            line.title = text;
        } else if (Contains(caption, "line number from the frequency plan")) {
            line.number = digitStretch(text);
        }
        return;
    }
    // This row is the one VisitFieldGroup just opened, so a group's fields fill only their own
    // cell.
    auto& [letter, cell] = line.frequencies.back();
    if (Contains(caption, "alphabetic identifier")) {
        // Only the first identifier of a group sets the letter; the cell then starts as one blank.
        if (!letter.empty()) {
            return;
        }
        letter = ColumnLetter(text);
        if (letter == "-") {
            state_ = kUnusable;
        }
        cell = " ";
        return;
    }
    if (letter.empty()) {
        return; // a frequency value before its letter has no column
    }
    auto siblingHoldsData = [this](const MtfNode* node) {
        return IsTextField(node) && holdsData(node->GetValueText());
    };
    // With frequency, emission and guard as consecutive filled siblings, the cell becomes "
    // 243.000\n (A3E-G)". The line break and "(" come when either of the next two siblings holds
    // data, the "-" comes before a filled guard, and ")" comes whenever "(" was opened.
    if (Contains(caption, "radio frequency")) {
        if (holdsData(text)) {
            cell += text;
        }
        if (siblingHoldsData(field->next) || (field->next && siblingHoldsData(field->next->next))) {
            cell += "\n (";
        }
    } else if (Contains(caption, "emission designator")) {
        if (text != "-") {
            cell += text;
        }
        if (holdsData(text) && siblingHoldsData(field->next)) {
            cell += "-";
        }
    } else if (Contains(caption, "communications guard requirement")) {
        if (holdsData(text)) {
            cell += text;
        }
        if (cell.find('(') != std::string::npos) {
            cell += ")";
        }
    }
}

void ComPlanParser::antiJamField(const MtfNode* field, const std::string& text)
{
    const std::string caption = builder_.document().GetFieldCaption(field);
    // AJCOLID fields fill columns_ with letters from ColumnLetter, and AJLINEID fields fill
    // lineNames_ with the raw key text. Each key field opens an entry, a later identifier field
    // names the latest one, and an identifier before any key is dropped.
    std::vector<AntiJamEntry>& list = inAjcolid_ ? columns_ : lineNames_;
    const char* keyCaption = inAjcolid_ ? "column designator in the antijam plan" : "circuit line number";
    const char* idCaption =
        inAjcolid_ ? "current column identifier" : "current line identifier for the circuit line";
    if (Contains(caption, keyCaption)) {
        list.push_back({inAjcolid_ ? ColumnLetter(text) : text, {}, false});
    } else if (Contains(caption, idCaption) && !list.empty()) {
        list.back().identifier = text;
        list.back().hasIdentifier = true;
    }
}

void ComPlanParser::finish()
{
    // Missing letters are added as blank cells and the rows sorted. Since finish runs only while
    // letters are unique and within A to E, each line ends with exactly five cells, A to E in
    // order.
    for (CircuitLine& line : lines_) {
        for (const char* letter : kLetters) {
            auto& rows = line.frequencies;
            if (std::none_of(rows.begin(), rows.end(),
                             [&](const auto& row) { return row.first == letter; })) {
                rows.emplace_back(letter, " ");
            }
        }
        std::stable_sort(line.frequencies.begin(), line.frequencies.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    // Two lines with the same number, including two with no number, make the plan unusable,
    // because references pick a line by its number.
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        for (std::size_t j = i + 1; j < lines_.size(); ++j) {
            if (lines_[i].number == lines_[j].number) {
                state_ = kUnusable;
                return;
            }
        }
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        ComPlanEntry& entry = entries_[i];
        // With priorities, each plan lists the priority lines first in CCTPRI order, then its own
        // references not already among them; priorities 3, 1 and references 1, 5 give 3, 1, 5.
        if (!priorities_.empty()) {
            std::vector<std::string> references = priorities_;
            for (const std::string& reference : entry.lineReferences) {
                if (std::find(priorities_.begin(), priorities_.end(), reference) == priorities_.end()) {
                    references.push_back(reference);
                }
            }
            entry.lineReferences = std::move(references);
        }
        // Only the final entry is told it is last, so only it also takes the lines no earlier plan
        // used.
        buildMatrix(entry, i + 1 == entries_.size());
    }
    // With no COMPLAN set there is nothing to show.
    if (entries_.empty()) {
        state_ = kUnusable;
    }
}

std::vector<std::string> ComPlanParser::lineRow(const CircuitLine& line, const std::string& number,
                                                int& footnote, ComPlan& plan) const
{
    // The first cell is left for the anti-jam line name that buildMatrix may fill in.
    std::vector<std::string> row{"", number, line.title};
    for (const auto& frequency : line.frequencies) {
        row.push_back(frequency.second);
    }
    // The ninth cell holds the footnote reference. With the priority note holding "1)", the first
    // line amplification becomes "2)", and the shared counter moves on.
    row.emplace_back();
    if (!line.amplification.empty()) {
        row.back() = std::to_string(footnote++) + ")";
        plan.notes.push_back({row.back(), line.amplification});
        plan.footnotes = true;
    }
    return row;
}

void ComPlanParser::buildMatrix(ComPlanEntry& entry, bool last)
{
    auto plan = std::make_unique<ComPlan>();
    plan->header = captions_;
    // A priority note is always listed as "1)", but the flag is set only when priority lines exist
    // as well.
    plan->priorityNote = !priorities_.empty() && !priorityNote_.empty();
    int footnote = 1;
    if (!priorityNote_.empty()) {
        plan->notes.push_back({"1)", priorityNote_});
        footnote = 2;
    }
    // A reference without a matching line gives a row of the reference and blanks, padded to the
    // nine cells of a line row.
    for (const std::string& reference : entry.lineReferences) {
        auto found = std::find_if(lines_.begin(), lines_.end(),
                                  [&](const CircuitLine& line) { return line.number == reference; });
        if (found == lines_.end()) {
            std::vector<std::string> row{"", reference};
            row.resize(9, " ");
            plan->rows.push_back(std::move(row));
            continue;
        }
        plan->rows.push_back(lineRow(*found, reference, footnote, *plan));
        const bool priority =
            std::find(priorities_.begin(), priorities_.end(), reference) != priorities_.end();
        // Priority lines stay in lines_ so every plan can show them. Other lines, and every line
        // in the last plan, are removed once used, so a second reference to a removed line gets a
        // blank row.
        if (!priority || last) {
            lines_.erase(found);
        }
    }
    // The last plan also gets every line not yet taken, each under its own number.
    if (last) {
        for (const CircuitLine& line : lines_) {
            plan->rows.push_back(lineRow(line, line.number, footnote, *plan));
        }
    }
    // Each row, blank or not, takes the first line name whose key equals its number and whose
    // identifier holds data.
    for (auto& row : plan->rows) {
        for (const AntiJamEntry& name : lineNames_) {
            if (name.key == row[1] && name.hasIdentifier && holdsData(name.identifier)) {
                row[0] = name.identifier;
                break;
            }
        }
    }
    // Without rows the entry keeps no matrix, and ComPlanHandler then shows only its fields and
    // amplifications.
    if (plan->rows.empty()) {
        return;
    }
    // Built only when line names exist, the anti-jam header has one cell per caption. A column
    // name goes under the caption equal to its letter, and the first named column for a letter
    // wins.
    if (!lineNames_.empty()) {
        plan->antiJamHeader.assign(8, " ");
        for (const AntiJamEntry& column : columns_) {
            if (!column.hasIdentifier || !holdsData(column.identifier)) {
                continue;
            }
            for (std::size_t i = 1; i < captions_.size(); ++i) {
                if (captions_[i] == column.key && plan->antiJamHeader[i] == " ") {
                    plan->antiJamHeader[i] = column.identifier;
                }
            }
        }
    }
    entry.matrix = std::move(plan);
}

} // namespace TealProxy::ReadMode
