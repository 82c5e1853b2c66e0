// Levels and the score panel: the digits of both fields, and the jingle, bare well and
// seeded blocks that open a level.
#include <gtest/gtest.h>

#include <climits>
#include <map>

#include "libc/rand.h"
#include "test_play_fixture.h"

namespace {

using play::divisors;
using play::tones_started;

TEST(ScorePanel, ShowsTheLevelInTwoPlacesAndTheScoreInSeven) {
    struct Case {
        int level;
        int32_t score;
        const char* level_shown;
        const char* score_shown;
    };
    const Case cases[] = {
        {1, 100, "01", "0000100"},
        {7, 1234, "07", "0001234"},
        {12, 1234567, "12", "1234567"},
        {10, 999, "10", "0000999"},
        {99, 9999999, "99", "9999999"},
        // Beyond the places: the largest value that fits, never a misleading low one.
        {100, 10000000, "99", "9999999"},
        {250, 123456789, "99", "9999999"},
        {SHRT_MAX, INT_MAX, "99", "9999999"},
        {SHRT_MIN, INT_MIN, "99", "9999999"}, // wrapped past the top
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.level << " / " << k.score);
        play::fresh_playfield();
        kel::fill_rect(40, 20, 80, 40, 77); // left-overs on page 1 only, around the fields
        kel::fill_rect(225, 20, 315, 40, 77);
        kel::game.level = int16_t(k.level);
        kel::game.score = k.score;
        kel::show_score_panel();
        EXPECT_EQ(play::panel_digits(50, 2), k.level_shown);
        EXPECT_EQ(play::panel_digits(235, 7), k.score_shown);
        // The cleared fields reach one column past the last glyph and down to row 35.
        for (int x : {50, 70, 235, 305}) {
            EXPECT_EQ(play::screen_at(x, 35), play::kPanelBackground) << x;
            EXPECT_EQ(play::page_at(1, x, 35), play::kPanelBackground) << x;
        }
        EXPECT_EQ(play::screen_at(70, 25), play::kPanelBackground);
        // Nothing around them is cleared or shown.
        for (auto [x, y] : {std::pair{49, 30},
                            {71, 30},
                            {60, 24},
                            {60, 36},
                            {234, 30},
                            {306, 30},
                            {270, 24},
                            {270, 36}}) {
            EXPECT_EQ(play::page_at(1, x, y), 77) << x << "," << y;
            EXPECT_EQ(play::screen_at(x, y), 0) << x << "," << y;
        }
        EXPECT_EQ(kel::current_page_number(), 1);
    }
}

// The cells a level's seeding fills, dealt from `seed` as the rule deals them: a column,
// then a row of the lower five, then (for a free cell only) a colour.
std::map<std::pair<int, int>, int> seeding_from(uint32_t seed, int blocks) {
    kel::srand(seed);
    std::map<std::pair<int, int>, int> cells;
    while (int(cells.size()) < blocks) {
        int c = kel::rand() % 5;
        int r = kel::rand() % 5 + 5;
        if (cells.count({c, r})) continue;
        cells[{c, r}] = kel::rand() % 6 + 1;
    }
    return cells;
}

TEST(StartLevel, SeedsOneBlockPerLevelUpToTwentyInTheLowerFiveRows) {
    struct Case {
        int level, blocks;
    };
    for (Case k : {Case{1, 1}, Case{2, 2}, Case{7, 7}, Case{19, 19}, Case{20, 20}, Case{21, 20},
                   Case{40, 20}, Case{1000, 20}}) {
        for (uint32_t seed : {1u, 4660u, 31337u, 65535u}) {
            SCOPED_TRACE(testing::Message() << "level " << k.level << " seed " << seed);
            test::TestHost& h = play::fresh_playfield();
            // The ending level's well is full, and page 1 carries stray marks.
            for (int c = 0; c < 5; ++c)
                for (int r = 0; r < 10; ++r) play::place(c, r, (c + r) % 6);
            kel::fill_rect(110, 0, 120, 5, 250);
            const std::vector<uint8_t> page3(kel::pages[2], kel::pages[2] + kel::kPageBytes);
            const auto expected = seeding_from(seed, k.blocks);
            kel::game.level = int16_t(k.level);
            kel::srand(seed);
            kel::select_page(3); // left selected by a caller: start_level selects page 1
            kel::start_level();

            EXPECT_EQ(tones_started(h), divisors({50, 100, 150, 200, 250, 200, 150, 100, 50}));
            std::map<std::pair<int, int>, int> seeded;
            for (int c = 0; c < 5; ++c)
                for (int r = 0; r < 10; ++r)
                    if (kel::game.cell(c, r)) seeded[{c, r}] = kel::game.cell(c, r);
            EXPECT_EQ(int(seeded.size()), k.blocks);
            EXPECT_EQ(seeded, expected);
            for (auto [cell, value] : seeded) {
                EXPECT_GE(cell.second, 5);
                EXPECT_GE(value, 1);
                EXPECT_LE(value, 6);
            }
            // Page 1 and the screen show exactly the seeded blocks on the bare background.
            for (int c = 0; c < 5; ++c) {
                for (int r = 0; r < 10; ++r) {
                    const kel::Cell v = kel::game.cell(c, r);
                    const std::string want = v ? std::to_string(v - 1) : "empty";
                    EXPECT_EQ(play::cell_picture(kel::pages[0], c, r), want) << c << "," << r;
                    EXPECT_EQ(play::cell_picture(play::screen(), c, r), want) << c << "," << r;
                }
            }
            EXPECT_TRUE(std::equal(page3.begin(), page3.end(), kel::pages[2]));
            EXPECT_EQ(kel::current_page_number(), 1);
        }
    }
}

} // namespace
