// The process-wide table of error and user texts, filled from the error-text XML file
// (root "zul", elements "text" with "key" and "value").
#pragma once

#include <functional>
#include <string>

namespace TealProxy {

// Receives the texts of numeric keys 0..29999, which belong to the forms engine
// (the engine context passes Forms::Engine::SetErrorString).
using EngineErrorTextSink = std::function<void(unsigned code, const std::string& text)>;

// Reads the file: keys 0..29999 go to engineTexts, every other key into the table (a later
// element with the same key replaces the earlier text). Values are converted from UTF-8 to the
// default code page. A file that does not parse or whose root is not "zul" loads nothing; parser
// messages go to the program log. No network access, no external entities.
void LoadErrorTexts(const std::string& path, const EngineErrorTextSink& engineTexts);

// True and the text when the key is in the table; false with text unchanged otherwise.
bool LookupErrorText(const std::string& key, std::string& text);
bool LookupErrorTextByCode(int code, std::string& text);

// Empties the table (for tests and a fresh load).
void ClearErrorTexts();

} // namespace TealProxy
