/*
 * Checks the conversion between CP932 and UTF-8 by feeding byte strings to both functions and
 * comparing whole results. Good text must survive the round trip, while bad or unrepresentable
 * characters must shrink to a single question mark without harming their neighbours. Bytes are
 * written as hex escapes, so the result does not depend on the encoding of the source file.
 */
#include "text/encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* name;
    std::string cp932;
    std::string utf8;
};

// Both directions of each case; "?" marks what the other side cannot hold.
TEST(Encoding, ConvertsBothWaysAndReplacesWhatCannotBeHeld) {
    const std::string ms_mincho_cp932 = "\x82\x6C\x82\x72\x81\x40\x96\xBE\x92\xA9";
    const std::string ms_mincho_utf8 = "\xEF\xBC\xAD\xEF\xBC\xB3\xE3\x80\x80\xE6\x98\x8E\xE6\x9C\x9D";
    EXPECT_EQ(cp932_to_utf8(ms_mincho_cp932), ms_mincho_utf8);
    EXPECT_EQ(utf8_to_cp932(ms_mincho_utf8), ms_mincho_cp932);
    EXPECT_EQ(cp932_to_utf8("abc/x.nc"), "abc/x.nc");
    EXPECT_EQ(cp932_to_utf8(""), "");
}

TEST(Encoding, BadInputBecomesOneQuestionMarkPerCharacter) {
    const Case cases[] = {
        // UTF-8 characters outside CP932 (U+00E9, U+1F600) become one "?" each.
        {"unrepresentable", "a?b?c", "a\xC3\xA9" "b\xF0\x9F\x98\x80" "c"},
        {"invalid utf8 byte", "x?y", "x\xFFy"},
        {"cut utf8 at end", "x?", "x\xE6\x98"},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8_to_cp932(c.utf8), c.cp932) << c.name;

    // 0x85 takes 0x40 with it as its second byte, so the pair gives one mark and b survives.
    EXPECT_EQ(cp932_to_utf8("a\x85\x40" "b"), "a?b") << "unmapped double-byte";
    EXPECT_EQ(cp932_to_utf8("a\x82"), "a?") << "lead byte at the end";
    EXPECT_EQ(cp932_to_utf8("\xA0z"), "?z") << "undefined single byte";
}

TEST(Encoding, LongTextGrowsTheOutput) {
    std::string cp932;
    for (int i = 0; i < 5000; ++i) cp932 += "\x96\xBE";  // 明: 2 bytes -> 3 bytes
    std::string utf8 = cp932_to_utf8(cp932);
    // 5000 characters of 3 bytes each; an output buffer sized to the 10000 input bytes would be
    // too small.
    EXPECT_EQ(utf8.size(), 15000u);
    EXPECT_EQ(utf8_to_cp932(utf8), cp932);
}

}  // namespace
