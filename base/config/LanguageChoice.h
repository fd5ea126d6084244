// Choosing the language variant of an interface or help file from a browser's weighted language
// list ("Accept-Language" form: "en-US,en;q=0.8,de;q=0.5"), with a fall-back from a regional
// language to its base language and finally to the file without language.
#pragma once

#include <string>

namespace TealConfig {

// The next entry's language tag and weight (1 unless "q=" says otherwise; a "q" that is not a
// decimal number gives 0). Advances pos to the next entry, or to -1 when the list is exhausted
// (the answer is then ""). Start with pos = 0. A trailing CR LF, CR or LF is ignored.
std::string ParseLanguageList(const std::string& list, long& pos, double& weight);

// Whether a tag may become part of a file name: letters and digits, sub-tags of 1 to 8 characters
// joined by '-'.
bool IsSafeLanguageTag(const std::string& tag);

// The pattern's "%1%" (the last one) filled with "." + language for the best existing variant, or
// with "" when none exists (that name is returned even when the file does not exist). An entry is
// tried only when it is heavier than the best so far; a regional tag falls back to its base
// language when nothing better is found. Existence means a file or a folder.
std::string SelectLanguageFile(const std::string& list, const std::string& pattern);

// SelectLanguageFile over folder/base + "%1%.xml" (translate.xml, translate.de.xml, ...).
std::string SelectLanguageXmlFile(const std::string& list, const std::string& folder,
                                  const std::string& baseName);

// The configured home folder (Shared/TEALHome) joined with "gui/help".
std::string GetGuiHelpFolder();

// "WebHelp" or "WebHelp.<language>": the name of the help folder below baseFolder to use.
std::string SelectWebHelpLanguage(const std::string& list, const std::string& baseFolder);

} // namespace TealConfig
