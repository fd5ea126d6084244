/*
 * Flattens a tree's JSON array into an ordered list of (place, value) pairs by a recursive walk,
 * and turns two such lists into a one-line report of how they differ. Collect passes the label of
 * the nearest enclosing set down to children, and shares one per-key occurrence counter across the
 * whole walk, so set numbers follow document order over the entire tree. ValuesDifference matches
 * values as a multiset, so it can tell lost and new values apart from a mere change of order.
 */
#include "tests/e2e/TreeValues.h"

#include <map>
#include <vector>

namespace E2e {

namespace {

using Json = nlohmann::ordered_json;

// `set` is the label of the nearest enclosing set ("" at the top). `seen` counts each set key's
// occurrences so far, across siblings and depths alike.
void Collect(const Json& nodes, const std::string& set, std::map<std::string, int>& seen, FieldValues& out)
{
    if (!nodes.is_array()) {
        return;
    }
    for (const Json& node : nodes) {
        const std::string kind = node.value("t", "");
        std::string here = set;
        // A SET node without "id" or "setId" keeps its parent's label. The second GEODATUM set met
        // anywhere in the tree becomes "GEODATUM#2".
        if (kind == "SET" && node.contains("setId") && node.contains("id")) {
            const std::string key = node["setId"];
            here = key + "#" + std::to_string(++seen[key]);
        }
        // "-" is the no-data marker: an empty field, whichever form it came through.
        if (kind == "FLD" && node.contains("v") && node["v"].is_string() && node["v"] != "-" &&
            !node["v"].get<std::string>().empty()) {
            // A missing "an" or "can" reads as 0. A node with an "an" of 2 and a "can" of 3 inside
            // REF#1 gives "REF#1 field 2.3".
            std::string place = here + " field " + std::to_string(node.value("an", 0));
            if (node.contains("can")) {
                place += "." + std::to_string(node.value("can", 0));
            }
            out.push_back({place, node["v"]});
        }
        // Children are walked with `here`, so fields nested in groups still carry their set's
        // label. A field node's own children are walked too.
        if (node.contains("children")) {
            Collect(node["children"], here, seen, out);
        }
    }
}

} // namespace

FieldValues TreeFieldValues(const Json& message)
{
    FieldValues values;
    // The counter is fresh for each call, so set numbering starts at 1 for every message.
    std::map<std::string, int> seen;
    Collect(message, "", seen, values);
    return values;
}

std::string ShownValue(const std::string& value)
{
    // The JSON text quotes and escapes the value, so quotes or newlines inside it keep the report
    // on one line.
    return Json(value).dump();
}

std::string ValuesDifference(const FieldValues& expected, const FieldValues& got)
{
    // The comparison is in order, so the same values in another order fall through to the report.
    if (got == expected) {
        return "";
    }
    // Each value of `other` may absorb at most one equal value of `from`, so duplicates count:
    // from {A, A} against {A} leaves {A}.
    const auto without = [](const FieldValues& from, const FieldValues& other) {
        FieldValues left;
        std::vector<bool> used(other.size(), false);
        for (const FieldValue& v : from) {
            bool found = false;
            for (std::size_t i = 0; i < other.size() && !found; ++i) {
                if (!used[i] && other[i] == v) {
                    used[i] = found = true;
                }
            }
            if (!found) {
                left.push_back(v);
            }
        }
        return left;
    };
    const auto list = [](const FieldValues& values) {
        std::string text;
        // At most three values are shown, and ", ..." marks any more.
        for (std::size_t i = 0; i < values.size() && i < 3; ++i) {
            text += (i ? ", " : "") + values[i].place + " " + ShownValue(values[i].value);
        }
        return text + (values.size() > 3 ? ", ..." : "");
    };
    const FieldValues gone = without(expected, got);
    const FieldValues came = without(got, expected);
    // When every expected value was found in `got`, the report opens with the order remark,
    // whether or not extra values came back.
    std::string what = gone.empty() ? "the values are in another order" : "lost " + list(gone);
    if (!came.empty()) {
        what += "; came back instead: " + list(came);
    }
    return what + " (" + std::to_string(expected.size()) + " values before, " + std::to_string(got.size()) +
           " after)";
}

} // namespace E2e
