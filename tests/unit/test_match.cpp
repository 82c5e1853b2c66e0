// Matching after a landing: the twelve lines through the landed cell with their guards,
// points and tones, removals read against the well as it stands, and the level-up in the
// middle of a call.
#include <gtest/gtest.h>

#include <set>

#include "display/palette.h"
#include "libc/rand.h"
#include "test_play_fixture.h"

namespace {

using play::divisors;
using play::land;
using play::place;
using play::tones_started;

enum Kind { Vertical, Horizontal, Diagonal };

struct Line {
    int test;
    int dc1, dr1, dc2, dr2;
    Kind kind;
    int32_t points_at_level_3;
    // The guard, written out as the rule gives it.
    bool (*guard)(int c, int r);
};

const Line kLines[] = {
    {1, 0, -1, 0, -2, Vertical, 400, [](int, int r) { return r >= 2; }},
    {2, 0, -1, 0, 1, Vertical, 100, [](int, int r) { return 1 <= r && r <= 8; }},
    {3, 0, 1, 0, 2, Vertical, 400, [](int, int r) { return r <= 7; }},
    {4, -1, 0, -2, 0, Horizontal, 500, [](int c, int) { return c >= 2; }},
    {5, -1, 0, 1, 0, Horizontal, 2000, [](int c, int) { return 1 <= c && c <= 3; }},
    {6, 1, 0, 2, 0, Horizontal, 2000, [](int c, int) { return c <= 2; }},
    {7, -1, -1, -2, -2, Diagonal, 3000, [](int c, int r) { return r >= 2 && c >= 2; }},
    {8, 1, -1, 2, -2, Diagonal, 3000, [](int c, int r) { return r >= 2 && c <= 2; }},
    {9, -1, -1, 1, 1, Diagonal, 3000,
     [](int c, int r) { return 1 <= r && r <= 8 && 1 <= c && c <= 3; }},
    {10, 1, -1, -1, 1, Diagonal, 3000,
     [](int c, int r) { return 1 <= r && r <= 8 && 1 <= c && c <= 3; }},
    {11, -1, 1, -2, 2, Diagonal, 3000, [](int c, int r) { return r <= 7 && c >= 2; }},
    {12, 1, 1, 2, 2, Diagonal, 3000, [](int c, int r) { return r <= 7 && c <= 2; }},
};

std::vector<uint32_t> figure(Kind kind) {
    switch (kind) {
    case Vertical:
        return divisors({100, 1000});
    case Horizontal:
        return divisors({500, 1000, 1500, 2000});
    case Diagonal:
        return divisors({200, 1500, 200});
    }
    return {};
}

std::vector<uint32_t> concat(std::initializer_list<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

int count_blocks() {
    int n = 0;
    for (kel::Cell cell : kel::game.well) n += cell != 0;
    return n;
}

constexpr int kColor = 3;
constexpr int kOtherColor = 1;

// Every test at every landed cell of the well: where its guard holds, its pair of cells
// alone completes the line; where it does not, the cells a missing guard would reach by
// running off the top or bottom of a column (into the next column) hold the colour and
// must not count.
TEST(Matching, EachOfTheTwelveLinesFiresExactlyWhereItsGuardHolds) {
    for (const Line& line : kLines) {
        for (int c = 0; c < kel::kWellColumns; ++c) {
            for (int r = 0; r < kel::kWellRows; ++r) {
                SCOPED_TRACE(testing::Message() << "test " << line.test << " at " << c << "," << r);
                test::TestHost& h = play::fresh_playfield();
                kel::game.level = 3;
                kel::game.drops = 5;
                kel::game.drop_quota = 20;
                const int a = 10 * (c + line.dc1) + r + line.dr1;
                const int b = 10 * (c + line.dc2) + r + line.dr2;
                if (line.guard(c, r)) {
                    place(c + line.dc1, r + line.dr1, kColor);
                    place(c + line.dc2, r + line.dr2, kColor);
                    land(c, r, kColor);
                    EXPECT_EQ(kel::game.score, line.points_at_level_3);
                    EXPECT_EQ(count_blocks(), 0);
                    EXPECT_EQ(tones_started(h), figure(line.kind));
                    for (auto [cc, rr] : {std::pair{c, r},
                                          {c + line.dc1, r + line.dr1},
                                          {c + line.dc2, r + line.dr2}})
                        EXPECT_EQ(play::cell_picture(play::screen(), cc, rr), "empty");
                    EXPECT_EQ(kel::current_page_number(), 1);
                } else {
                    int planted = 0;
                    for (int flat : {a, b}) {
                        if (flat < 0 || flat >= 50 || flat == 10 * c + r) continue;
                        place(flat / 10, flat % 10, kColor);
                        ++planted;
                    }
                    land(c, r, kColor);
                    EXPECT_EQ(kel::game.score, 0);
                    EXPECT_EQ(count_blocks(), planted + 1);
                    EXPECT_EQ(tones_started(h), divisors({75}));
                }
                EXPECT_EQ(kel::game.level, 3);
                EXPECT_EQ(kel::game.drops, 5);
            }
        }
    }
}

TEST(Matching, APairOfAnotherColourOrAGapCompletesNothing) {
    struct Case {
        int first, second; // colours of the pair below the landed block, -1 empty
    };
    for (Case k : {Case{kColor, kOtherColor}, Case{kOtherColor, kColor}, Case{-1, kColor},
                   Case{kColor, -1}, Case{kOtherColor, kOtherColor}}) {
        test::TestHost& h = play::fresh_playfield();
        if (k.first >= 0) place(2, 6, k.first);
        if (k.second >= 0) place(2, 7, k.second);
        const auto well_before =
            std::vector<kel::Cell>(std::begin(kel::game.well), std::end(kel::game.well));
        place(2, 5, kColor);
        const std::vector<uint8_t> screen_before(play::screen(), play::screen() + 64000);
        kel::game.column = 2, kel::game.row = 5, kel::game.color = kColor;
        kel::resolve_matches();
        EXPECT_EQ(kel::game.score, 0);
        EXPECT_EQ(kel::game.level, 1);
        EXPECT_EQ(tones_started(h), divisors({75}));
        // Only the landed block is new in the well; the screen is untouched (no panel).
        EXPECT_EQ(kel::game.cell(2, 5), kel::Cell(kColor + 1));
        kel::game.cell(2, 5) = 0;
        EXPECT_EQ(std::vector<kel::Cell>(std::begin(kel::game.well), std::end(kel::game.well)),
                  well_before);
        EXPECT_TRUE(std::equal(screen_before.begin(), screen_before.end(), play::screen()));
    }
}

TEST(Matching, PointsByLineAndLevel) {
    struct Case {
        int test, level;
        int32_t points;
    };
    const Case cases[] = {
        {1, 1, 200},     {1, 9, 1000},       {2, 1, 100},  {2, 30, 100},  {3, 1, 200},
        {3, 2, 300},     {4, 1, 500},        {4, 25, 500}, {5, 1, 1000},  {5, 2, 1500},
        {6, 7, 4000},    {7, 3, 3000},       {8, 1, 1500}, {9, 10, 8250}, {10, 2, 2250},
        {11, 99, 75000}, {12, 1000, 750750},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "test " << k.test << " at level " << k.level);
        play::fresh_playfield();
        const Line& line = kLines[k.test - 1];
        kel::game.level = int16_t(k.level);
        kel::game.score = 1234;
        place(2 + line.dc1, 5 + line.dr1, kColor);
        place(2 + line.dc2, 5 + line.dr2, kColor);
        land(2, 5, kColor);
        EXPECT_EQ(kel::game.score, 1234 + k.points);
        EXPECT_EQ(kel::game.level, k.level);
    }
}

// The three cells of each line are taken off page 1 from page 3, and the screen receives
// exactly the line's bounding rectangle, six untouched cells included for a diagonal.
TEST(Matching, ARemovalShowsTheBoundingRectangleOfItsLine) {
    struct Rect {
        int x1, x2, y1, y2;
    };
    const int c = 2, r = 4;
    const Rect rects[12] = {
        {110 + 20 * c, 129 + 20 * c, 20 * r - 40, 20 * r + 19},
        {110 + 20 * c, 129 + 20 * c, 20 * r - 20, 20 * r + 39},
        {110 + 20 * c, 129 + 20 * c, 20 * r, 20 * r + 59},
        {70 + 20 * c, 129 + 20 * c, 20 * r, 20 * r + 19},
        {90 + 20 * c, 149 + 20 * c, 20 * r, 20 * r + 19},
        {110 + 20 * c, 169 + 20 * c, 20 * r, 20 * r + 19},
        {70 + 20 * c, 129 + 20 * c, 20 * r - 40, 20 * r + 19},
        {110 + 20 * c, 169 + 20 * c, 20 * r - 40, 20 * r + 19},
        {90 + 20 * c, 149 + 20 * c, 20 * r - 20, 20 * r + 39},
        {90 + 20 * c, 149 + 20 * c, 20 * r - 20, 20 * r + 39},
        {70 + 20 * c, 129 + 20 * c, 20 * r, 20 * r + 59},
        {110 + 20 * c, 169 + 20 * c, 20 * r, 20 * r + 59},
    };
    for (const Line& line : kLines) {
        SCOPED_TRACE(testing::Message() << "test " << line.test);
        play::fresh_playfield();
        place(c + line.dc1, r + line.dr1, kColor);
        place(c + line.dc2, r + line.dr2, kColor);
        place(c, r, kColor);
        // Mark page 1's well area (not the screen) everywhere but the three cells.
        std::set<std::pair<int, int>> line_cells = {
            {c, r}, {c + line.dc1, r + line.dr1}, {c + line.dc2, r + line.dr2}};
        for (int y = 0; y < 200; ++y)
            for (int x = 110; x < 210; ++x)
                if (!line_cells.count({(x - 110) / 20, y / 20})) kel::pages[0][320 * y + x] = 255;
        const std::vector<uint8_t> before(play::screen(), play::screen() + 64000);
        kel::game.column = c, kel::game.row = r, kel::game.color = kColor;
        kel::resolve_matches();
        const Rect& e = rects[line.test - 1];
        for (int y = 0; y < 200; ++y) {
            for (int x = 110; x < 210; ++x) {
                const bool inside = x >= e.x1 && x <= e.x2 && y >= e.y1 && y <= e.y2;
                const uint8_t want = inside ? kel::pages[0][320 * y + x] : before[320 * y + x];
                ASSERT_EQ(play::screen_at(x, y), want) << x << "," << y;
            }
        }
        for (auto [cc, rr] : line_cells)
            EXPECT_EQ(play::cell_picture(kel::pages[0], cc, rr), "empty");
    }
}

// Several lines in one landing: each later test reads the well as the earlier removals left
// it, but takes the landed cell as still holding the landed colour.
TEST(Matching, OneLandingCanRemoveSeveralLines) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> blocks; // of the landed colour
        int level;
        int32_t points;
        std::vector<uint32_t> tones;
        std::vector<std::pair<int, int>> left; // cells still holding a block
    };
    const auto v = figure(Vertical), h = figure(Horizontal), d = figure(Diagonal);
    const Case cases[] = {
        {"vertical run of five: tests 1 and 3",
         {{2, 3}, {2, 4}, {2, 6}, {2, 7}},
         2,
         600,
         concat({v, v}),
         {}},
        {"horizontal run of five: tests 4 and 6",
         {{0, 5}, {1, 5}, {3, 5}, {4, 5}},
         2,
         2000,
         concat({h, h}),
         {}},
        {"diagonal down to the right: tests 7 and 12",
         {{0, 3}, {1, 4}, {3, 6}, {4, 7}},
         2,
         4500,
         concat({d, d}),
         {}},
        {"diagonal down to the left: tests 8 and 11",
         {{4, 3}, {3, 4}, {1, 6}, {0, 7}},
         2,
         4500,
         concat({d, d}),
         {}},
        {"cross at the ends: tests 3 and 6",
         {{2, 6}, {2, 7}, {3, 5}, {4, 5}},
         2,
         1800,
         concat({v, h}),
         {}},
        {"cross through the middles: tests 2 and 5",
         {{2, 4}, {2, 6}, {1, 5}, {3, 5}},
         2,
         1600,
         concat({v, h}),
         {}},
        {"star of three lines: tests 1, 4 and 12",
         {{2, 3}, {2, 4}, {1, 5}, {0, 5}, {3, 6}, {4, 7}},
         1,
         200 + 500 + 1500,
         concat({v, h, d}),
         {}},
        {"vertical run of four: test 3 only", {{2, 6}, {2, 7}, {2, 8}}, 1, 200, v, {{2, 8}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        test::TestHost& host = play::fresh_playfield();
        kel::game.level = int16_t(k.level);
        kel::game.drops = 3;
        kel::game.drop_quota = 22;
        for (auto [c, r] : k.blocks) place(c, r, kColor);
        land(2, 5, kColor);
        EXPECT_EQ(kel::game.score, k.points);
        EXPECT_EQ(tones_started(host), k.tones);
        EXPECT_EQ(kel::game.level, k.level);
        std::vector<std::pair<int, int>> left;
        for (int c = 0; c < 5; ++c)
            for (int r = 0; r < 10; ++r)
                if (kel::game.cell(c, r)) left.push_back({c, r});
        EXPECT_EQ(left, k.left);
        EXPECT_EQ(play::panel_digits(235, 7), (std::string(7, '0') + std::to_string(k.points))
                                                  .substr(std::to_string(k.points).size()));
    }
}

TEST(Matching, BlocksAboveARemovedLineStayWhereTheyAre) {
    play::fresh_playfield();
    place(2, 7, kOtherColor); // rests on the middle of the line
    place(1, 8, kColor);
    place(2, 8, kColor);
    land(3, 8, kColor);
    EXPECT_EQ(kel::game.score, 500);
    EXPECT_EQ(kel::game.cell(2, 7), kel::Cell(kOtherColor + 1));
    EXPECT_EQ(play::cell_picture(play::screen(), 2, 7), std::to_string(kOtherColor));
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(play::cell_picture(play::screen(), c, 8), "empty");
}

TEST(Matching, EveryRemovalChecksTheQuotaButOnlyAReachedQuotaEndsTheLevel) {
    struct Case {
        int drops, quota;
        bool level_up;
    };
    for (Case k :
         {Case{19, 20, false}, Case{20, 20, true}, Case{31, 20, true}, Case{0, 25, false}}) {
        SCOPED_TRACE(testing::Message() << k.drops << " of " << k.quota);
        test::TestHost& h = play::fresh_playfield();
        kel::game.level = 2;
        kel::game.drops = int16_t(k.drops);
        kel::game.drop_quota = int16_t(k.quota);
        place(2, 6, kColor);
        place(2, 7, kColor);
        land(2, 5, kColor);
        EXPECT_EQ(kel::game.score, 300) << "scored at the level of the removal";
        EXPECT_EQ(kel::game.level, k.level_up ? 3 : 2);
        if (k.level_up) {
            EXPECT_EQ(kel::game.drops, 0);
            EXPECT_GE(kel::game.drop_quota, 20);
            EXPECT_LE(kel::game.drop_quota, 25);
            EXPECT_EQ(count_blocks(), 3) << "the new level's seeded blocks";
            EXPECT_EQ(
                tones_started(h),
                concat({figure(Vertical), divisors({50, 100, 150, 200, 250, 200, 150, 100, 50})}));
            EXPECT_EQ(play::panel_digits(50, 2), "03");
        } else {
            EXPECT_EQ(kel::game.drops, k.drops);
            EXPECT_EQ(kel::game.drop_quota, k.quota);
            EXPECT_EQ(count_blocks(), 0);
            EXPECT_EQ(play::panel_digits(50, 2), "02");
        }
        EXPECT_EQ(play::panel_digits(235, 7), "0000300");
    }
}

// The level ends at the first of two lines. The second is looked for in the freshly seeded
// well: the old well's line is gone, the new well's line through the landed cell is removed
// and scored at the new level, and the landed cell is emptied although the seeding put a
// block there. Seed 1622 deals quota 25 and seeds level 4 with colour 2 at (2, 5), colour 3
// at (3, 6) and (4, 7), and colour 3 at (4, 9).
TEST(Matching, ALevelUpInTheMiddleOfACallHandsTheLaterTestsTheNewWell) {
    test::TestHost& h = play::fresh_playfield();
    kel::game.level = 3;
    kel::game.drops = 21;
    kel::game.drop_quota = 21;
    place(2, 6, kColor); // test 3's pair: ends the level
    place(2, 7, kColor);
    place(3, 5, kColor); // test 6's pair, in the well that the new level empties
    place(4, 5, kColor);
    kel::srand(1622);
    land(2, 5, kColor);
    EXPECT_EQ(kel::game.level, 4);
    EXPECT_EQ(kel::game.drops, 0);
    EXPECT_EQ(kel::game.drop_quota, 25);
    EXPECT_EQ(kel::game.score, 100 * 4 + 750 * 5);
    EXPECT_EQ(tones_started(h),
              concat({figure(Vertical), divisors({50, 100, 150, 200, 250, 200, 150, 100, 50}),
                      figure(Diagonal)}));
    std::vector<std::pair<int, int>> left;
    for (int c = 0; c < 5; ++c)
        for (int r = 0; r < 10; ++r)
            if (kel::game.cell(c, r)) left.push_back({c, r});
    EXPECT_EQ(left, (std::vector<std::pair<int, int>>{{4, 9}}));
    EXPECT_EQ(kel::game.cell(4, 9), kel::Cell(kColor + 1));
    for (int c = 0; c < 5; ++c)
        for (int r = 0; r < 10; ++r)
            EXPECT_EQ(play::cell_picture(play::screen(), c, r),
                      c == 4 && r == 9 ? std::to_string(kColor) : "empty")
                << c << "," << r;
    EXPECT_EQ(play::panel_digits(50, 2), "04");
    EXPECT_EQ(play::panel_digits(235, 7), "0004150");
}

// Each tone lasts one whole clock step, one after the other, and the speaker ends silent.
TEST(Matching, TonesSoundOneClockStepEach) {
    test::TestHost& h = play::fresh_playfield();
    place(0, 5, kColor);
    place(1, 5, kColor);
    land(2, 5, kColor);
    auto tones = h.tones();
    ASSERT_EQ(tones.size(), 4u);
    for (auto [hz, ticks] : tones) EXPECT_EQ(ticks, 1u) << hz;
    EXPECT_EQ(h.speaker.back().divisor, 0u);
    EXPECT_EQ(h.speaker.size(), 8u) << "a start and a stop for every tone";
}

} // namespace
