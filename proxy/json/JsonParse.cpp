// Parsing of whole JSON texts in time that grows with the text's length, whatever the number of
// members an object has.
#include "proxy/json/JsonStringPlace.h"
#include "proxy/json/JsonUtil.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace JsonUtil {
namespace {

// Where the parser stands, kept as it goes: the member (and array element) whose value it reads, so
// that a text that is no UTF-8 is refused naming its argument.
class ParsePlace
{
public:
    void Open(bool isObject) { levels_.push_back({isObject, 0, {}, false}); }
    void Key(const std::string& name)
    {
        levels_.back().name = name;
        levels_.back().inValue = true;
    }
    // A value of the level ended.
    void Ended()
    {
        if (!levels_.empty()) {
            ++levels_.back().index;
            levels_.back().inValue = false;
        }
    }
    void Close()
    {
        levels_.pop_back();
        Ended();
    }

    // "message[0].v": the members and elements from the top down to the value being read.
    std::string Member() const
    {
        std::string member;
        for (const Level& level : levels_) {
            if (level.isObject) {
                if (!level.inValue) {
                    break; // a member's name is being read
                }
                member += (member.empty() ? "" : ".") + level.name;
            } else {
                member += "[" + std::to_string(level.index) + "]";
            }
        }
        return member;
    }

    // text: the whole JSON text; stopped: the bytes of it the parser had read.
    [[noreturn]] void Refuse(const std::string& parserText, std::string_view text, std::size_t stopped) const
    {
        // The lexer's text of a string that is no UTF-8 text; anything else is no JSON.
        const std::string invalid = "invalid string: ";
        const std::size_t at = parserText.find(invalid);
        if (at == std::string::npos || levels_.empty()) {
            throw ParseError(parserText, "", "");
        }
        std::string problem;
        if (parserText.find("surrogate", at) != std::string::npos) {
            problem = "a lone surrogate escape (half of a character), which no text holds";
        } else if (parserText.find("UTF-8", at) != std::string::npos) {
            problem = "bytes that are no UTF-8 text";
        } else if (parserText.find("control character", at) != std::string::npos) {
            problem = "a control character that JSON must escape";
        } else {
            problem = parserText.substr(at + invalid.size(), parserText.find(';', at) - at - invalid.size());
        }
        const TextConversion::RefusedCharacter place = RefusedInString(text, stopped, problem);
        throw ParseError(parserText, Member(), problem, place.line, place.column);
    }

private:
    struct Level
    {
        bool isObject = false;
        std::size_t index = 0; // of an array: the element being read
        std::string name;      // of an object: the member being read
        bool inValue = false;  // of an object: its value is being read (its name has been)
    };
    std::vector<Level> levels_;
};

// Builds the value from the parser's events, or with build false only follows them (a check that
// builds nothing). Members of an object are collected with names that can be moved, and the object
// is made once it is complete: letting the ordered object insert them one by one would look each
// name up among all members before it, which makes an object with many members cost the square of
// their number.
class Builder
{
public:
    using Json = Value;

    Builder(bool build, std::string_view text) : build_(build), text_(text) {}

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
        place_.Key(name);
        if (build_) {
            frames_.back().pendingName = std::move(name);
        }
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t /*count*/) { return open(false); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t position, const std::string& /*token*/,
                     const nlohmann::detail::exception& error)
    {
        place_.Refuse(error.what(), text_, position);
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
        if (++depth_ > kMaxParseDepth) {
            throw ParseError("JSON text nested too deeply", "", "");
        }
        place_.Open(isObject);
        if (build_) {
            frames_.emplace_back().isObject = isObject;
        }
        return true;
    }

    bool close()
    {
        --depth_;
        place_.Close();
        if (!build_) {
            return true;
        }
        Frame frame = std::move(frames_.back());
        frames_.pop_back();
        return add(frame.isObject ? MakeObject(std::move(frame.members)) : Value(std::move(frame.elements)));
    }

    bool add(Value value)
    {
        if (!value.is_structured()) {
            place_.Ended(); // a container's end was counted when it closed
        }
        if (!build_) {
            return true;
        }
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

    bool build_;
    std::string_view text_;
    std::vector<Frame> frames_;
    Value root_;
    ParsePlace place_;
    int depth_ = 0;
};

} // namespace

namespace {

void Read(std::string_view text, Builder& builder)
{
    try {
        Value::sax_parse(text.begin(), text.end(), &builder);
    } catch (const Value::exception& e) {
        throw ParseError(e.what(), "", "");
    }
}

} // namespace

Value Parse(std::string_view text)
{
    Builder builder(true, text);
    Read(text, builder);
    return builder.take();
}

void CheckParses(std::string_view text)
{
    Builder checker(false, text);
    Read(text, checker);
}

} // namespace JsonUtil
