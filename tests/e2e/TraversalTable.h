// The ways of writing a path that climbs out of its folder to a neighbour "secret.txt": plain,
// percent-encoded once and twice, with backslashes, doubled separators and a NUL escape. Every
// end-to-end test of a path taken from a browser runs the whole table.
#pragma once

#include <array>
#include <string_view>

namespace E2e {

inline constexpr std::array<std::string_view, 13> kTraversalTails = {
    "/../secret.txt",         "/%2e%2e/secret.txt",  "/..%2fsecret.txt",     "/%5c..%5csecret.txt",
    "/a/../../secret.txt",    "/../../secret.txt",   "/../../../secret.txt", "/%2e%2e%2f%2e%2e%2fsecret.txt",
    "//secret.txt",           "/secret.txt%00.html", "/./../secret.txt",     "/..\\..\\secret.txt",
    "/%252e%252e/secret.txt",
};

} // namespace E2e
