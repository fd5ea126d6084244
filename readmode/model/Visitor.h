// The output visitor of the read-mode model: one operation per kind of node, called in model order
// by Message::accept. Implementations (the JSON and HTML writers) get every node by const reference
// for the duration of the call and keep no pointer into the model afterwards.
#pragma once

namespace TealProxy::ReadMode {

class Message;
class Section;
class ComPlan;
class EmconTable;
class DutyTable;
class TaskOrg;
class Table;
class WideField;
class Field;

class Visitor
{
public:
    Visitor() = default;
    Visitor(const Visitor&) = delete;
    Visitor& operator=(const Visitor&) = delete;
    virtual ~Visitor() = default;

    virtual void beginSection(const ReadMode::Section& section) = 0;
    virtual void beginDocument(const ReadMode::Message& message) = 0;
    virtual void endSection(const ReadMode::Section& section) = 0;
    virtual void endDocument(const ReadMode::Message& message) = 0;
    virtual void ComPlan(const ReadMode::ComPlan& plan) = 0;
    virtual void EmconTable(const ReadMode::EmconTable& table) = 0;
    virtual void DutyTable(const ReadMode::DutyTable& table) = 0;
    virtual void TaskOrg(const ReadMode::TaskOrg& organisation) = 0;
    virtual void Table(const ReadMode::Table& table) = 0;
    virtual void WideField(const ReadMode::WideField& field) = 0;
    virtual void Field(const ReadMode::Field& field) = 0;
};

} // namespace TealProxy::ReadMode
