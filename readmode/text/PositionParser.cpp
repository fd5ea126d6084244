/*
 * Sorts a field text into a position format by its shape. A text of 6 to 24 characters that starts
 * with two digits is tried as latitude and longitude, then as MGRS, then as UTM. A text of 13
 * characters is tried as a polar grid reference. Each regular expression is compiled once into a
 * shared Patterns object on first use. Only latitude and longitude are taken apart into numbers:
 * degrees, minutes and seconds are added up and signed by hemisphere. The grid formats are checked
 * for their letters alone. parsePosition stores the result in the position and also returns it.
 */
#include "readmode/text/PositionParser.h"

#include <cctype>
#include <regex>

namespace TealProxy::ReadMode {

namespace {

struct Patterns
{
    std::regex latLon{
        "[0-9]{2}([0-9]{0,6}|([0-9]+\\.[0-9]+))[NS]{1}[0-9]?[\\-]?[0-9]{3}([0-9]{0,6}|([0-9]+\\.["
        "0-9]+))[EW]{1}[0-9]?"};
    std::regex mgrs{"([0-5][0-9]|60)[C-HJ-NP-X][A-HJ-NP-Z][A-HJ-NP-V]([0-9]{10}|[0-9]{8}|[0-9]{6}|[0-9]{4})"};
    // Indexed by zone % 3, the letters allowed as the fourth character of an MGRS reference; zone
    // 33 gives index 0, so S to Z.
    std::regex mgrsColumn[3] = {std::regex("[S-Z]"), std::regex("[A-H]"), std::regex("[J-NP-R]")};
    std::regex utm{"([0-5][0-9]|60)(N|S)[0-9]{13}"};
    std::regex polar{"[ABYZ][A-CF-HJ-LP-UX-Z][A-HJ-NP-Z][0-9]{10}"};
    std::regex polarA{
        "(J[LMNP])|(K[HJ-NP-S])|(L[F-HJ-NP-U])|(P[E-HJ-NP-V])|(Q[D-HJ-NP-W])|([RS][C-HJ-NP-X])|(["
        "TUX][B-HJ-NP-Y])|([YZ][A-HJ-NP-Z])"};
    std::regex polarB{
        "(R[LMNP])|(Q[HJ-NP-S])|(P[F-HJ-NP-U])|(L[E-HJ-NP-V])|(K[D-HJ-NP-W])|([HJ][C-HJ-NP-X])|(["
        "CFG][B-HJ-NP-Y])|([AB][A-HJ-NP-Z])"};
    std::regex polarY{"(R[E-HJK])|(S[C-HJ-M])|([TU][B-HJ-N])|([ZYX][A-HJ-NP])"};
    std::regex polarZ{"(J[E-HJK])|(H[C-HJ-M])|([FG][B-HJ-N])|([ABC][A-HJ-NP])"};
};

const Patterns& GetPatterns()
{
    // Built on the first call, since a function-local static is initialised once even when threads
    // race; after that it is only read.
    static const Patterns patterns;
    return patterns;
}

bool IsDigit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// The number of text[0, count), or -1 when those are not all digits.
int LeadingNumber(const std::string& text, std::size_t count)
{
    // A text too short also yields -1: LeadingNumber("4", 2) is -1, while LeadingNumber("45N", 2)
    // is 45.
    if (text.size() < count) {
        return -1;
    }
    int n = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!IsDigit(text[i])) {
            return -1;
        }
        n = n * 10 + (text[i] - '0');
    }
    return n;
}

// A two-digit group with an optional decimal fraction at p: -1 at the end of the part, 0 (p
// unchanged) when no two digits stand there.
double Group(const std::string& part, std::size_t& p)
{
    if (p >= part.size()) {
        return -1;
    }
    if (p + 1 >= part.size() || !IsDigit(part[p]) || !IsDigit(part[p + 1])) {
        return 0;
    }
    double value = (part[p] - '0') * 10 + (part[p + 1] - '0');
    p += 2;
    // A fraction after the two digits belongs to this group: "30.25" gives 30.25, with p left past
    // its last digit.
    if (p < part.size() && part[p] == '.') {
        double scale = 0.1;
        for (++p; p < part.size() && IsDigit(part[p]); ++p, scale /= 10) {
            value += (part[p] - '0') * scale;
        }
    }
    return value;
}

// Degrees of one part with degreeDigits leading digits; false when out of range.
bool Degrees(const std::string& part, std::size_t degreeDigits, double limit, double& out, char& hemisphere)
{
    int degrees = LeadingNumber(part, degreeDigits);
    if (degrees < 0 || degrees > limit) {
        return false;
    }
    std::size_t p = degreeDigits;
    double minutes = Group(part, p);
    // Absent groups come back as 0 because the hemisphere letter stops them: for "4530N", minutes
    // is 30, seconds and hundredths are 0, and p rests on 'N'.
    double seconds = Group(part, p);
    double hundredths = Group(part, p);
    if (hundredths > 0) {
        seconds += hundredths / 100;
    }
    auto inRange = [](double v) { return v >= 0 && v <= 59.9999; };
    // A part that ends before its hemisphere letter fails here, and so does a group of -1 (end of
    // part), through inRange.
    if (!inRange(minutes) || !inRange(seconds) || p >= part.size()) {
        return false;
    }
    hemisphere = part[p];
    if (hemisphere != 'N' && hemisphere != 'S' && hemisphere != 'E' && hemisphere != 'W') {
        return false;
    }
    // For example, 45 degrees, 30 minutes and 36 seconds give 45 + 0.5 + 0.01 = 45.51; the return
    // check rejects 90 degrees with any minutes added.
    out = degrees + minutes / 60 + seconds / 3600;
    return out <= limit;
}

int ParseLatitudeLongitude(const std::string& text, Position& position)
{
    std::string latitudePart;
    std::string longitudePart;
    // With a dash, the latitude ends just before it; without one, it ends with its first N or S,
    // which stays in the latitude part as its hemisphere.
    if (std::size_t dash = text.find('-'); dash != std::string::npos) {
        latitudePart = text.substr(0, dash);
        longitudePart = text.substr(dash + 1);
    } else {
        std::size_t ns = text.find_first_of("NS");
        latitudePart = text.substr(0, ns == std::string::npos ? text.size() : ns + 1);
        longitudePart = ns == std::string::npos ? std::string() : text.substr(ns + 1);
    }
    if (latitudePart.empty() || longitudePart.empty()) {
        return kNoPosition;
    }
    double latitude = 0;
    double longitude = 0;
    char latitudeHemisphere = 0;
    char longitudeHemisphere = 0;
    if (!Degrees(latitudePart, 2, 90, latitude, latitudeHemisphere) ||
        !Degrees(longitudePart, 3, 180, longitude, longitudeHemisphere)) {
        return kNoPosition;
    }
    // South latitudes and west longitudes are negative.
    position.latitude = latitudeHemisphere == 'S' ? -latitude : latitude;
    position.longitude = longitudeHemisphere == 'W' ? -longitude : longitude;
    return kLatitudeLongitude;
}

int Classify(const std::string& text, Position& position)
{
    const Patterns& patterns = GetPatterns();
    const std::size_t length = text.size();
    if (length >= 6 && length <= 24 && IsDigit(text[0]) && IsDigit(text[1])) {
        if (std::regex_match(text, patterns.latLon)) {
            return ParseLatitudeLongitude(text, position);
        }
        if (std::regex_match(text, patterns.mgrs)) {
            int zone = LeadingNumber(text, 2);
            // Latitude band X is refused with zones 32, 34 and 36.
            if (text[2] == 'X' && (zone == 32 || zone == 34 || zone == 36)) {
                return kNoPosition;
            }
            // The column letter text[3] must fit the set for zone % 3: "33UVP12345678" has zone
            // 33, so the set is S to Z, and V passes.
            return std::regex_match(text.substr(3, 1), patterns.mgrsColumn[zone % 3]) ? kMgrs : kNoPosition;
        }
        return std::regex_match(text, patterns.utm) ? kUtm : kNoPosition;
    }
    // The digit checks at positions 3 and 4 rule out most texts before the regex runs.
    if (length == 13 && IsDigit(text[3]) && IsDigit(text[4]) && std::regex_match(text, patterns.polar)) {
        const std::regex* square = text[0] == 'A'   ? &patterns.polarA
                                   : text[0] == 'B' ? &patterns.polarB
                                   : text[0] == 'Y' ? &patterns.polarY
                                                    : &patterns.polarZ;
        // Only the second and third letters are checked, against the table chosen by the first
        // letter.
        return std::regex_match(text.substr(1, 2), *square) ? kPolarGrid : kNoPosition;
    }
    return kNoPosition;
}

} // namespace

int parsePosition(const std::string& text, Position& position)
{
    position.positionFormat = Classify(text, position);
    return position.positionFormat;
}

} // namespace TealProxy::ReadMode
