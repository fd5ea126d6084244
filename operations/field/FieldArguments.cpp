/*
 * Converts between JSON arrays and the zero-terminated int arrays that the template getters and
 * setters use, one function for each direction.
 */
#include "operations/field/FieldArguments.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace TealProxy::Operations {

std::unique_ptr<int[]> PositiveIntList(const JsonUtil::Value& array)
{
    std::vector<int> values;
    if (array.is_array()) {
        for (const JsonUtil::Value& element : array) {
            // The range is checked as long long before get<int>, so a value above the int maximum
            // is skipped rather than narrowed; a float element such as 2.5 is skipped too.
            if (element.is_number_integer() && element.get<long long>() > 0 &&
                element.get<long long>() <= std::numeric_limits<int>::max()) {
                values.push_back(element.get<int>());
            }
        }
    }
    if (values.empty()) {
        return nullptr;
    }
    // make_unique<int[]> value-initialises, so the extra slot holds the terminating 0: [3, 7]
    // becomes {3, 7, 0}.
    auto list = std::make_unique<int[]>(values.size() + 1);
    std::copy(values.begin(), values.end(), list.get());
    return list;
}

JsonUtil::Value IntArray(const int* values)
{
    JsonUtil::Value array = JsonUtil::Value::array();
    // A null pointer skips the loop, and the walk stops at the first 0.
    for (const int* v = values; v && *v != 0; ++v) {
        array.push_back(*v);
    }
    return array;
}

} // namespace TealProxy::Operations
