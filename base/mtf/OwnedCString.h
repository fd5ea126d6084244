// Holder of a NUL-terminated text returned by a forms engine call: frees it with free() when it owns it.
#pragma once

#include <cstdlib>
#include <string>
#include <utility>

namespace Forms::Engine {

class OwnedCString
{
public:
    OwnedCString() = default;
    OwnedCString(char* text, bool owns) : text_(text), owns_(owns) {}
    OwnedCString(const OwnedCString&) = delete;
    OwnedCString& operator=(const OwnedCString&) = delete;
    OwnedCString(OwnedCString&& other) noexcept
        : text_(std::exchange(other.text_, nullptr)), owns_(std::exchange(other.owns_, false))
    {
    }
    OwnedCString& operator=(OwnedCString&& other) noexcept
    {
        if (this != &other) {
            Reset();
            text_ = std::exchange(other.text_, nullptr);
            owns_ = std::exchange(other.owns_, false);
        }
        return *this;
    }
    ~OwnedCString() { Reset(); }

    const char* Get() const { return text_; }
    // The text, empty when null.
    std::string Str() const { return text_ ? std::string(text_) : std::string(); }
    bool Owns() const { return owns_; }

private:
    void Reset()
    {
        if (owns_)
            std::free(text_);
        text_ = nullptr;
        owns_ = false;
    }

    char* text_ = nullptr;
    bool owns_ = false;
};

} // namespace Forms::Engine
