#include "platform/RandomNames.h"

#include <array>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <cerrno>
#include <sys/random.h>
#include <system_error>

namespace TealProxy {

namespace {

constexpr unsigned alphabetSize = sizeof KeyAlphabet - 1;
// The largest multiple of the alphabet size that a byte can hold: bytes from here up are redrawn,
// so that every character is equally likely.
constexpr unsigned acceptedBelow = 256 / alphabetSize * alphabetSize;

void FillRandom(unsigned char* bytes, size_t count)
{
    while (count > 0) {
        const ssize_t got = ::getrandom(bytes, count, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        bytes += got;
        count -= static_cast<size_t>(got);
    }
}

} // namespace

void RandomString(std::string& text)
{
    std::array<unsigned char, 64> pool{};
    size_t used = pool.size();
    for (char& c : text) {
        for (;;) {
            if (used == pool.size()) {
                FillRandom(pool.data(), pool.size());
                used = 0;
            }
            const unsigned byte = pool[used++];
            if (byte < acceptedBelow) {
                c = KeyAlphabet[byte % alphabetSize];
                break;
            }
        }
    }
}

std::string NewGuidString()
{
    boost::uuids::random_generator generator;
    return boost::uuids::to_string(generator());
}

} // namespace TealProxy
