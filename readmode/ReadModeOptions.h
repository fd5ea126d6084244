// The print settings of one read-mode call: captions of the header's centre line, caption and
// set-name conversion, how coded values are shown, and column limits. Built per call, filled by
// Fill (nothing is cached), read-only afterwards.
#pragma once

#include <string>

namespace TealProxy::ReadMode {

struct ReadModeOptions
{
    // Reads the captions (error-text table, else built-in English) and the three Personal
    // "Editor/Options" keys.
    void Fill();
    // Column limit of the duty and emission-control matrices.
    int maxColDut() const { return ShowItems != 0 ? 13 : 19; }

    std::string operationCaption; // display text "Operation"
    std::string exerciseCaption;  // display text "Exercise"
    std::string fromCaption;      // display text "from"
    bool ConvertCaptions = true;  // title case (else capitals) for definition captions
    bool SetNames = true;         // long set names (else short) in headings
    int ShowItems = 0;            // coded values: 0 value, 1 value " : " explanation, 2 explanation
    int maxColTbl = 9;            // most used columns of a table of segments
    bool includePositionFieldMarkers = false;
};

} // namespace TealProxy::ReadMode
