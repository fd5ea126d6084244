// The to-Unicode maps as the converter writes them, rewritten so that CJK text reads back as the
// ideographs rather than the radicals the fonts map to the same glyphs; nothing else changes.
#include "readmode/pdf/TextLayer.h"

#include <gtest/gtest.h>

namespace TealProxy::ReadMode {
namespace {

std::string Map(const std::string& body)
{
    return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n1 begincodespacerange\n"
           "<0000> <FFFF>\nendcodespacerange\n" +
           body + "endcmap\nend\nend\n";
}

TEST(TextLayer, RadicalsBecomeTheIdeographsTheyStandFor)
{
    const struct
    {
        const char* what;
        std::string map;
        std::string expected;
    } cases[] = {
        {"a range with a list",
         Map("2 beginbfrange\n<0000> <0000> <0000>\n<0001> <0004> [<0053> <2F42> <2F24> <6771> "
             "]\nendbfrange\n"),
         Map("2 beginbfrange\n<0000> <0000> <0000>\n<0001> <0004> [ <0053> <6587> <5927> <6771> "
             "]\nendbfrange\n")},
        {"a counting range", Map("1 beginbfrange\n<0005> <0006> <2F41>\nendbfrange\n"),
         Map("1 beginbfrange\n<0005> <0006> [<6534> <6587> ]\nendbfrange\n")},
        {"single characters", Map("2 beginbfchar\n<0003> <2F24>\n<0004> <0041>\nendbfchar\n"),
         Map("2 beginbfchar\n<0003> <5927>\n<0004> <0041>\nendbfchar\n")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WithIdeographs(c.map), c.expected) << c.what;
    }
    // Text without radicals, and source codes that look like them, stay as they are.
    const std::string plain = Map("1 beginbfrange\n<2F42> <2F42> <0041>\nendbfrange\n");
    EXPECT_EQ(WithIdeographs(plain), plain);
}

} // namespace
} // namespace TealProxy::ReadMode
