/*
 * Collects an emission-control run field by field and draws it as matrices when the run ends.
 * Accepts and Continues call planSet, which records the current set name that BeginSet,
 * HandleField and parse then read. Status fields become raw cells "position letters value", and
 * notes are filed under keys built from the set name, the unit letters and the plan position.
 * Flush builds one table per plan from the raw rows: column keys, then unit rows and notes, then
 * statuses, then names. Everything except the raw rows carries over to later runs.
 */
#include "readmode/handlers/EmconSetHandler.h"

#include "proxy/definition/TextCase.h"
#include "readmode/handlers/EmconCells.h"
#include "readmode/handlers/EmconCodes.h"
#include "readmode/text/DisplayTexts.h"

#include <algorithm>
#include <vector>

namespace TealProxy::ReadMode {

namespace {

// buildColumns skips this text by comparison, and SplitEmconCell refuses it for having no blank,
// so it never fills a cell.
constexpr const char* kNbsp = "&nbsp;";

// A later entry with the same code overwrites an earlier one, so the map holds one text per code.
std::map<std::string, std::string> Names(const std::vector<EmconCode>& codes)
{
    std::map<std::string, std::string> names;
    for (const auto& [code, key] : codes) {
        names[code] = DisplayText(key);
    }
    return names;
}

// The words of a note key, split at single blanks.
std::vector<std::string> Words(const std::string& key)
{
    std::vector<std::string> words;
    std::size_t start = 0;
    while (true) {
        const std::size_t blank = key.find(' ', start);
        // Always yields at least one word, so buildRows' front() has an element even for an empty
        // key; two blanks in a row give an empty word.
        words.push_back(key.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
        if (blank == std::string::npos) {
            return words;
        }
        start = blank + 1;
    }
}

bool IsStatusValue(const std::string& value)
{
    // Accepts values made only of digits, hyphens and the listed letters, except a lone hyphen;
    // parse passes only non-empty values.
    return value != "-" && value.find_first_not_of("0123456789-ABCDEGSTUX") == std::string::npos;
}

bool IsDecimal(const std::string& value)
{
    // Decides in parse whether an EMCONFM index is an equipment number or unit letters: "12" is
    // decimal, "AB" and "" are not.
    return !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

// Names start from the code tables' display texts; EMCONFM descriptions can overwrite them by
// code.
EmconSetHandler::EmconSetHandler(ReadModeBuilder& builder)
    : PlainSetHandler(builder), unitNames_(Names(EmconUnitCodes())),
      equipmentNames_(Names(EmconEquipmentCodes()))
{
}

bool EmconSetHandler::planSet(const MtfNode* set)
{
    const std::string key = builder.document().GetSetKey(set->GetSetNumber());
    // An AMPN set keeps the name of the set before it, so its note is filed under that set and it
    // counts as a plan set when it follows one. This runs from both Accepts and Continues and
    // updates setName_ even when the answer is no.
    if (key != "AMPN") {
        setName_ = key;
    }
    return setName_ == "EMCONFM" || setName_ == "EMCONPL";
}

bool EmconSetHandler::Accepts(const MtfNode* set)
{
    return planSet(set) && yieldsTable(set);
}

// Whether the run beginning at the set has a plan set naming a plan (or one of an earlier run's
// plans), so that it ends in a matrix. The sets of a run without one are refused, one by one as
// they are offered, and left to the ordinary handlers: nothing of them may vanish.
bool EmconSetHandler::yieldsTable(const MtfNode* set)
{
    // The sets of a run already walked and refused answer at once, without a second walk.
    if (refused_.count(set) != 0) {
        return false;
    }
    MsgDefHelper& document = builder.document();
    std::vector<const MtfNode*> run;
    // Walks the following sibling sets until it reaches a node that is not a set, or a set that is
    // neither EMCONFM, EMCONPL, an amplification nor a narrative.
    for (const MtfNode* s = set; s && s->GetType() == Forms::Engine::kMtfSet; s = s->next) {
        const std::string key = document.GetSetKey(s->GetSetNumber());
        if (key == "EMCONPL") {
            const MtfNode* plan = s->GetFirstChild();
            // plans_ is never cleared, so once an earlier run has named a plan, a later run draws
            // even when its own first field is empty.
            if (!plans_.empty() ||
                (plan && plan->GetFieldNumber() == 1 && !builder.isEmptyValue(plan->GetValueText()))) {
                return true;
            }
        } else if (key != "EMCONFM" && !ReadModeBuilder::isAmplification(s) &&
                   !ReadModeBuilder::isNarrative(s)) {
            break;
        }
        run.push_back(s);
    }
    // Every set walked is refused, not counting the set that stopped the walk. Each refused set is
    // later left to the other handlers when its turn comes.
    refused_.insert(run.begin(), run.end());
    return false;
}

bool EmconSetHandler::Continues(const MtfNode* set)
{
    // A second amplification or narrative right after one of its own kind ends the run. An AMPN
    // after an EMCON set passes through planSet, because setName_ still names that plan set.
    return planSet(set) || (!inAmplification_ && ReadModeBuilder::isAmplification(set)) ||
           (!inNarrative_ && ReadModeBuilder::isNarrative(set));
}

bool EmconSetHandler::BeginSet(const MtfNode* set)
{
    inAmplification_ = ReadModeBuilder::isAmplification(set);
    inNarrative_ = ReadModeBuilder::isNarrative(set);
    // Only EMCONPL sets open a raw row; Accepts or Continues has just updated setName_.
    if (!inAmplification_ && !inNarrative_ && setName_ != "EMCONFM") {
        rawRows_.emplace_back();
    }
    openOrContinue(builder, set);
    return true;
}

std::string EmconSetHandler::planPosition(const std::string& plan) const
{
    // The plan's index in plans_ as text, such as "1" for the second plan; a plan that is not
    // listed gives plans_.size().
    return std::to_string(std::find(plans_.begin(), plans_.end(), plan) - plans_.begin());
}

void EmconSetHandler::HandleField(const MtfNode* node)
{
    const std::unique_ptr<Field> field = builder.buildField(node);
    // A field that builds to nothing adds neither a cell nor a note.
    if (!field) {
        return;
    }
    if (!inAmplification_ && !inNarrative_) {
        parse(field->label, field->value);
        return;
    }
    // EMCONFM notes are keyed by the set name alone; plan and narrative notes also carry the
    // current letters and plan position, as in "EMCONPL AB 0".
    const std::string key = setName_ != "EMCONPL" && setName_ != "NARR"
                                ? setName_
                                : setName_ + " " + letters_ + " " + planPosition(plan_);
    if (inNarrative_) {
        // A later narrative with the same key replaces the earlier one.
        narratives_[key] = {"NARR", field->value};
    } else {
        // References count up from "1)" by the number of notes held, and that number includes
        // notes kept from earlier runs.
        const std::string reference = std::to_string(amplifications_.size() + 1) + ")";
        amplifications_[key] = {reference, field->value};
    }
}

void EmconSetHandler::addUnit(const std::string& letters)
{
    units_.push_back(letters);
    // Shorter letter groups come first, then byte order: "B", "AA", "A" becomes "A", "B", "AA".
    // Sorting first puts repeats side by side, so unique can drop every one of them.
    std::stable_sort(units_.begin(), units_.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    units_.erase(std::unique(units_.begin(), units_.end()), units_.end());
}

void EmconSetHandler::parse(const std::string& label, const std::string& value)
{
    if (label.empty() || value.empty()) {
        return;
    }
    const std::string caption = UpperText(label);
    if (setName_ == "EMCONFM") {
        // The description goes to the index read last, so the index field must come first in the
        // set. numericIndex_ decides whether it renames an equipment or a unit.
        if (caption == "EQUIPMENT OR TACTICAL UNIT") {
            (numericIndex_ ? equipmentNames_ : unitNames_)[index_] = value;
        } else if (caption == "INDEX NUMBER OR LETTER") {
            // A decimal index becomes an equipment column even when no plan cell uses it; letters
            // become a unit row.
            numericIndex_ = IsDecimal(value);
            if (numericIndex_) {
                columnKeys_.push_back(EmconColumnKey(value));
            } else {
                addUnit(value);
            }
            index_ = value;
        }
    } else if (setName_ == "EMCONPL") {
        if (caption == "EMISSION CONTROL PLAN DETAILS") {
            // Each plan name is listed once, in the order first seen, and its index is the plan
            // position used in cells and note keys.
            if (std::find(plans_.begin(), plans_.end(), value) == plans_.end()) {
                plans_.push_back(value);
            }
            plan_ = value;
        } else if (caption == "INDEX LETTER(S)") {
            letters_ = value;
            addUnit(value);
        } else if (caption == "EQUIPMENT INDEX AND RADIATION STATUS INDICATOR" && !rawRows_.empty()) {
            // A status field seen before any EMCONPL set has opened a row is dropped. The value
            // "12X" under plan position 0 and letters "AB" becomes the cell "0 AB 12X".
            rawRows_.back().push_back(IsStatusValue(value)
                                          ? planPosition(plan_) + " " + letters_ + " " + value
                                          : std::string(kNbsp));
        }
    }
}

void EmconSetHandler::Flush()
{
    // There is no matrix without a raw row, a plan and an open section. Every plan in plans_ gets
    // a table, including those named by earlier runs.
    if (!rawRows_.empty() && !plans_.empty() && openSection) {
        for (std::size_t c = 0; c < plans_.size(); ++c) {
            openSection->contents.push_back(buildTable(c));
        }
    }
    // Drops the description note that buildRows marked with "AMPN", so that note leads only the
    // tables of this run.
    for (auto it = amplifications_.begin(); it != amplifications_.end();) {
        it = it->second.reference.find("AMPN") != std::string::npos ? amplifications_.erase(it)
                                                                    : std::next(it);
    }
    // Only the raw rows end with the run; column keys, units, plans, names and the other notes
    // carry over.
    rawRows_.clear();
    PlainSetHandler::Flush();
}

std::unique_ptr<EmconTable> EmconSetHandler::buildTable(std::size_t plan)
{
    auto table = std::make_unique<EmconTable>();
    // Cells and note keys hold the zero-based position, while the table shows it one-based.
    const std::string position = std::to_string(plan);
    table->planName = plans_[plan];
    table->planNumber = std::to_string(plan + 1);
    // This runs once per plan and adds the same keys again; the sort and unique in buildColumns
    // keep one of each.
    buildColumns();
    table->header = columnKeys_;
    buildRows(*table, position);
    fillCells(*table, position);
    writeCaptions(*table);
    return table;
}

void EmconSetHandler::buildColumns()
{
    // The empty key stands for the unit column and sorts first.
    columnKeys_.emplace_back();
    for (const auto& row : rawRows_) {
        for (const std::string& cell : row) {
            if (cell == kNbsp) {
                continue;
            }
            // A number of more than three digits has no column: its key would name another number.
            if (auto split = SplitEmconCell(cell); split && split->number.size() <= 3) {
                columnKeys_.push_back(EmconColumnKey(split->number));
            }
        }
    }
    // A stable sort by EmconColumnKeyLess followed by unique: the keys "1012", "1005", "1012" with
    // the empty key leave "", "1005", "1012".
    std::stable_sort(columnKeys_.begin(), columnKeys_.end(), EmconColumnKeyLess);
    columnKeys_.erase(std::unique(columnKeys_.begin(), columnKeys_.end()), columnKeys_.end());
}

void EmconSetHandler::buildRows(EmconTable& table, const std::string& position)
{
    for (auto& [key, note] : amplifications_) {
        // Only the key "EMCONFM" has this first word. If its note is not yet marked, it is marked,
        // added, and the loop stops; later tables of the run add the marked note as it is.
        if (Words(key).front() != "EMCONFM") {
            continue;
        }
        if (note.reference.find("AMPN") == std::string::npos) {
            // The description's amplification leads every table of the run, marked as such.
            note.reference = "AMPN " + note.reference;
            table.notes.push_back(note);
            break;
        }
        table.notes.push_back(note);
    }
    // extra is 1 when any amplification is held, whether from this run or an earlier one.
    const std::size_t extra = amplifications_.empty() ? 0 : 1;
    for (const std::string& unit : units_) {
        std::vector<std::string>& row = table.rows.emplace_back();
        row.push_back(unit);
        // The row gets one cell per column key, with key 0 being the unit's own cell, plus one
        // more cell when extra is 1. The references of the unit's notes for this plan follow after
        // that.
        row.resize(1 + columnKeys_.size() + extra - 1);
        if (!extra) {
            continue;
        }
        for (const auto& [key, note] : amplifications_) {
            const std::vector<std::string> words = Words(key);
            // A unit note matches on its letters and the plan position, such as the key "EMCONPL
            // AB 0" for unit "AB" in the first plan.
            if (words.size() == 3 && words[0] == "EMCONPL" && words[1] == unit && words[2] == position) {
                row.push_back(note.reference);
                table.notes.push_back(note);
            }
        }
    }
    // Narratives go to the table with the matching plan position, whatever their letters.
    for (const auto& [key, note] : narratives_) {
        const std::vector<std::string> words = Words(key);
        if (words.size() == 3 && words[0] == "NARR" && words[2] == position) {
            table.notes.push_back(note);
        }
    }
}

void EmconSetHandler::fillCells(EmconTable& table, const std::string& position) const
{
    for (const auto& raw : rawRows_) {
        for (const std::string& cell : raw) {
            if (builder.isEmptyValue(cell)) {
                continue;
            }
            const auto split = SplitEmconCell(cell);
            // Cells of other plans are skipped, and so are numbers longer than three digits, which
            // have no column.
            if (!split || split->plan != position || split->number.size() > 3) {
                continue;
            }
            const auto unit = std::find(units_.begin(), units_.end(), split->letters);
            const auto column =
                std::find(columnKeys_.begin(), columnKeys_.end(), EmconColumnKey(split->number));
            // The check against begin keeps column 0, the unit caption, from being written.
            if (unit == units_.end() || column == columnKeys_.end() || column == columnKeys_.begin()) {
                continue;
            }
            std::string& target = table.rows[static_cast<std::size_t>(unit - units_.begin())]
                                            [static_cast<std::size_t>(column - columnKeys_.begin())];
            // Statuses for one unit and equipment join with a blank, each added once: "X", then
            // "S", then "X" gives "X S". A status already contained in the text is not added
            // again.
            if (target.empty()) {
                target = split->status;
            } else if (target.find(split->status) == std::string::npos) {
                target += " " + split->status;
            }
        }
    }
    // Every row cell still empty after all cells are written shows "-".
    for (auto& row : table.rows) {
        std::replace(row.begin(), row.end(), std::string(), std::string("-"));
    }
}

void EmconSetHandler::writeCaptions(EmconTable& table) const
{
    for (auto& row : table.rows) {
        // A unit caption becomes the letters followed by their name when the letters have one.
        if (auto name = unitNames_.find(row[0]); name != unitNames_.end()) {
            row[0] += " " + name->second;
        }
    }
    for (std::string& caption : table.header) {
        // The empty first key stays blank as the caption of the unit column.
        if (caption.empty()) {
            continue;
        }
        // Turns the key back into its number, such as "3130" into "130", before looking up the
        // name.
        caption = EmconColumnNumber(caption);
        if (auto name = equipmentNames_.find(caption); name != equipmentNames_.end()) {
            caption += " " + name->second;
        }
    }
}

} // namespace TealProxy::ReadMode
