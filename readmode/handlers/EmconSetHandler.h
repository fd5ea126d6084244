// The emission-control plan of an OPTASK EW message: takes a run of EMCONFM and EMCONPL sets with
// the amplification and narrative sets among them as one "SET" section, collects the equipment
// and unit descriptions, the plans' radiation status values and the notes, and at the end of the
// run adds one matrix per plan instead of fields. Descriptions, plan names and notes carry over to
// later runs of the same message; the unit and equipment names start from the code tables' texts.
// A run without a plan to draw is left to the other handlers.
#pragma once

#include "readmode/handlers/PlainSetHandler.h"
#include "readmode/model/EmconTable.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace TealProxy::ReadMode {

class EmconSetHandler : public PlainSetHandler
{
public:
    explicit EmconSetHandler(ReadModeBuilder& builder);

    bool Accepts(const MtfNode* set) override;
    bool Continues(const MtfNode* set) override;
    bool BeginSet(const MtfNode* set) override;
    void Flush() override;
    void BeginFieldGroup(const MtfNode* /*group*/) override {}
    void EndFieldGroup() override {}
    void HandleField(const MtfNode* field) override;

private:
    using Notes = std::map<std::string, TableNote>;

    bool planSet(const MtfNode* set);
    bool yieldsTable(const MtfNode* set);
    void parse(const std::string& label, const std::string& value);
    void addUnit(const std::string& letters);
    std::string planPosition(const std::string& plan) const;
    std::unique_ptr<EmconTable> buildTable(std::size_t plan);
    void buildColumns();
    void buildRows(EmconTable& table, const std::string& position);
    void fillCells(EmconTable& table, const std::string& position) const;
    void writeCaptions(EmconTable& table) const;

    std::set<const MtfNode*> refused_; // sets of runs that yield no matrix
    std::vector<std::vector<std::string>> rawRows_;
    std::vector<std::string> columnKeys_;
    std::vector<std::string> units_;
    std::vector<std::string> plans_;
    Notes amplifications_;
    Notes narratives_;
    std::map<std::string, std::string> unitNames_;
    std::map<std::string, std::string> equipmentNames_;
    std::string setName_;
    std::string letters_;
    std::string plan_;
    std::string index_;
    bool inAmplification_ = false;
    bool inNarrative_ = false;
    bool numericIndex_ = false;
};

} // namespace TealProxy::ReadMode
