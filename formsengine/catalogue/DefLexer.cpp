// Tokeniser of the definition file format.
#include "formsengine/catalogue/DefLexer.h"

#include "base/engine/EngineException.h"

namespace Forms::Engine::Cat {

namespace {

[[noreturn]] void Fail(const std::string& file, int line, const std::string& what)
{
    throw Exception(kDataError, "Engine data error: " + file + ":" + std::to_string(line) + ": " + what);
}

// '\r' counts as blank, so a file with CRLF line ends lexes the same as one with LF.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// Reads a token starting at pos (a quoted string or a run of non-blank characters up to '=' when
// stopAtEquals). Returns false at the end of the line or at a comment.
bool ReadToken(std::string_view line, std::size_t& pos, std::string& out, bool& quoted,
               const std::string& file, int lineNo)
{
    // Leading blanks are skipped; a '#' reached here starts a comment, but a '#' inside a quoted
    // string does not.
    while (pos < line.size() && IsBlank(line[pos])) {
        ++pos;
    }
    if (pos >= line.size() || line[pos] == '#') {
        return false;
    }
    out.clear();
    quoted = false;
    if (line[pos] == '"') {
        quoted = true;
        ++pos;
        while (true) {
            if (pos >= line.size()) {
                Fail(file, lineNo, "unterminated string");
            }
            char c = line[pos++];
            if (c == '"') {
                break;
            }
            if (c == '\\') {
                if (pos >= line.size()) {
                    Fail(file, lineNo, "unterminated string");
                }
                char e = line[pos++];
                if (e == 'n') {
                    out += '\n';
                } else {
                    out += e;
                }
                continue;
            }
            out += c;
        }
        return true;
    }
    // An unquoted token stops at a blank, '=' or '"', so a"b" yields two tokens. If pos stands on
    // '=', the token is empty, and LexDefinitions reports that as an attribute without a name.
    while (pos < line.size() && !IsBlank(line[pos]) && line[pos] != '=' && line[pos] != '"') {
        out += line[pos++];
    }
    return true;
}

} // namespace

std::vector<DefLine> LexDefinitions(std::string_view text, const std::string& fileName)
{
    std::vector<DefLine> lines;
    int lineNo = 0;
    std::size_t start = 0;
    // The <= also handles a last line without '\n'; empty text gives one empty line and no
    // entries.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view raw = text.substr(start, end - start);
        ++lineNo;
        DefLine line;
        line.number = lineNo;
        std::size_t pos = 0;
        std::string token;
        bool quoted = false;
        while (ReadToken(raw, pos, token, quoted, fileName, lineNo)) {
            // Only an unquoted name directly followed by '=' is an attribute: "k=v" is one, "k =v"
            // is not.
            if (!quoted && pos < raw.size() && raw[pos] == '=') {
                if (token.empty()) {
                    Fail(fileName, lineNo, "attribute without a name");
                }
                ++pos;
                std::string value;
                bool valueQuoted = false;
                // "key=" followed by a blank, a '#' or the line end gives an empty value. A
                // repeated key keeps the last value.
                if (pos < raw.size() && !IsBlank(raw[pos]) && raw[pos] != '#') {
                    ReadToken(raw, pos, value, valueQuoted, fileName, lineNo);
                }
                line.attrs[token] = value;
            } else {
                line.words.push_back(token);
            }
        }
        // Blank and comment-only lines are dropped, but lineNo still counted them, so the numbers
        // in error messages match the file.
        if (!line.words.empty() || !line.attrs.empty()) {
            if (line.words.empty()) {
                Fail(fileName, lineNo, "line without a keyword");
            }
            lines.push_back(std::move(line));
        }
        if (end == text.size()) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

// Writes the escapes that ReadToken reads back: a"b becomes "a\"b", and a line break becomes \n.
std::string QuoteDef(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

} // namespace Forms::Engine::Cat
