#include "WebServer/Http/RequestReading.h"

#include "WebServer/Common/HexDigit.h"
#include "WebServer/Http/StatusText.h"
#include "base/log/LoggedText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>

namespace TealProxy::HttpServer {
namespace {

constexpr std::string_view kHeadEnd = "\r\n\r\n";

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view Trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The head up to and with its blank line. Every line of it ends in CR LF: a bare LF or CR would end
// a line for dlib's parser and not here, so the two would not see the same headers (a
// Transfer-Encoding hidden from the body's framing, for one).
std::string ReadHead(std::istream& in)
{
    std::streambuf& source = *in.rdbuf();
    std::string head;
    for (;;) {
        const int c = source.sbumpc();
        if (c == std::char_traits<char>::eof()) {
            throw RequestRefused{400, "Bad Request", "the request ended within its head"};
        }
        const bool crBefore = !head.empty() && head.back() == '\r';
        if ((c == '\n') != crBefore) {
            throw RequestRefused{400, "Bad Request", "a line of the head ends in a bare LF or CR"};
        }
        head.push_back(static_cast<char>(c));
        if (head.ends_with(kHeadEnd)) {
            return head;
        }
        if (head.size() >= kMaxRequestHead) {
            throw RequestRefused{431, "Request Header Fields Too Large", "a request head over 64 KiB"};
        }
    }
}

// Takes the Content-Length lines out of the head and answers the one value. A body framed by a
// Transfer-Encoding is not read: with a Content-Length beside it the two could disagree on where
// the body ends (400), alone it is answered 501 rather than taken for an empty body.
std::optional<std::string> TakeContentLength(std::string& head)
{
    std::optional<std::string> value;
    bool transferEncoding = false;
    std::string kept;
    kept.reserve(head.size());
    std::size_t at = 0;
    bool requestLine = true;
    while (at < head.size()) {
        std::size_t end = head.find("\r\n", at);
        end = end == std::string::npos ? head.size() : end + 2;
        const std::string_view line = std::string_view(head).substr(at, end - at);
        const std::size_t colon = line.find(':');
        if (!requestLine && colon != std::string_view::npos &&
            EqualsIgnoringCase(Trimmed(line.substr(0, colon)), "Content-Length")) {
            if (value) {
                throw RequestRefused{400, "Bad Request", "Content-Length given twice"};
            }
            const std::string_view given = Trimmed(line.substr(colon + 1, line.size() - colon - 3));
            value = std::string(given);
        } else {
            transferEncoding =
                transferEncoding || (!requestLine && colon != std::string_view::npos &&
                                     EqualsIgnoringCase(Trimmed(line.substr(0, colon)), "Transfer-Encoding"));
            kept.append(line);
        }
        requestLine = false;
        at = end;
    }
    if (transferEncoding && value) {
        throw RequestRefused{400, "Bad Request", "both Content-Length and Transfer-Encoding"};
    }
    if (transferEncoding) {
        throw RequestRefused{501, "Not Implemented", "a body with a Transfer-Encoding"};
    }
    head = std::move(kept);
    return value;
}

// Decodes text[from, to) in place to text[at, ...): '+' is a blank, "%XX" the byte XX, in one
// pass; the decoded text is never longer, so it never overtakes what is still to be read. Answers
// the end of the decoded text.
std::size_t DecodeInPlace(std::string& text, std::size_t from, std::size_t to, std::size_t at)
{
    for (std::size_t i = from; i < to; ++i) {
        if (text[i] == '+') {
            text[at++] = ' ';
        } else if (text[i] == '%' && i + 2 < to && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            text[at++] = static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            text[at++] = text[i];
        }
    }
    return at;
}

bool IsFormBody(const dlib::incoming_things& request)
{
    const std::string_view type =
        std::string_view(request.content_type).substr(0, request.content_type.find(';'));
    return (EqualsIgnoringCase(request.request_type, "POST") ||
            EqualsIgnoringCase(request.request_type, "PUT")) &&
           EqualsIgnoringCase(Trimmed(type), "application/x-www-form-urlencoded");
}

// A decoded field: its name and value as places in the body's buffer.
struct FormField
{
    std::size_t name;
    std::size_t value;
    std::size_t end;
};

// Fields are separated by '&' or white space; one without '=' is left out; of a name given twice
// the last value counts, and a name of the URL keeps the URL's value. The fields are decoded in
// the body's own buffer; the longest value then takes the buffer over, the others are copied
// (their bytes grown in reservation first: false, nothing given, when they do not fit).
bool TakeFormFields(std::string& body, dlib::key_value_map& queries, BodyReservation& reservation)
{
    std::map<std::string_view, FormField> fields; // by decoded name: the last one given
    std::size_t decoded = 0;
    std::size_t at = 0;
    while (at < body.size()) {
        const std::size_t end = std::min(body.find_first_of("& \t\r\n\v\f", at), body.size());
        const std::size_t inField = std::string_view(body).substr(at, end - at).find('=');
        if (inField != std::string_view::npos) {
            const std::size_t equals = at + inField;
            FormField field{decoded, 0, 0};
            field.value = DecodeInPlace(body, at, equals, decoded);
            field.end = DecodeInPlace(body, equals + 1, end, field.value);
            decoded = field.end;
            const std::string_view name(body.data() + field.name, field.value - field.name);
            if (!queries.contains(std::string(name))) {
                fields.insert_or_assign(name, field);
            }
        }
        at = end + 1;
    }
    const auto longest = std::max_element(fields.begin(), fields.end(), [](const auto& a, const auto& b) {
        return a.second.end - a.second.value < b.second.end - b.second.value;
    });
    std::size_t copied = 0;
    for (const auto& [name, field] : fields) {
        copied += name.size() + (name == longest->first ? 0 : field.end - field.value);
    }
    if (!reservation.Grow(copied)) {
        return false;
    }
    std::string longestName;
    for (const auto& [name, field] : fields) {
        if (name == longest->first) {
            longestName = name;
        } else {
            queries.emplace(std::string(name), body.substr(field.value, field.end - field.value));
        }
    }
    if (!fields.empty()) {
        const FormField field = longest->second;
        body.erase(0, field.value); // the value moves to the front of its buffer, in place
        body.resize(field.end - field.value);
        queries.emplace(std::move(longestName), std::move(body));
    }
    body = std::string();
    return true;
}

// Whether the line is a request line: a method, a target and an HTTP version ("HTTP/1.1"), one
// blank between each. Without its version it would be read as one of the earliest HTTP, whose
// target runs to the end of the head.
bool IsRequestLine(std::string_view line)
{
    const std::size_t target = line.find(' ');
    const std::size_t version = line.rfind(' ');
    if (target == 0 || target == std::string_view::npos || version <= target + 1 ||
        version + 1 == line.size() ||
        line.substr(target + 1, version - target - 1).find(' ') != std::string_view::npos) {
        return false;
    }
    const std::string_view given = line.substr(version + 1);
    return given.size() == 8 && given.starts_with("HTTP/") &&
           std::isdigit(static_cast<unsigned char>(given[5])) && given[6] == '.' &&
           std::isdigit(static_cast<unsigned char>(given[7]));
}

// Refuses a head that a reader of it and dlib's parser could read as different headers, or that
// names nothing where a name is needed: a NUL, a request line without its version, a header line
// continued on the next (obs-fold: read alone it would be a header of its own), one without a
// colon (dropped by the parser), with white space before its colon, and a Host that names nothing
// (rather than taken for a request without one, which only HTTP/1.0 clients send and the Host
// check lets pass).
void CheckHeadLines(std::string_view head)
{
    if (head.find('\0') != std::string_view::npos) {
        throw RequestRefused{400, "Bad Request", "a NUL in the request head"};
    }
    std::size_t at = head.find("\r\n");
    if (!IsRequestLine(head.substr(0, at))) {
        throw RequestRefused{400, "Bad Request",
                             "the request line '" + ProgramLog::LoggedText(head.substr(0, at)) +
                                 "' is not a method, a target and an HTTP version"};
    }
    while (at + 2 < head.size()) {
        const std::size_t start = at + 2;
        at = head.find("\r\n", start);
        const std::string_view line = head.substr(start, at - start);
        if (line.empty()) {
            break; // the blank line that ends the head
        }
        const std::size_t colon = line.find(':');
        if (line.front() == ' ' || line.front() == '\t') {
            throw RequestRefused{400, "Bad Request", "a header line continued on the next (obs-fold)"};
        }
        if (colon == std::string_view::npos || colon == 0) {
            throw RequestRefused{400, "Bad Request", "a header line without a name and colon"};
        }
        if (line[colon - 1] == ' ' || line[colon - 1] == '\t') {
            throw RequestRefused{400, "Bad Request", "white space before a header's colon"};
        }
        if (EqualsIgnoringCase(line.substr(0, colon), "Host") && Trimmed(line.substr(colon + 1)).empty()) {
            throw RequestRefused{400, "Bad Request", "an empty Host"};
        }
    }
}

} // namespace

unsigned long ReadRequestHead(std::istream& in, dlib::incoming_things& request, unsigned long maxLength)
{
    std::string head = ReadHead(in);
    CheckHeadLines(head);
    const std::optional<std::string> given = TakeContentLength(head);
    unsigned long length = 0;
    if (given) {
        if (given->empty() || given->find_first_not_of("0123456789") != std::string::npos) {
            throw RequestRefused{400, "Bad Request",
                                 "Content-Length '" + ProgramLog::LoggedText(*given) + "'"};
        }
        if (std::from_chars(given->data(), given->data() + given->size(), length).ec != std::errc()) {
            length = std::numeric_limits<unsigned long>::max(); // over any limit
        }
    }
    std::istringstream headOnly(std::move(head));
    try {
        dlib::parse_http_request(headOnly, request, maxLength);
    } catch (const dlib::http_parse_error& error) {
        const auto status = static_cast<unsigned short>(error.http_error_code);
        throw RequestRefused{status, StatusText(status), ProgramLog::LoggedText(error.what())};
    } catch (const std::exception& error) {
        throw RequestRefused{400, "Bad Request", ProgramLog::LoggedText(error.what())};
    }
    if (length > maxLength) {
        throw RequestRefused{413, "Request Entity Too Large",
                             "a body of " + std::to_string(length) + " bytes is over the limit"};
    }
    if (given) {
        request.headers["Content-Length"] = *given;
    }
    return length;
}

bool BodyReservation::Grow(std::size_t bytes)
{
    if (!memory_->Take(client_, bytes, held_)) {
        return false;
    }
    held_ += bytes;
    return true;
}

void BodyReservation::Keep(std::size_t bytes)
{
    if (bytes < held_) {
        memory_->Give(client_, held_ - bytes);
    } else if (bytes > held_ && !memory_->Take(client_, bytes - held_, held_)) {
        memory_->Hold(client_, bytes - held_);
    }
    held_ = bytes;
}

std::optional<BodyReservation> BodyReservation::Split(std::size_t bytes)
{
    BodyReservation part(*memory_, client_);
    const std::size_t moved = std::min(bytes, held_);
    if (moved < bytes && !part.Grow(bytes - moved)) {
        return std::nullopt;
    }
    held_ -= moved;
    part.held_ += moved;
    return part;
}

BodyOutcome ReadRequestBody(std::istream& in, unsigned long length, dlib::incoming_things& request,
                            BodyReservation& reservation, const std::function<void(unsigned long)>& progress)
{
    std::string& body = request.body;
    body.clear();
    // The first block's room, then, once that block has arrived, the whole body's, at the announced
    // length: a buffer that grew on with the body would hold its bytes twice while they are copied.
    // A body that does not come takes no more than a block, and the whole body's room is the
    // system's until bytes arrive in it. Each block is counted before it is read, and the first once
    // more while it is copied.
    body.reserve(std::min<std::size_t>(length, kBodyBlock));
    std::streambuf& source = *in.rdbuf();
    while (body.size() < length) {
        const std::size_t block = std::min<std::size_t>(kBodyBlock, length - body.size());
        if (!reservation.Grow(block)) {
            return BodyOutcome::OverMemory;
        }
        if (body.size() + block > body.capacity()) {
            const std::size_t copied = body.size();
            if (!reservation.Grow(copied)) {
                return BodyOutcome::OverMemory;
            }
            body.reserve(length);
            reservation.Keep(reservation.Held() - copied);
        }
        const std::size_t before = body.size();
        body.resize(before + block);
        std::size_t got = 0;
        while (got < block) {
            const std::streamsize n =
                source.sgetn(body.data() + before + got, static_cast<std::streamsize>(block - got));
            if (n <= 0) {
                body.resize(before + got);
                return BodyOutcome::Ended;
            }
            got += static_cast<std::size_t>(n);
        }
        if (progress) {
            progress(static_cast<unsigned long>(body.size()));
        }
    }
    if (IsFormBody(request) && !TakeFormFields(body, request.queries, reservation)) {
        return BodyOutcome::OverMemory;
    }
    return BodyOutcome::Complete;
}

} // namespace TealProxy::HttpServer
