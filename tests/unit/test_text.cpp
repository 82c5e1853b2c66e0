// Bitmap text: what each byte of a string draws, the two-colour trick, and that nothing
// lands outside the current page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "display/page.h"
#include "display/text.h"
#include "test_hiscores_support.h"

namespace {

using namespace scores_test;

constexpr uint8_t kBackground = 77;

// A machine with the font loaded and every page filled with the background colour.
void prepare() {
    test::fresh_machine();
    kel::read_glyphs();
    for (int p = 1; p <= 4; ++p)
        std::memset(kel::page_memory(int16_t(p)), kBackground, kel::kPageBytes);
    kel::select_page(2);
}

Bytes page(int n) {
    const uint8_t* p = kel::page_memory(int16_t(n));
    return Bytes(p, p + kel::kPageBytes);
}

Bytes drawn(const char* text, int16_t ink = 9, int16_t x = 20, int16_t y = 30) {
    prepare();
    kel::draw_text(ink, x, y, text);
    return page(2);
}

TEST(DrawText, WhatEachStringDraws) {
    struct Case {
        const char* text;
        const char* same_as;
    };
    const Case cases[] = {
        {"kel", "KEL"},  {"Hello World", "HELLO WORLD"},
        {"AB!CD", "AB"}, {"A.B", "A"},
        {"7\xC8X", "7"}, {"!A", ""},
        {"A\tB", "A"},   {"a-z", "A-Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(drawn(c.text), drawn(c.same_as));
    }
    EXPECT_EQ(drawn(""), drawn("   ")) << "an empty string and spaces draw nothing";
    const Bytes blank = drawn("");
    EXPECT_TRUE(
        std::all_of(blank.begin(), blank.end(), [](uint8_t v) { return v == kBackground; }));
}

TEST(DrawText, CellsAndTheHyphen) {
    const Bytes b = drawn("ESC-PAUSE", 9, 20, 30);
    const uint8_t* p = b.data();
    EXPECT_EQ(cells_text(p, 20, 30, 9, kBackground), "ESC-PAUSE");
    // The hyphen is the 8-pixel line on row y + 5 of the fourth cell, and nothing else.
    for (int x = 50; x < 60; ++x)
        for (int y = 30; y < 40; ++y)
            EXPECT_EQ(p[320 * y + x], (y == 35 && x >= 51 && x <= 58) ? 9 : kBackground)
                << x << "," << y;
    // Ink only inside the 90 x 10 pixels of the nine cells.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (x < 20 || x >= 110 || y < 30 || y >= 40) {
                ASSERT_EQ(p[320 * y + x], kBackground);
            }
    // Every cell, the hyphen's included, is in the one ink.
    for (int k = 0; k < 9; ++k) EXPECT_EQ(cell_text(p, 20 + 10 * k, 30, kBackground).ink, 9);
}

TEST(DrawText, SecondColourCoversOnlyInk) {
    prepare();
    kel::draw_text(3, 40, 40, "W8");
    kel::draw_text(300, 40, 40, "W8"); // the low 8 bits: 44
    const Bytes b = page(2);
    int ink = 0;
    for (uint8_t v : b) {
        ASSERT_TRUE(v == kBackground || v == 44) << int(v);
        ink += v == 44;
    }
    EXPECT_GT(ink, 20);
    // The pair-of-strings trick: even and odd positions in two colours.
    prepare();
    kel::draw_text(5, 0, 0, "A C E");
    kel::draw_text(6, 0, 0, " B D");
    const uint8_t* p = kel::page_memory(2);
    EXPECT_EQ(cells_text(p, 0, 0, 5, kBackground), "ABCDE");
    EXPECT_EQ(cells_ink(p, 0, 0, 5, kBackground), (std::vector<int>{5, 6, 5, 6, 5}));
}

TEST(DrawText, OnlyTheCurrentPageIsWritten) {
    prepare();
    kel::select_page(3);
    const Bytes screen(pc::machine().frame_buffer(), pc::machine().frame_buffer() + 64000);
    kel::draw_text(9, 100, 100, "PAGE 3");
    EXPECT_EQ(page(1), Bytes(kel::kPageBytes, kBackground));
    EXPECT_EQ(page(2), Bytes(kel::kPageBytes, kBackground));
    EXPECT_EQ(page(4), Bytes(kel::kPageBytes, kBackground));
    EXPECT_NE(page(3), Bytes(kel::kPageBytes, kBackground));
    EXPECT_TRUE(std::equal(screen.begin(), screen.end(), pc::machine().frame_buffer()));
}

// Wherever a string is put, only the pixels of its cells that fall inside the page change,
// and the neighbouring pages (which lie right before and after it in memory) do not.
TEST(DrawText, NothingOutsideThePageForAnyPlace) {
    const int16_t places[] = {INT16_MIN, -32000, -100, -11, -9,  -5,  -1,  0,   1,     150,
                              190,       195,    199,  200, 311, 315, 319, 320, 32000, INT16_MAX};
    const char* text = "W-8M";
    for (int16_t x : places)
        for (int16_t y : places) {
            prepare();
            kel::draw_text(9, x, y, text);
            ASSERT_EQ(page(1), Bytes(kel::kPageBytes, kBackground)) << x << "," << y;
            ASSERT_EQ(page(3), Bytes(kel::kPageBytes, kBackground)) << x << "," << y;
            // Each ink pixel lies in one of the four cells, inside the page.
            const Bytes b = page(2);
            for (int py = 0; py < 200; ++py)
                for (int px = 0; px < 320; ++px) {
                    if (b[size_t(320 * py + px)] == kBackground) continue;
                    const int dx = px - x, dy = py - y;
                    ASSERT_TRUE(dx >= 0 && dx < 40 && dy >= 0 && dy < 10) << x << "," << y;
                }
        }
    // A string that starts off the page shows the part that reaches it.
    prepare();
    kel::draw_text(9, -10, -3, "WW");
    const Bytes b = page(2);
    EXPECT_TRUE(std::any_of(b.begin(), b.begin() + 320 * 7, [](uint8_t v) { return v == 9; }));
}

} // namespace
