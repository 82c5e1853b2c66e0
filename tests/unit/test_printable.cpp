// Text made fit for a message: what passes as it is, what is escaped, and where it is cut.
#include <gtest/gtest.h>

#include "platform/host/printable.h"

namespace {

TEST(Printable, EscapesWhatATerminalWouldActOnAndKeepsTheRest) {
    struct Case {
        std::string text, shown;
    } cases[] = {
        {"plain -_./:0", "plain -_./:0"},
        {"a\tb\nc\rd\\e", "a\\tb\\nc\\rd\\\\e"},
        {"\x1b[2J\x07\x7f", "\\x1b[2J\\x07\\x7f"},
        {"caf\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x8e\xae", "caf\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x8e\xae"},
        {"\xc2\x9b"
         "31m",
         "\\xc2\\x9b31m"}, // C1 control CSI, as UTF-8
        {"\x9b"
         "31m",
         "\\x9b31m"},                                 // CSI as a lone byte
        {"\xc0\xaf", "\\xc0\\xaf"},                   // an overlong '/'
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},          // a surrogate
        {"\xe2\x86", "\\xe2\\x86"},                   // cut short
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"}, // past U+10FFFF
        {std::string("a\0b", 3), "a\\x00b"},
    };
    for (const Case& c : cases) EXPECT_EQ(host::printable(c.text), c.shown) << c.shown;
}

TEST(Printable, LongTextIsCutWithItsSize) {
    EXPECT_EQ(host::printable(std::string(64, 'x')), std::string(64, 'x'));
    EXPECT_EQ(host::printable(std::string(65, 'x')), std::string(64, 'x') + "... (65 bytes)");
    EXPECT_EQ(host::printable("abcdef", 3), "abc... (6 bytes)");
    // The cut counts the bytes of the text, not of its escapes.
    EXPECT_EQ(host::printable(std::string(10, '\n'), 2), "\\n\\n... (10 bytes)");
}

} // namespace
