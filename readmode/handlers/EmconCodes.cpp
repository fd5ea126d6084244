/*
 * Holds the two fixed code tables as function-local statics, built once on the first call and
 * returned by reference for the rest of the program's run. EmconSetHandler turns each table into a
 * map from code to display text, so a lookup finds an entry by its code string and the order of
 * the entries here plays no part in lookups. The EMCONFM sets of a message can later replace the
 * text for a code in that map, but they never change these tables.
 */
#include "readmode/handlers/EmconCodes.h"

namespace TealProxy::ReadMode {

// Unit codes are single letters, and EmconSetHandler looks up a row's unit letters by them. A row
// whose letters are not listed here keeps its bare letters, unless an EMCONFM set has described
// them.
const std::vector<EmconCode>& EmconUnitCodes()
{
    // No category has the letters H, I, P or Z.
    static const std::vector<EmconCode> codes = {
        {"A", "AIRCRAFT_CARRIERS"},   {"B", "CRUISERS"},
        {"C", "DESTROYERS_FRIGATES"}, {"D", "PATROL_BOATS"},
        {"E", "MINESWEEPER_HUNTER"},  {"F", "SUBMARINES"},
        {"G", "LANDING_SHIP_CRAFT"},  {"J", "MAIN_BODY"},
        {"K", "SCREEN_UNITS"},        {"L", "PICKETS"},
        {"M", "UNREP_GROUP"},         {"N", "AMPHIBIOUS_GROUP"},
        {"O", "MERCHANTS_CONVOY"},    {"Q", "HELICOPTERS"},
        {"R", "ASW_AIRCRAFT"},        {"S", "ATTACK_AIRCRAFT"},
        {"T", "AEW_AIRCRAFT"},        {"U", "MP_AIRCRAFT"},
        {"V", "RECON_AIRCRAFT"},      {"W", "STRIKE_AIRCRAFT"},
        {"X", "TANKER_AIRCRAFT"},     {"Y", "CAP_AIRCRAFT"},
    };
    return codes;
}

// Equipment codes are decimal strings without leading zeros, the same form LeadingNumber gives a
// cell's number, so a cell's "12" finds the entry "12". A header number that is not listed stays
// without a name. Several codes share one text key, such as 10 and 20. By EmconColumnKey, 130 is
// placed after 39 and 180 after 89 in the matrix.
const std::vector<EmconCode>& EmconEquipmentCodes()
{
    // Radars 10-25 (two bands share texts), navigation aids 30-39 and 130, jammers and decoys
    // 40-51, underwater 60-71, radio 80-89, satellite and telephone 180-184, optical 90-98.
    static const std::vector<EmconCode> codes = {
        {"10", "ALL_BANDS"},
        {"11", "A_B_BANDS"},
        {"12", "C_D_BANDS"},
        {"13", "E_F_BANDS"},
        {"14", "G_H_BANDS"},
        {"15", "I_BANDS"},
        {"16", "J_BANDS"},
        {"17", "K_BANDS"},
        {"18", "CCA_ASI_RADAR"},
        {"20", "ALL_BANDS"},
        {"21", "E_F_BANDS"},
        {"22", "G_H_BANDS"},
        {"23", "I_BANDS"},
        {"24", "J_BANDS"},
        {"25", "K_BANDS"},
        {"30", "ALL_NAVAIDS"},
        {"31", "UHF_VHF_BEACON"},
        {"32", "LF_MF_BEACON"},
        {"33", "RADALT_DOPPLER"},
        {"34", "IFF_INTERROGATOR"},
        {"35", "IFF_TRANSPONDER"},
        {"36", "IFF_MODE_INTERROGATOR"},
        {"37", "IFF_MODE_TRANSPONDER"},
        {"38", "RADAR_TRANSPONDER"},
        {"39", "TACAN"},
        {"130", "AIS"},
        {"40", "ALL_JAMMERS"},
        {"41", "C_D_BAND_JAMMERS"},
        {"42", "E_F_BAND_JAMMERS"},
        {"43", "G_H_BAND_JAMMERS"},
        {"44", "I_BAND_JAMMERS"},
        {"45", "J_BAND_JAMMERS"},
        {"46", "K_BAND_JAMMERS"},
        {"47", "CHAFF_CHARLIE"},
        {"48", "ALL_DECM"},
        {"49", "ECHO_ENHANCERS"},
        {"50", "RADAR_DECOYS"},
        {"51", "COMM_JAMMERS"},
        {"60", "ALL_EQUIPMENT"},
        {"61", "FATHOMETERS"},
        {"62", "UW_TELEPHONE"},
        {"63", "TOWED_DECOYS"},
        {"64", "SIMULATORS"},
        {"65", "IND_ACTIVE_DECOYS"},
        {"66", "SONAR_BELOW_6"},
        {"67", "SONAR_6_15"},
        {"68", "SONAR_ABOVE_15"},
        {"69", "EER_ACTIVE_SONOBUOYS"},
        {"70", "SONAR_JAMMERS"},
        {"71", "PROPELLER_CAVITATION"},
        {"80", "ALL_UHF_COMM"},
        {"81", "LINK_UHF"},
        {"82", "UHF_SHIP_SHIP"},
        {"83", "UHF_SHIP_AIR"},
        {"84", "VHF"},
        {"85", "ALL_HF_MF_COMM"},
        {"86", "HF_MF_SHIP_SHIP"},
        {"87", "HF_MF_SHIP_SHORE"},
        {"88", "HF_MF_SHIP_AIR"},
        {"89", "LINK_MF_HF"},
        {"180", "EHF_SATCOM"},
        {"181", "SHF_SATCOM"},
        {"182", "UHF_SATCOM"},
        {"183", "COMMERCIAL_SATCOM"},
        {"184", "CELLULAR_TELEPHONE"},
        {"90", "VISUAL_COMM_DIR"},
        {"91", "VISUAL_COMM_OMNI"},
        {"92", "STARSHELL_FLARES"},
        {"93", "PANEL_MARKER_LGTS"},
        {"94", "IR_DECOYS"},
        {"95", "IILLUMINATION_IR"},
        {"96", "IR_COMM"},
        {"97", "LASERS"},
        {"98", "NAV_POSITION_LGTS"},
    };
    // The table is built only on the first call; callers copy the texts they need into their own
    // maps.
    return codes;
}

} // namespace TealProxy::ReadMode
