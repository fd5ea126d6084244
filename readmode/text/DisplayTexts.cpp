/*
 * Finds the text shown for a definition key: the error-text table that ProxyContext reads comes
 * first, then a fixed table of built-in English texts, then the empty string. BuiltInTexts builds
 * its map on first use only, as a function-local static, which C++ initialises once even when
 * several threads arrive together. BuiltInText hands out pointers to string literals, so they stay
 * valid for the whole run of the program. DisplayText layers the two sources, and BuiltInText can
 * also be called on its own when only the English text is wanted.
 */
#include "readmode/text/DisplayTexts.h"

#include "proxy/ProxyContext.h"

#include <map>

namespace TealProxy::ReadMode {

namespace {

// The header's words, then the emission-control texts (the same as readmode/data/emcon-texts.xml,
// the file translators start from).
const std::map<std::string, const char*, std::less<>>& BuiltInTexts()
{
    // Keys are matched exactly and case-sensitively, so "from" and "Operation" must be asked for
    // with that case. Each key has to be unique: std::map's initializer-list constructor keeps the
    // first entry for a key and silently drops any later one. std::less<> makes the comparator
    // transparent, so find could take a string_view or a char pointer without building a
    // std::string first.
    static const std::map<std::string, const char*, std::less<>> texts = {
        {"Operation", "Operation"},
        {"Exercise", "Exercise"},
        {"from", "from"},
        {"AIRCRAFT_CARRIERS", "Aircraft carriers"},
        {"CRUISERS", "Cruisers"},
        {"DESTROYERS_FRIGATES", "Destroyers and frigates"},
        {"PATROL_BOATS", "Patrol boats"},
        {"MINESWEEPER_HUNTER", "Minesweepers and minehunters"},
        {"SUBMARINES", "Submarines"},
        {"LANDING_SHIP_CRAFT", "Landing ships and craft"},
        {"MAIN_BODY", "Main body"},
        {"SCREEN_UNITS", "Screen units"},
        {"PICKETS", "Pickets"},
        {"UNREP_GROUP", "Replenishment group"},
        {"AMPHIBIOUS_GROUP", "Amphibious group"},
        {"MERCHANTS_CONVOY", "Merchants in convoy"},
        {"HELICOPTERS", "Helicopters"},
        {"ASW_AIRCRAFT", "ASW aircraft"},
        {"ATTACK_AIRCRAFT", "Attack aircraft"},
        {"AEW_AIRCRAFT", "AEW aircraft"},
        {"MP_AIRCRAFT", "Maritime patrol aircraft"},
        {"RECON_AIRCRAFT", "Reconnaissance aircraft"},
        {"STRIKE_AIRCRAFT", "Strike aircraft"},
        {"TANKER_AIRCRAFT", "Tanker aircraft"},
        {"CAP_AIRCRAFT", "CAP aircraft"},
        {"ALL_BANDS", "Radar, all bands"},
        {"A_B_BANDS", "Radar, A-B bands"},
        {"C_D_BANDS", "Radar, C-D bands"},
        {"E_F_BANDS", "Radar, E-F bands"},
        {"G_H_BANDS", "Radar, G-H bands"},
        {"I_BANDS", "Radar, I band"},
        {"J_BANDS", "Radar, J band"},
        {"K_BANDS", "Radar, K band"},
        {"CCA_ASI_RADAR", "CCA and ASI radar"},
        {"ALL_NAVAIDS", "All navigation aids"},
        {"UHF_VHF_BEACON", "UHF/VHF beacon"},
        {"LF_MF_BEACON", "LF/MF beacon"},
        {"RADALT_DOPPLER", "Radar altimeter and Doppler"},
        {"IFF_INTERROGATOR", "IFF interrogator"},
        {"IFF_TRANSPONDER", "IFF transponder"},
        {"IFF_MODE_INTERROGATOR", "IFF mode interrogator"},
        {"IFF_MODE_TRANSPONDER", "IFF mode transponder"},
        {"RADAR_TRANSPONDER", "Radar transponder"},
        {"TACAN", "TACAN"},
        {"AIS", "AIS"},
        {"ALL_JAMMERS", "All jammers"},
        {"C_D_BAND_JAMMERS", "C-D band jammers"},
        {"E_F_BAND_JAMMERS", "E-F band jammers"},
        {"G_H_BAND_JAMMERS", "G-H band jammers"},
        {"I_BAND_JAMMERS", "I band jammers"},
        {"J_BAND_JAMMERS", "J band jammers"},
        {"K_BAND_JAMMERS", "K band jammers"},
        {"CHAFF_CHARLIE", "Chaff Charlie"},
        {"ALL_DECM", "All DECM"},
        {"ECHO_ENHANCERS", "Echo enhancers"},
        {"RADAR_DECOYS", "Radar decoys"},
        {"COMM_JAMMERS", "Communications jammers"},
        {"ALL_EQUIPMENT", "All underwater equipment"},
        {"FATHOMETERS", "Echo sounders"},
        {"UW_TELEPHONE", "Underwater telephone"},
        {"TOWED_DECOYS", "Towed decoys"},
        {"SIMULATORS", "Simulators"},
        {"IND_ACTIVE_DECOYS", "Independent active decoys"},
        {"SONAR_BELOW_6", "Sonar below 6 kHz"},
        {"SONAR_6_15", "Sonar 6-15 kHz"},
        {"SONAR_ABOVE_15", "Sonar above 15 kHz"},
        {"EER_ACTIVE_SONOBUOYS", "EER and active sonobuoys"},
        {"SONAR_JAMMERS", "Sonar jammers"},
        {"PROPELLER_CAVITATION", "Propeller cavitation"},
        {"ALL_UHF_COMM", "All UHF communications"},
        {"LINK_UHF", "Link, UHF"},
        {"UHF_SHIP_SHIP", "UHF ship-ship"},
        {"UHF_SHIP_AIR", "UHF ship-air"},
        {"VHF", "VHF"},
        {"ALL_HF_MF_COMM", "All HF/MF communications"},
        {"HF_MF_SHIP_SHIP", "HF/MF ship-ship"},
        {"HF_MF_SHIP_SHORE", "HF/MF ship-shore"},
        {"HF_MF_SHIP_AIR", "HF/MF ship-air"},
        {"LINK_MF_HF", "Link, MF/HF"},
        {"EHF_SATCOM", "EHF SATCOM"},
        {"SHF_SATCOM", "SHF SATCOM"},
        {"UHF_SATCOM", "UHF SATCOM"},
        {"COMMERCIAL_SATCOM", "Commercial SATCOM"},
        {"CELLULAR_TELEPHONE", "Cellular telephone"},
        {"VISUAL_COMM_DIR", "Visual communications, directional"},
        {"VISUAL_COMM_OMNI", "Visual communications, all-round"},
        {"STARSHELL_FLARES", "Starshell and flares"},
        {"PANEL_MARKER_LGTS", "Panel and marker lights"},
        {"IR_DECOYS", "IR decoys"},
        {"IILLUMINATION_IR", "IR illumination"},
        {"IR_COMM", "IR communications"},
        {"LASERS", "Lasers"},
        {"NAV_POSITION_LGTS", "Navigation and position lights"},
    };
    // The reference is to the static map, which lives until the program ends, so callers may keep
    // it.
    return texts;
}

} // namespace

// For example, "SONAR_6_15" gives "Sonar 6-15 kHz", while "sonar_6_15" or any key not listed gives
// null. None of the built-in texts is empty, so null is the only sign that a key has no built-in
// text.
const char* BuiltInText(const std::string& key)
{
    const auto& texts = BuiltInTexts();
    const auto it = texts.find(key);
    return it == texts.end() ? nullptr : it->second;
}

// For example, "PICKETS" with no entry in the error-text table gives "Pickets", and a key found in
// neither source gives "".
std::string DisplayText(const std::string& key)
{
    std::string text;
    // As soon as GetErrorText reports the key found, its text is returned as it stands, even when
    // it is empty, and the built-in table is not consulted. This order lets a translated
    // error-text file override the English texts key by key.
    if (ProxyFunctions::ProxyContext::GetErrorText(key, text)) {
        return text;
    }
    // The literal is copied into a std::string, so the caller owns the result.
    const char* builtIn = BuiltInText(key);
    return builtIn ? std::string(builtIn) : std::string();
}

} // namespace TealProxy::ReadMode
