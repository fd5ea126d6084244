// Writing a JSON text straight into a string, member by member and element by element, for
// answers too long to build as a value first (a list of errors as long as the message). The bytes
// are those Write gives for the same value.
#pragma once

#include "proxy/json/JsonUtil.h"

#include <string>
#include <string_view>
#include <vector>

namespace JsonUtil {

// '[' on construction, ']' on destruction; Element separates the elements.
class ArrayText
{
public:
    explicit ArrayText(std::string& out);
    ArrayText(const ArrayText&) = delete;
    ArrayText& operator=(const ArrayText&) = delete;
    ~ArrayText();

    // The text to append the next element to.
    std::string& Element();

private:
    std::string& out_;
    bool first_ = true;
};

// '{' on construction, '}' on destruction. Members keep the order they are written in and, as the
// set helpers have it, a name may be written twice.
class ObjectText
{
public:
    explicit ObjectText(std::string& out);
    ObjectText(const ObjectText&) = delete;
    ObjectText& operator=(const ObjectText&) = delete;
    ~ObjectText();

    void Int(std::string_view name, int value);
    void String(std::string_view name, std::string_view value);
    void Strings(std::string_view name, const std::vector<std::string>& values);
    // Each member of object (an object value) in its order, written as Write writes it.
    void Members(const Value& object);
    // The text to append the value of a member of that name to.
    std::string& Member(std::string_view name);

private:
    std::string& out_;
    bool first_ = true;
};

} // namespace JsonUtil
