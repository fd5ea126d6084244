// Per-thread ICU converters for the code-page conversions. ICU converters keep conversion state and
// must never be used by two threads at once, so every thread opens its own and keeps them until it ends.
#pragma once

#include <string>
#include <string_view>
#include <unicode/ucnv.h>

namespace TextConversion {

// The system's default code page: "UTF-8" until SetDefaultName names another. It is held here, not
// by ICU, whose default on Linux is always UTF-8.
void SetDefaultName(const std::string& name);
std::string DefaultName();

// The converter of the default code page; reopened when the default has changed since this thread
// last opened it. Throws std::runtime_error "Create CodePage Converter failed.".
UConverter& DefaultConverter();

// The "utf-8" converter. Throws std::runtime_error "Create UTF-8 Converter failed.".
UConverter& Utf8Converter();

// The converter for a named code page; the empty name means the default code page.
// Throws std::runtime_error "Create CodePage Converter failed." for a name ICU does not know.
UConverter& NamedConverter(std::string_view name);

} // namespace TextConversion
