// Parsing of whole JSON texts in time that grows with the text's length, whatever the number of
// members an object has.
#include "proxy/json/JsonUtil.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <utility>
#include <vector>

namespace JsonUtil {
namespace {

// Builds the value from the parser's events. Members of an object are collected with names that
// can be moved, and the object is made once it is complete: letting the ordered object insert
// them one by one would look each name up among all members before it, which makes an object
// with many members cost the square of their number.
class Builder
{
public:
    using Json = Value;

    bool null() { return add(Value()); }
    bool boolean(bool value) { return add(Value(value)); }
    bool number_integer(Value::number_integer_t value) { return add(Value(value)); }
    bool number_unsigned(Value::number_unsigned_t value) { return add(Value(value)); }
    bool number_float(Value::number_float_t value, const std::string& /*text*/) { return add(Value(value)); }
    bool string(std::string& value) { return add(Value(std::move(value))); }
    bool binary(Value::binary_t& value) { return add(Value::binary(std::move(value))); }

    bool start_object(std::size_t /*count*/) { return open(true); }
    bool key(std::string& name)
    {
        frames_.back().pendingName = std::move(name);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t /*count*/) { return open(false); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                     const nlohmann::detail::exception& error)
    {
        throw std::invalid_argument(error.what());
    }

    Value take() { return std::move(root_); }

private:
    struct Frame
    {
        bool isObject = false;
        std::vector<std::pair<std::string, Value>> members;
        Value::array_t elements;
        std::string pendingName;
    };

    bool open(bool isObject)
    {
        if (frames_.size() >= static_cast<std::size_t>(kMaxParseDepth)) {
            throw std::invalid_argument("JSON text nested too deeply");
        }
        frames_.emplace_back().isObject = isObject;
        return true;
    }

    bool close()
    {
        Frame frame = std::move(frames_.back());
        frames_.pop_back();
        return add(frame.isObject ? MakeObject(std::move(frame.members)) : Value(std::move(frame.elements)));
    }

    bool add(Value value)
    {
        if (frames_.empty()) {
            root_ = std::move(value);
        } else if (Frame& top = frames_.back(); top.isObject) {
            top.members.emplace_back(std::move(top.pendingName), std::move(value));
        } else {
            top.elements.push_back(std::move(value));
        }
        return true;
    }

    // A name given twice keeps the place of its first member and the value of its last, as the
    // ordered object itself does. Duplicates are found by sorting, which no choice of names slows.
    static Value MakeObject(std::vector<std::pair<std::string, Value>> members)
    {
        std::vector<std::size_t> order(members.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return members[a].first < members[b].first; });
        std::vector<bool> dropped(members.size(), false);
        for (std::size_t runStart = 0; runStart < order.size();) {
            std::size_t runEnd = runStart + 1;
            while (runEnd < order.size() && members[order[runEnd]].first == members[order[runStart]].first) {
                dropped[order[runEnd]] = true;
                ++runEnd;
            }
            if (runEnd - runStart > 1) {
                members[order[runStart]].second = std::move(members[order[runEnd - 1]].second);
            }
            runStart = runEnd;
        }
        Value object = Value::object();
        auto& target = object.get_ref<Value::object_t&>();
        target.reserve(members.size());
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (!dropped[i]) {
                target.emplace_back(std::move(members[i].first), std::move(members[i].second));
            }
        }
        return object;
    }

    std::vector<Frame> frames_;
    Value root_;
};

} // namespace

Value Parse(std::string_view text)
{
    Builder builder;
    try {
        Value::sax_parse(text.begin(), text.end(), &builder);
    } catch (const Value::exception& e) {
        throw std::invalid_argument(e.what());
    }
    return builder.take();
}

} // namespace JsonUtil
