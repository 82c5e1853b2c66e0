// The palette and the background animation: DAC writes, the rotating bands, the two ramps,
// the wandering colour and its random draws, and the two rectangles that bounce across the
// screen painting the background of pages 1 and 3, clipped at the edges.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>

#include "data/assets.h"
#include "display/page.h"
#include "display/palette.h"
#include "libc/rand.h"
#include "machine/machine.h"
#include "support/test_machine.h"

namespace {

using Rgb = std::array<int, 3>;

Rgb dac(int i) {
    const auto* d = pc::machine().dac();
    return {d[i][0], d[i][1], d[i][2]};
}
uint8_t screen_pixel(int x, int y) {
    return pc::machine().frame_buffer()[320 * y + x];
}
Rgb table(int i) {
    return {kel::palette.entry[i][0], kel::palette.entry[i][1], kel::palette.entry[i][2]};
}

// A palette table whose every entry differs from every other and from the walk's range.
void fill_table() {
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) kel::palette.entry[i][c] = uint16_t((i * 3 + c * 17) % 64);
    for (int i = 161; i <= 223; ++i) kel::palette.entry[i][0] = 63; // never a walk value
}

TEST(Palette, EntryWritesSendTheLowBitsAndTheTableLoadsInOrder) {
    test::fresh_machine();
    kel::set_palette_entry(256 + 7, 0x140 | 5, 63, -1);
    EXPECT_EQ(dac(7), (Rgb{5, 63, 63}));
    fill_table();
    kel::load_palette();
    for (int i = 0; i < 256; ++i) ASSERT_EQ(dac(i), table(i)) << i;
}

TEST(Palette, RetraceWaitReturnsWithInterruptsDisabled) {
    test::fresh_machine();
    kel::wait_retrace();
    EXPECT_FALSE(pc::machine().interrupts_enabled());
    kel::enable_interrupts();
    EXPECT_TRUE(pc::machine().interrupts_enabled());
}

TEST(PaletteAnimation, RampsPulseBetweenBlackAndFullYellow) {
    struct Case {
        int tick, a, b;
    };
    const Case cases[] = {{1, 62, 1},  {2, 61, 2},   {62, 1, 62},  {63, 0, 63},  {64, 1, 62},
                          {65, 2, 61}, {126, 63, 0}, {127, 62, 1}, {189, 0, 63}, {190, 1, 62}};
    test::fresh_machine();
    fill_table();
    int done = 0;
    for (const Case& k : cases) {
        while (done < k.tick) kel::animate_palette(), ++done;
        EXPECT_EQ(dac(250), (Rgb{k.a, k.a, 0})) << "tick " << k.tick;
        EXPECT_EQ(dac(251), (Rgb{k.b, k.b, 0})) << "tick " << k.tick;
    }
    // The table keeps its own entries 250 and 251.
    for (int i : {250, 251})
        EXPECT_EQ(table(i), (Rgb{(i * 3) % 64, (i * 3 + 17) % 64, (i * 3 + 34) % 64}));
}

// The wandering colour goes to entry 161 on the first tick, 223 on the 63rd and 161 again on
// the 64th, one entry a tick, and only to the DAC.
TEST(PaletteAnimation, TheWanderingColourVisitsEntries161To223InTurn) {
    test::fresh_machine();
    fill_table();
    kel::load_palette();
    for (int tick = 1; tick <= 200; ++tick) {
        std::array<Rgb, 256> before;
        for (int i = 0; i < 256; ++i) before[i] = dac(i);
        kel::animate_palette();
        const int expected_entry = 161 + (tick - 1) % 63;
        std::vector<int> changed;
        for (int i = 161; i <= 223; ++i)
            if (dac(i) != before[i]) changed.push_back(i);
        if (tick <= 63) {
            ASSERT_EQ(changed, std::vector<int>{expected_entry}) << "tick " << tick;
        } else {
            // Later rounds may write a colour equal to the one already there.
            ASSERT_LE(changed.size(), 1u) << "tick " << tick;
            if (!changed.empty()) {
                ASSERT_EQ(changed[0], expected_entry) << "tick " << tick;
            }
        }
        const Rgb walk = {kel::anim.walk_color[0], kel::anim.walk_color[1],
                          kel::anim.walk_color[2]};
        ASSERT_EQ(dac(expected_entry), walk) << "tick " << tick;
        for (int v : walk) {
            ASSERT_GE(v, 5);
            ASSERT_LE(v, 31);
        }
        if (tick == 1) {
            EXPECT_EQ(walk, (Rgb{5, 5, 5}));
        }
        ASSERT_EQ(kel::anim.cycle_index, 161 + tick % 63) << "the entry for the next tick";
    }
    for (int i = 161; i <= 223; ++i) EXPECT_EQ(table(i)[0], 63) << "the table keeps " << i;
}

// Two draws a component, R then G then B: the first says up or down (modulo 2), the second
// how far (modulo 4, plus 1); then the value is held to 5..31. No other draws in a tick.
TEST(PaletteAnimation, TheWalkDrawsTwoRandomNumbersPerComponentInOrder) {
    for (uint32_t seed : {1u, 2u, 4660u, 31337u}) {
        test::fresh_machine();
        kel::srand(seed);
        int walk[3] = {0, 0, 0};
        for (int tick = 0; tick < 300; ++tick) {
            const uint32_t state = kel::rand_state();
            for (int& v : walk) {
                const bool down = kel::rand() % 2 == 1;
                const int step = kel::rand() % 4 + 1;
                v += down ? -step : step;
                v = v < 5 ? 5 : v > 31 ? 31 : v;
            }
            const uint32_t after = kel::rand_state();
            kel::set_rand_state(state);
            kel::animate_palette();
            ASSERT_EQ(kel::rand_state(), after) << "six draws, tick " << tick;
            for (int c = 0; c < 3; ++c) ASSERT_EQ(kel::anim.walk_color[c], walk[c]) << tick;
        }
    }
}

TEST(PaletteAnimation, BandsRotateOnePlaceUpAndComeBackAfterTenTicks) {
    test::fresh_machine();
    fill_table();
    std::array<Rgb, 256> start;
    for (int i = 0; i < 256; ++i) start[i] = table(i);
    for (int tick = 1; tick <= 20; ++tick) {
        kel::animate_palette();
        for (int first : {224, 240}) {
            for (int k = 0; k < 10; ++k) {
                // Entry first + k now holds what first + (k - tick) held at the start.
                const int from = first + ((k - tick) % 10 + 10) % 10;
                ASSERT_EQ(table(first + k), start[from])
                    << "tick " << tick << " entry " << first + k;
                ASSERT_EQ(dac(first + k), table(first + k)) << "sent to the DAC";
            }
        }
        if (tick % 10 == 0) {
            for (int i = 0; i < 256; ++i) ASSERT_EQ(table(i), start[i]) << i;
        }
    }
    for (int i = 0; i < 256; ++i) {
        if ((i < 224 || i > 233) && (i < 240 || i > 249)) {
            EXPECT_EQ(table(i), start[i]) << i;
        }
    }
}

// (The turn loop counts its passes and starts the count again after each step.)
TEST(PaletteAnimation, OneTickEndsAtTheClocksNextStepWithInterruptsOn) {
    test::fresh_machine();
    for (int i = 0; i < 5; ++i) {
        const uint64_t tick = pc::machine().tick();
        kel::animate_palette();
        EXPECT_EQ(pc::machine().tick(), tick + 1);
        EXPECT_TRUE(pc::machine().interrupts_enabled());
    }
}

// --- the bounce rectangles --------------------------------------------------------------

void put_rect(int i, int x1, int y1, int direction) {
    kel::anim.bounce_rects[i] = {int16_t(x1), int16_t(y1), int16_t(x1 + 10), int16_t(y1 + 10),
                                 int16_t(direction)};
}

// Where one step takes a rectangle, and the directions of its next steps.
TEST(BounceRects, StepAndTurnAtTheEdges) {
    struct Case {
        const char* name;
        int x1, y1, direction;
        std::vector<int> directions; // after each step
    };
    const Case cases[] = {
        {"free, right and down", 100, 100, 0, {0, 0}},
        {"right edge going right-down", 304, 100, 0, {1}},
        {"bottom going right-down", 100, 184, 0, {3}},
        {"bottom-right corner: on as 3 for a step, then 2", 304, 184, 0, {3, 2, 2}},
        {"left edge going left-down", 5, 100, 1, {0}},
        {"bottom going left-down", 100, 184, 1, {2}},
        {"bottom-left corner going left-down", 5, 184, 1, {2, 3}},
        {"left edge going left-up", 5, 100, 2, {3}},
        {"top going left-up", 100, 5, 2, {1}},
        {"top-left corner going left-up", 5, 5, 2, {1, 0}},
        {"right edge going right-up", 304, 100, 3, {2}},
        {"top going right-up", 100, 5, 3, {0}},
        {"top-right corner going right-up", 304, 5, 3, {0, 1}},
        {"just short of the right edge", 303, 100, 0, {0, 1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        test::fresh_machine();
        put_rect(0, k.x1, k.y1, k.direction);
        put_rect(1, 150, 90, 0);
        int x = k.x1, y = k.y1, d = k.direction;
        for (int expected : k.directions) {
            kel::animate_background();
            const kel::BounceRect& r = kel::anim.bounce_rects[0];
            x += (d == 0 || d == 3) ? 2 : -2;
            y += (d == 0 || d == 1) ? 2 : -2;
            ASSERT_EQ(r.x1, x);
            ASSERT_EQ(r.y1, y);
            ASSERT_EQ(r.x2, x + 10);
            ASSERT_EQ(r.y2, y + 10);
            ASSERT_EQ(r.direction, expected);
            d = expected;
        }
    }
}

// Pages 1 and 3 hold a checkerboard of 0 and 7 under the rectangle; pages 2 and 4, all 0,
// must stay so. Only the index-0 pixels of pages 1 and 3 take the cycling index, and the
// screen receives the rectangle of the current page.
TEST(BounceRects, PaintOnlyTheZeroPixelsOfPagesOneAndThree) {
    for (int current : {1, 3}) {
        SCOPED_TRACE(current);
        test::fresh_machine();
        for (int page : {0, 2})
            for (int i = 0; i < kel::kPageBytes; ++i)
                kel::pages[page][i] = ((i % 320) + (i / 320)) % 2 ? 7 : 0;
        kel::pages[0][320 * 55 + 105] = 9; // page 1 and page 3 differ here
        kel::select_page(int16_t(current));
        put_rect(0, 100, 50, 0);
        put_rect(1, 200, 150, 2);
        kel::anim.cycle_index = 170;
        kel::animate_background();
        for (int page : {0, 2}) {
            for (int y = 0; y < 200; ++y) {
                for (int x = 0; x < 320; ++x) {
                    const bool under = (x >= 100 && x <= 110 && y >= 50 && y <= 60) ||
                                       (x >= 200 && x <= 210 && y >= 150 && y <= 160);
                    const uint8_t was = page == 0 && x == 105 && y == 55 ? 9 : (x + y) % 2 ? 7 : 0;
                    const uint8_t want = under && was == 0 ? 170 : was;
                    ASSERT_EQ(kel::pages[page][320 * y + x], want) << page << ":" << x << "," << y;
                    const uint8_t shown = under ? kel::pages[current - 1][320 * y + x] : 0;
                    ASSERT_EQ(screen_pixel(x, y), shown) << x << "," << y;
                }
            }
        }
        for (int page : {1, 3})
            for (int i = 0; i < kel::kPageBytes; ++i) ASSERT_EQ(kel::pages[page][i], 0) << page;
    }
}

// Rectangles that start at an edge and head for it reach past it for a few frames: what lies
// past the edge is neither painted nor shown, and nothing outside pages 1 and 3 and the
// screen changes. Every pixel keeps the index of the first frame that crossed it.
TEST(BounceRects, AreClippedToThePagesAndTheScreenAtEveryEdge) {
    struct Case {
        const char* name;
        int x1, y1, direction;
    };
    const Case cases[] = {
        {"top-left corner", 0, 0, 2},
        {"top-right corner", 309, 0, 3},
        {"bottom-left corner", 0, 189, 1},
        {"bottom-right corner", 309, 189, 0},
        {"left edge", 1, 100, 1},
        {"right edge", 308, 100, 0},
        {"top edge", 150, 0, 2},
        {"bottom edge", 150, 189, 0},
        {"one in from the top-left", 3, 1, 2},
    };
    const int n = int(std::size(cases));
    for (int ia = 0; ia < n; ++ia) {
        for (int ib : {ia, n - 1 - ia}) { // with itself and with the one across
            const Case& a = cases[ia];
            const Case& b = cases[ib];
            SCOPED_TRACE(testing::Message() << a.name << " / " << b.name);
            test::fresh_machine();
            pc::machine().set_mode(pc::kModeVga320x200);
            kel::select_page(1);
            put_rect(0, a.x1, a.y1, a.direction);
            put_rect(1, b.x1, b.y1, b.direction);
            std::map<int, int> first_index; // pixel offset -> index painted
            bool reached_past = false;
            for (int frame = 0; frame < 6; ++frame) {
                const int index = 170 + frame;
                kel::anim.cycle_index = int16_t(index);
                for (const kel::BounceRect& r : kel::anim.bounce_rects) {
                    reached_past = reached_past || r.x1 < 0 || r.y1 < 0 || r.x2 > 319 || r.y2 > 199;
                    for (int y = r.y1; y <= r.y2; ++y)
                        for (int x = r.x1; x <= r.x2; ++x)
                            if (x >= 0 && x < 320 && y >= 0 && y < 200)
                                first_index.emplace(320 * y + x, index);
                }
                kel::animate_background();
            }
            EXPECT_TRUE(reached_past || (a.x1 == 3 && b.x1 == 3));
            for (int i = 0; i < kel::kPageBytes; ++i) {
                auto it = first_index.find(i);
                const uint8_t want = it == first_index.end() ? 0 : uint8_t(it->second);
                ASSERT_EQ(kel::pages[0][i], want) << "page 1 at " << i % 320 << "," << i / 320;
                ASSERT_EQ(kel::pages[2][i], want) << "page 3 at " << i % 320 << "," << i / 320;
                ASSERT_EQ(pc::machine().frame_buffer()[i], want) << "screen at " << i;
                ASSERT_EQ(kel::pages[1][i], 0) << "page 2";
                ASSERT_EQ(kel::pages[3][i], 0) << "page 4";
            }
        }
    }
}

// The six draws at start-up, in order: x1 and y1 of rectangle 0, x1 and y1 of rectangle 1,
// then the two directions. The positions stay exactly as drawn, edges or not.
TEST(BounceRects, StartUpPlacesThemWithSixDrawsInOrder) {
    int near_an_edge = 0;
    for (uint32_t seed = 0; seed < 5000; ++seed) {
        test::fresh_machine();
        kel::srand(seed);
        int draws[6];
        for (int& d : draws) d = kel::rand();
        const uint32_t after = kel::rand_state();
        kel::srand(seed);
        kel::place_bounce_rects();
        ASSERT_EQ(kel::rand_state(), after);
        const kel::BounceRect* r = kel::anim.bounce_rects;
        const int expected[2][5] = {{draws[0] % 310, draws[1] % 190, draws[0] % 310 + 10,
                                     draws[1] % 190 + 10, draws[4] % 4},
                                    {draws[2] % 310, draws[3] % 190, draws[2] % 310 + 10,
                                     draws[3] % 190 + 10, draws[5] % 4}};
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ((std::array<int, 5>{r[i].x1, r[i].y1, r[i].x2, r[i].y2, r[i].direction}),
                      (std::array<int, 5>{expected[i][0], expected[i][1], expected[i][2],
                                          expected[i][3], expected[i][4]}))
                << "seed " << seed << " rectangle " << i;
            near_an_edge += r[i].x1 < 4 || r[i].y1 < 4 || r[i].x2 > 315 || r[i].y2 > 195;
        }
    }
    EXPECT_GT(near_an_edge, 100) << "the seeds cover starts at the edges";
}

} // namespace
