// Demo files: what parses, what is refused with its line, and the recorder's round trip.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/host/demo.h"

namespace {

// Header line ends in CR LF and the rest in LF, so both endings are parsed. The comment and the
// blank line give no key, which leaves six.
TEST(Demo, ParsesSeedKeysCommentsAndBlankLines) {
    host::Demo d;
    std::string error;
    ASSERT_TRUE(host::parse_demo("kel-demo 1\r\nseed 4660\n# a comment\n\n40 Space\n41 Right\n"
                                 "41 Right\n300 q\n300 Q\n301 F10\n",
                                 d, error))
        << error;
    EXPECT_EQ(d.seed, 4660u);
    ASSERT_EQ(d.keys.size(), 6u);
    // Two keys may share a tick, as both 41s and both 300s do here; they keep the file's order.
    EXPECT_EQ(d.keys[0].tick, 40u);
    EXPECT_EQ(d.keys[0].ascii, 32);
    // A key without a character has ascii 0 and is told apart by its scan code: 77 for Right, 68
    // for F10.
    EXPECT_EQ(d.keys[1].ascii, 0);
    EXPECT_EQ(d.keys[1].scan, 77);
    EXPECT_EQ(d.keys[3].ascii, 'q');
    EXPECT_EQ(d.keys[4].ascii, 'Q'); // case matters
    EXPECT_EQ(d.keys[5].scan, 68);
}

TEST(Demo, EveryKeyNameRoundTrips) {
    const char* names[] = {"Esc",  "Enter",  "Backspace", "Tab",    "Space",    "Up",
                           "Down", "Left",   "Right",     "PageUp", "PageDown", "Home",
                           "End",  "Insert", "Delete",    "F1",     "F5",       "F10",
                           "a",    "Z",      "0",         "~",      "!",        "#"};
    // Goes from name to ascii and scan and back to the same name, which fails if two of these
    // names share a pair. It stops at the first unknown name, since the pair would mean nothing.
    for (const char* name : names) {
        uint8_t ascii = 0, scan = 0;
        ASSERT_TRUE(host::key_from_name(name, ascii, scan)) << name;
        EXPECT_EQ(host::key_name(ascii, scan), name);
    }
}

struct BadDemo {
    const char* text;
    const char* error_part;
};

TEST(Demo, MalformedFilesNameTheProblemAndTheLine) {
    const BadDemo cases[] = {
        {"", "empty"},
        {"kel-demo 2\nseed 1\n", "line 1"},
        {"kel-demo 1\n", "no \"seed N\""},
        {"kel-demo 1\nseed -3\n", "line 2"},
        {"kel-demo 1\nseed 99999999999\n", "line 2"},
        {"kel-demo 1\nseed 1\n10 Space\n9 Space\n", "line 4: ticks go down"},
        {"kel-demo 1\nseed 1\n10 Spacebar\n", "line 3: unknown key"},
        {"kel-demo 1\nseed 1\n10\n", "line 3"},
        {"kel-demo 1\nseed 1\nx Space\n", "line 3: not a tick"},
        {"kel-demo 1\nseed 1\n10 ab\n", "unknown key"},
        {"kel-demo 1\nseed 1\n10 \x80\n", "unknown key"},
    };
    for (const BadDemo& c : cases) {
        host::Demo d;
        std::string error;
        EXPECT_FALSE(host::parse_demo(c.text, d, error)) << c.text;
        EXPECT_NE(error.find(c.error_part), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(Demo, RecorderWritesWhatTheParserReadsBack) {
    std::string path = testing::TempDir() + "recorded.demo";
    {
        // The inner block closes the recorder before the file is loaded again below.
        host::DemoRecorder r;
        ASSERT_TRUE(r.open(path, 77));
        // Names are chosen from the pair: a space with scan 0x39 is still "Space", ascii 0 with
        // scan 75 is "Left", and q needs no scan code.
        r.key(3, ' ', 0x39);
        r.key(3, 0, 75);
        r.key(9, 'q', 0);
        // The file is complete after every key, before the recorder closes.
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        EXPECT_EQ(s.str(), "kel-demo 1\nseed 77\n3 Space\n3 Left\n9 q\n");
    }
    host::Demo d;
    std::string error;
    ASSERT_TRUE(host::load_demo(path, d, error)) << error;
    EXPECT_EQ(d.seed, 77u);
    ASSERT_EQ(d.keys.size(), 3u);
    // The file holds only the name "Left", so this scan code comes from the parser's own lookup.
    EXPECT_EQ(d.keys[1].scan, 75);
    std::remove(path.c_str());
}

} // namespace
