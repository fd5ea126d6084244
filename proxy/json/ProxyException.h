// The application error at the API boundary: carries the JSON error object that the browser shows.
#pragma once

#include <exception>
#include <string>

namespace TealProxy {

class ProxyException : public std::exception
{
public:
    explicit ProxyException(std::string json) : json_(std::move(json)) {}

    // A fixed text: callers read the error object through Json(), never through what().
    const char* what() const noexcept override { return "a ProxyException"; }
    // The compact JSON error object {"errorMessage", "errorCode", "errorText", "cause", "argument"}.
    const std::string& Json() const noexcept { return json_; }

private:
    std::string json_;
};

} // namespace TealProxy
