// Messages of a chosen size for tests and benchmarks of large documents.
#pragma once

#include <cstddef>
#include <string>

namespace TestSupport {

// A valid OPGEN message of about that many bytes, written as the program writes it: the header
// sets, unit reports with positions, then duties, each naming a frigate (FFG).
inline std::string OpgenMessage(std::size_t bytes)
{
    std::string t = "EXER/NORTHERN LANTERN 26/NL26//\n"
                    "MSGID/OPGEN/APP-11(C)/CHANGE01/CTF 471/0042/MAR/NATO/UNCLASSIFIED//\n"
                    "REF/A/MSG/CTF 471/151800ZMAR2026//\n"
                    "GEODATUM/WGE//\nGENTEXT/SITUATION/SURFACE GROUP ASSEMBLES WEST OF POINT KESTREL.//\n";
    int n = 0;
    while (t.size() < bytes * 7 / 10) {
        t += "UNIT/FFG UNIT " + std::to_string(++n) + "/FFG//\n";
        t += "POSIT/5412N00315W/171200ZMAR2026/095/012//\n";
    }
    while (t.size() < bytes) {
        t += "DUTY/FFG UNIT " + std::to_string(++n) + "/AAW/ASWS/EW/ASUW//\n";
    }
    t += "GENTEXT/COMMANDERS INTENT/MAINTAIN A CONTINUOUS SURFACE PICTURE.//\n";
    return t;
}

} // namespace TestSupport
