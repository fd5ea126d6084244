// A visitor that writes one line per call, for tests of the model's walk and outlines.
#pragma once

#include "readmode/model/ComPlan.h"
#include "readmode/model/DutyTable.h"
#include "readmode/model/EmconTable.h"
#include "readmode/model/Model.h"
#include "readmode/model/TaskOrg.h"

#include <string>
#include <vector>

namespace ReadModeTest {

using namespace TealProxy::ReadMode;

class RecordingVisitor : public Visitor
{
public:
    void beginSection(const Section& s) override { lines.push_back("begin " + s.number + " " + s.heading); }
    void beginDocument(const Message&) override { lines.emplace_back("beginDocument"); }
    void endSection(const Section& s) override { lines.push_back("end " + s.number); }
    void endDocument(const Message&) override { lines.emplace_back("endDocument"); }
    void ComPlan(const TealProxy::ReadMode::ComPlan&) override { lines.emplace_back("ComPlan"); }
    void EmconTable(const TealProxy::ReadMode::EmconTable&) override { lines.emplace_back("EmconTable"); }
    void DutyTable(const TealProxy::ReadMode::DutyTable&) override { lines.emplace_back("DutyTable"); }
    void TaskOrg(const TealProxy::ReadMode::TaskOrg&) override { lines.emplace_back("TaskOrg"); }
    void Table(const TealProxy::ReadMode::Table& t) override
    {
        lines.push_back("Table " + std::to_string(t.rows.size()) + "x" +
                        std::to_string(t.rows.empty() ? 0 : t.rows[0].size()));
    }
    void WideField(const TealProxy::ReadMode::WideField& f) override
    {
        lines.push_back("WideField " + f.positionLabel + "=" + f.value);
    }
    void Field(const TealProxy::ReadMode::Field& f) override
    {
        lines.push_back("Field " + f.label + "=" + f.value);
    }

    std::vector<std::string> lines;
};

} // namespace ReadModeTest
