/*
 * Turns the JSON parser's ParseError into API error 50006: an error inside a member becomes a
 * bad-character or bad-argument error naming that member, anything else a generic "not JSON" cause
 * that keeps only the parser's position. The public functions differ in how they treat empty text,
 * all going through Read or CheckParses and then Refuse.
 */
#include "proxy/ArgumentParsing.h"

#include "proxy/json/ProxyError.h"

#include <stdexcept>

namespace TealProxy::ProxyFunctions {

namespace {

// What the parser found, without the argument text it quotes: the cause goes into the program log,
// where argument values stay out.
std::string NotJsonCause(const std::string& parserText)
{
    std::string cause = "the arguments are not JSON";
    const std::string at = "parse error at ";
    if (const std::size_t from = parserText.find(at); from != std::string::npos) {
        const std::size_t start = from + at.size();
        cause += " (error at " + parserText.substr(start, parserText.find(':', start) - start) + ")";
    } else if (parserText.find("nested too deeply") != std::string::npos) {
        cause += " the server reads: nested too deeply";
    }
    return cause;
}

[[noreturn]] void Refuse(const JsonUtil::ParseError& error)
{
    // A column above zero means the bad character's place in the member's text is known; otherwise
    // only the member and the problem are given.
    if (!error.Member().empty()) {
        if (error.Column() > 0) {
            JsonUtil::ThrowBadCharacter(error.Member(), error.Line(), error.Column(), error.Problem());
        }
        JsonUtil::ThrowBadArgument(error.Member(), error.Problem());
    }
    ThrowProxyError(ErrorCode::kBadArgument, NotJsonCause(error.what()));
}

JsonUtil::Value Read(std::string_view arguments)
{
    try {
        return JsonUtil::Parse(arguments);
    } catch (const JsonUtil::ParseError& error) {
        // Refuse never returns, so nothing follows the catch.
        Refuse(error);
    }
}

} // namespace

void RequireReadableArguments(std::string_view arguments)
{
    // Empty text is a call without arguments and is not parsed.
    if (arguments.empty()) {
        return;
    }
    try {
        // CheckParses only validates; no parsed value is kept.
        JsonUtil::CheckParses(arguments);
    } catch (const JsonUtil::ParseError& error) {
        Refuse(error);
    }
}

JsonUtil::Value ParseArgumentsOr50006(const std::string& arguments)
{
    // Empty text is not special here: it goes to the parser and, failing there, is refused as not
    // JSON.
    return Read(arguments);
}

std::optional<JsonUtil::Value> ParseArgumentsIfValid(const std::string& arguments)
{
    if (arguments.empty()) {
        return std::nullopt;
    }
    return Read(arguments);
}

int RequiredInt(const JsonUtil::Value& arguments, const char* name, const char* unit, int line)
{
    return JsonUtil::RequiredInt(arguments, name, unit, line);
}

} // namespace TealProxy::ProxyFunctions
