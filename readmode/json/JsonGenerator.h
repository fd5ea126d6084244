// The output visitor that writes the read-mode model as the browser's JSON: "opt", "header" and
// "sections" as members of the object the caller has opened in the writer. Every model text goes
// out as an HTML fragment with the message's own characters escaped, since the browser inserts
// these texts as HTML. One walk per generator; the writer must outlive it and is not written by
// anyone else during the walk.
#pragma once

#include "readmode/ReadModeOptions.h"
#include "readmode/json/JsonTextWriter.h"
#include "readmode/model/Model.h"
#include "readmode/model/TaskOrg.h"

#include <string>
#include <vector>

namespace TealProxy::ReadMode {

class JsonGenerator : public Visitor
{
public:
    JsonGenerator(const ReadModeOptions& options, JsonTextWriter& writer) : options_(options), out_(writer) {}

    void beginSection(const ReadMode::Section& section) override;
    void beginDocument(const ReadMode::Message& message) override;
    void endSection(const ReadMode::Section& section) override;
    void endDocument(const ReadMode::Message& message) override;
    void ComPlan(const ReadMode::ComPlan& plan) override;
    void EmconTable(const ReadMode::EmconTable& table) override;
    void DutyTable(const ReadMode::DutyTable& table) override;
    void TaskOrg(const ReadMode::TaskOrg& organisation) override;
    void Table(const ReadMode::Table& table) override;
    void WideField(const ReadMode::WideField& field) override;
    void Field(const ReadMode::Field& field) override;

private:
    // Opens a new content object of that kind in the current array; the caller closes it.
    void content(const char* type);
    void field(const ReadMode::Field& field, const char* type);
    void taskOrgNode(const TaskOrgNode& node, int level);

    const ReadModeOptions& options_;
    JsonTextWriter& out_;
    int open_ = 0; // the arrays open that sections and contents go into
};

// Helpers of the generator's units.
namespace JsonText {

// The array of the texts as HTML fragments.
void HtmlArray(JsonTextWriter& out, const char* name, const std::vector<std::string>& texts);
// The array of rows, each an array of the texts as HTML fragments.
void HtmlRows(JsonTextWriter& out, const char* name, const std::vector<std::vector<std::string>>& rows);
// The array of {"ref","txt"} note objects.
void Notes(JsonTextWriter& out, const char* name, const std::vector<TableNote>& notes);

} // namespace JsonText

} // namespace TealProxy::ReadMode
