// Hierarchy numbers of task elements ("1", "1.2", "TG 1.2"): the pieces the task-organisation
// handler orders and links by, and the identifier a writer may use for an element in script or
// markup. All work on plain text and never throw.
#pragma once

#include <string>

namespace TealProxy::ReadMode {

class TaskOrgUtil
{
public:
    // From the first decimal digit to the end; "" when there is no digit.
    static std::string HierarchyText(const std::string& text);
    // Before the first "." or ","; all of the text when it has neither.
    static std::string FirstComponent(const std::string& text);
    // The number of "." and "," characters.
    static int SeparatorCount(const std::string& text);
    // Before the last "."; "" when there is none.
    static std::string ParentNumber(const std::string& text);
    // The text with "." and every other character but ASCII letters and digits replaced by "_",
    // so that it is safe as an identifier; two numbers that give the same id count as one.
    static std::string ScriptId(const std::string& text);
    // The value of the leading decimal digits; 0 when there are none, saturated at INT_MAX.
    static int LeadingInteger(const std::string& text);
};

} // namespace TealProxy::ReadMode
