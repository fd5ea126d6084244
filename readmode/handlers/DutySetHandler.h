// A run of DUTY sets (each followed by at most one AMPN set) as one duty matrix: units as columns,
// duties as rows, "X" for an assigned duty, "S" for a standby one, "X S" for both. The run opens
// one "SET" section and adds no fields of its own.
#pragma once

#include "readmode/handlers/PlainSetHandler.h"
#include "readmode/model/DutyTable.h"

#include <map>
#include <string>
#include <vector>

namespace TealProxy::ReadMode {

class DutySetHandler : public PlainSetHandler
{
public:
    using PlainSetHandler::PlainSetHandler;

    bool Accepts(const MtfNode* set) override;
    bool Continues(const MtfNode* set) override;
    bool BeginSet(const MtfNode* set) override;
    void Flush() override;
    void BeginFieldGroup(const MtfNode* /*group*/) override {}
    void EndFieldGroup() override {}
    void HandleField(const MtfNode* field) override;

    // Whether the duty text is a standby duty; removes the standby marking from it.
    static bool TakeStandby(std::string& text, int showItems);
    // The text before the character just before the first ":" (the coded value of "AAW : ..."),
    // else the whole text.
    static std::string DutyKey(const std::string& text);
    // The order of the matrix rows by their duty keys.
    static bool DutyKeyLess(const std::string& a, const std::string& b);

private:
    std::unique_ptr<DutyTable> buildTable();
    void dropEmptyColumns(DutyTable& table) const;

    std::vector<std::vector<std::string>> rawRows_; // per DUTY set: its field values
    std::map<std::size_t, TableNote> amplifications_;
    bool lastWasAmplification_ = false;
};

} // namespace TealProxy::ReadMode
