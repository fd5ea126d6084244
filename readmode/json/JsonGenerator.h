// The output visitor that writes the read-mode model as the browser's JSON: "opt", "header" and
// "sections" into a result object the caller owns. Every model text goes out as an HTML fragment
// with the message's own characters escaped, since the browser inserts these texts as HTML.
// One walk per generator; the result object must outlive it and is not touched by anyone else
// during the walk.
#pragma once

#include "WebServer/Common/JsonUtil.h"
#include "readmode/ReadModeOptions.h"
#include "readmode/model/Model.h"
#include "readmode/model/TaskOrg.h"

#include <vector>

namespace TealProxy::ReadMode {

class JsonGenerator : public Visitor
{
public:
    JsonGenerator(const ReadModeOptions& options, JsonUtil::Value& result)
        : options_(options), result_(result)
    {
    }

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
    // A new content object of that kind in the current array.
    JsonUtil::Value& content(const char* type);
    void field(const ReadMode::Field& field, const char* type);
    void taskOrgNode(JsonUtil::Value& nodes, const TaskOrgNode& node, int level);

    const ReadModeOptions& options_;
    JsonUtil::Value& result_;
    std::vector<JsonUtil::Value*> stack_; // the arrays that sections and contents go into
};

// Helpers of the generator's units.
namespace JsonText {

// Sets a member holding the text as an HTML fragment (see escapeHtml).
void SetHtml(JsonUtil::Value& object, const char* name, const std::string& text);
// Adds the array of the texts as HTML fragments.
void AddHtmlArray(JsonUtil::Value& object, const char* name, const std::vector<std::string>& texts);
// Adds the array of rows, each an array of the texts as HTML fragments.
void AddHtmlRows(JsonUtil::Value& object, const char* name,
                 const std::vector<std::vector<std::string>>& rows);
// Adds the array of {"ref","txt"} note objects.
void AddNotes(JsonUtil::Value& object, const char* name, const std::vector<TableNote>& notes);
// Sets a number member from a double.
void SetDouble(JsonUtil::Value& object, const char* name, double value);

} // namespace JsonText

} // namespace TealProxy::ReadMode
