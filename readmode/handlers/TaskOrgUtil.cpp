/*
 * Helpers that cut hierarchy-number text using ASCII-only character tests, so digits and letters
 * of other scripts count as neither.
 */
#include "readmode/handlers/TaskOrgUtil.h"

#include <algorithm>
#include <climits>

namespace TealProxy::ReadMode {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsLetterOrDigit(char c)
{
    return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

std::string TaskOrgUtil::HierarchyText(const std::string& text)
{
    const std::size_t first = text.find_first_of("1234567890");
    return first == std::string::npos ? std::string() : text.substr(first);
}

std::string TaskOrgUtil::FirstComponent(const std::string& text)
{
    return text.substr(0, text.find_first_of(".,"));
}

int TaskOrgUtil::SeparatorCount(const std::string& text)
{
    return static_cast<int>(
        std::count_if(text.begin(), text.end(), [](char c) { return c == '.' || c == ','; }));
}

std::string TaskOrgUtil::ParentNumber(const std::string& text)
{
    const std::size_t last = text.rfind('.');
    // "1.2.3" gives "1.2"; a comma is not a separator here, so "1,2" has no parent.
    return last == std::string::npos ? std::string() : text.substr(0, last);
}

std::string TaskOrgUtil::ScriptId(const std::string& text)
{
    std::string id = text;
    // E.g. "1.2" gives "1_2".
    std::replace_if(
        id.begin(), id.end(), [](char c) { return !IsLetterOrDigit(c); }, '_');
    return id;
}

int TaskOrgUtil::LeadingInteger(const std::string& text)
{
    long long value = 0;
    for (char c : text) {
        if (!IsDigit(c)) {
            break;
        }
        // Capping at each step keeps value at or below INT_MAX, so value * 10 never overflows long
        // long; "12a" gives 12.
        value = std::min<long long>(value * 10 + (c - '0'), INT_MAX);
    }
    return static_cast<int>(value);
}

} // namespace TealProxy::ReadMode
