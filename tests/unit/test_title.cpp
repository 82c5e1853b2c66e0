// The title sequence, tick by tick: the credits' key tests and fades, the logo, the attract
// loop's page switches, and a palette file that vanishes before its second read.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <set>

#include "data/assets.h"
#include "data/hiscores.h"
#include "display/page.h"
#include "display/palette.h"
#include "game/game.h"
#include "test_hiscores_support.h"

namespace {

using namespace scores_test;

// What the display showed at the end of every tick.
struct TickView {
    uint64_t tick;
    int32_t clock_ms;
    std::array<uint8_t, 3> dac14, dac15;
    bool interrupts_enabled;
    int page_shown; // 1 or 2 when the screen is that page, else 0
};

class TitleHost : public test::TestHost {
  public:
    std::vector<TickView> ticks;
    std::vector<uint64_t> key_read_ticks;
    std::function<void(uint64_t)> at_tick_start;

    void begin_tick(pc::Machine& m) override {
        if (at_tick_start) at_tick_start(m.tick());
        TestHost::begin_tick(m);
    }
    void end_tick(pc::Machine& m) override {
        TickView v{m.tick(), m.clock_ms(), {}, {}, m.interrupts_enabled(), 0};
        for (int c = 0; c < 3; ++c)
            v.dac14[size_t(c)] = m.dac()[14][c], v.dac15[size_t(c)] = m.dac()[15][c];
        for (int p : {1, 2})
            if (std::equal(m.frame_buffer(), m.frame_buffer() + 64000,
                           kel::page_memory(int16_t(p))))
                v.page_shown = p;
        ticks.push_back(v);
        TestHost::end_tick(m);
    }
    void on_key_read(pc::Machine& m, uint8_t code) override {
        key_read_ticks.push_back(m.tick());
        TestHost::on_key_read(m, code);
    }
};

// A machine with all four files read and the graphics mode and palette set, as the title
// finds it, driven by a TitleHost of the test's own.
TitleHost& title_machine(TitleHost& host, const std::string& data_dir = "") {
    test::fresh_machine(data_dir);
    pc::machine().attach(&host);
    kel::read_block_images();
    kel::read_palette_file();
    kel::read_glyphs();
    kel::read_high_scores();
    kel::set_video_mode(13);
    kel::load_palette();
    host.tick_limit = 3000;
    return host;
}

// The tick at which play_credits returns with a key entering at `key_tick` (none if < 0),
// and the tick at which that key was read.
struct Credits {
    uint64_t end_tick;
    uint64_t read_tick;
};
Credits credits_with_key_at(int64_t key_tick) {
    TitleHost host;
    title_machine(host);
    if (key_tick >= 0) host.key_at(uint64_t(key_tick), 'x');
    kel::play_credits();
    return {pc::machine().tick(), host.key_read_ticks.empty() ? 0 : host.key_read_ticks[0]};
}

// A key is looked for once in each of the 19 steps of the slide and each of the 256 fade
// steps, each step lasting one tick, and never during the three 1000 ms pauses: a key that
// arrives in a pause is read at the first step after it, and the credits end there.
TEST(Credits, KeyTestsInTheSlideAndEveryFadeStep) {
    const uint64_t full = credits_with_key_at(-1).end_tick;
    std::set<uint64_t> at_once;
    std::vector<uint64_t> read(full);
    for (uint64_t t = 0; t < full; ++t) {
        const Credits c = credits_with_key_at(int64_t(t));
        ASSERT_GE(c.read_tick, t);
        ASSERT_EQ(c.end_tick, c.read_tick) << "the credits end at the key test that finds the key";
        read[t] = c.read_tick;
        if (c.read_tick == t) at_once.insert(t);
    }
    EXPECT_EQ(at_once.size(), 19u + 256u);
    for (uint64_t t = 0; t < full; ++t)
        EXPECT_EQ(read[t], *at_once.lower_bound(t)) << "key at " << t;
    // The three pauses and the name's first second lie between the runs of steps.
    std::vector<uint64_t> gaps;
    for (auto it = std::next(at_once.begin()); it != at_once.end(); ++it)
        if (*it != *std::prev(it) + 1) gaps.push_back(*it - *std::prev(it) - 1);
    EXPECT_EQ(gaps.size(), 2u) << "after the first fade in, and after the second";
    EXPECT_EQ(*at_once.begin(), 19u) << "the maker's name stands alone for 1000 ms";
}

// Each fade step writes its value, turns interrupts back on and lasts one tick: the display's
// entries 15 and 14 climb and sink by one a tick.
TEST(Credits, FadesStepByTick) {
    TitleHost host;
    title_machine(host);
    kel::play_credits();
    const auto& v = host.ticks;
    for (const TickView& t : v) ASSERT_TRUE(t.interrupts_enabled) << "tick " << t.tick;
    auto find = [&](size_t from, std::array<uint8_t, 3> c15) {
        for (size_t i = from; i < v.size(); ++i)
            if (v[i].dac15 == c15) return i;
        return v.size();
    };
    // PRESENTS fades in to yellow, then sinks with the maker's name.
    size_t i = find(0, {1, 1, 0});
    ASSERT_LT(i + 62, v.size());
    for (int k = 1; k <= 63; ++k)
        EXPECT_EQ(v[i + size_t(k) - 1].dac15, (std::array<uint8_t, 3>{uint8_t(k), uint8_t(k), 0}));
    i = find(i + 63, {62, 62, 0});
    ASSERT_LT(i + 62, v.size());
    for (int k = 62; k >= 0; --k) {
        const auto want = std::array<uint8_t, 3>{uint8_t(k), uint8_t(k), 0};
        EXPECT_EQ(v[i + size_t(62 - k)].dac15, want);
        EXPECT_EQ(v[i + size_t(62 - k)].dac14, want);
    }
    // The author's credit rises to red and sinks; entry 14 is the palette's again.
    i = find(i + 63, {1, 0, 0});
    ASSERT_LT(i + 62, v.size());
    for (int k = 1; k <= 63; ++k)
        EXPECT_EQ(v[i + size_t(k) - 1].dac15, (std::array<uint8_t, 3>{uint8_t(k), 0, 0}));
    EXPECT_EQ(v[i].dac14[0], kel::palette.entry[14][0]);
    EXPECT_EQ(v.back().dac15, (std::array<uint8_t, 3>{0, 0, 0}));
}

TEST(Credits, KeyDuringTheSlideStopsTheWordsWhereTheyAre) {
    TitleHost host;
    title_machine(host);
    // The slide's first step is tick 19; its fifth puts the words at y = 25 and 165.
    host.key_at(23, 'x');
    host.key_at(23, 'y');
    kel::play_credits();
    const uint8_t* page = kel::page_memory(1);
    EXPECT_EQ(cells_text(page, 100, 95, 8), "HALMEROS");
    EXPECT_EQ(cells_text(page, 20, 95, 7), "       ");
    // The display shows them there (the page has already cleared their top strips).
    EXPECT_EQ(cells_text(pc::machine().frame_buffer(), 20, 25, 7), "TORVANE");
    EXPECT_EQ(cells_text(pc::machine().frame_buffer(), 190, 165, 11), "QUENTARILLE");
    EXPECT_EQ(pc::machine().keys_buffered(), 1) << "only one key is read";
}

bool block_at(const uint8_t* page, int x, int y) {
    for (int r = 0; r < 20; ++r)
        for (int c = 0; c < 20; ++c)
            if (page[320 * (y + r) + x + c] != kel::block_images[1][20 * r + c]) return false;
    return true;
}

TEST(Logo, BuiltRowByRowWithItsTonesAndCaption) {
    TitleHost host;
    title_machine(host);
    kel::select_page(1);
    kel::build_title_logo();
    // clang-format off
    const char* kel_word[5] = {
        "#.#.###.#..",
        "##..#...#..",
        "#...##..#..",
        "##..#...#..",
        "#.#.###.###",
    };
    // clang-format on
    const uint8_t* page = kel::page_memory(1);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 11; ++c) {
            const int x = 60 + 20 * c, y = 30 + 20 * r;
            if (kel_word[r][c] == '#') {
                EXPECT_TRUE(block_at(page, x, y)) << r << "," << c;
            } else {
                EXPECT_TRUE(std::all_of(page + 320 * y + x, page + 320 * y + x + 20,
                                        [](uint8_t b) { return b == 0; }))
                    << r << "," << c;
            }
        }
    EXPECT_EQ(cells_text(page, 150, 140, 3), "NEO");
    EXPECT_EQ(cell_text(page, 150, 140).ink, 15);
    EXPECT_EQ(pc::machine().dac()[15][0], 63);
    std::vector<int> hz;
    for (auto [tone_hz, ticks] : host.tones()) hz.push_back(tone_hz);
    ASSERT_EQ(hz.size(), 5u * 8u);
    for (size_t k = 0; k < hz.size(); ++k) EXPECT_EQ(hz[k], k % 2 == 0 ? 50 : 80);
}

// The title and the table take turns on the display, 5000 ms each, the title first.
TEST(Attract, PagesSwitchEvery5000Ms) {
    TitleHost host;
    title_machine(host);
    host.tick_limit = 600;
    kel::select_page(1);
    kel::build_title_logo();
    const size_t start = host.ticks.size();
    EXPECT_THROW(kel::run_attract_loop(), test::TickLimit);
    std::vector<int32_t> switches_ms;
    int shown = 1;
    for (size_t i = start; i < host.ticks.size(); ++i) {
        ASSERT_NE(host.ticks[i].page_shown, 0);
        if (host.ticks[i].page_shown != shown) {
            shown = host.ticks[i].page_shown;
            switches_ms.push_back(host.ticks[i].clock_ms);
        }
    }
    ASSERT_GE(switches_ms.size(), 4u);
    const int32_t began_ms = host.ticks[start].clock_ms;
    EXPECT_GE(switches_ms[0] - began_ms, 5000);
    EXPECT_LT(switches_ms[0] - began_ms, 5060);
    for (size_t k = 1; k < switches_ms.size(); ++k) {
        EXPECT_GE(switches_ms[k] - switches_ms[k - 1], 5000);
        EXPECT_LT(switches_ms[k] - switches_ms[k - 1], 5060);
    }
    EXPECT_EQ(cells_text(kel::page_memory(2), 115, 0, 11), "HIGH SCORES");
}

// A key typed during the logo is waiting when the attract loop starts: the title shows for
// that moment only, the table never, and the key is left for the game.
TEST(Attract, KeyDuringTheLogoReachesTheGame) {
    TitleHost host;
    title_machine(host);
    host.key_at(400, 'q');
    kel::run_title();
    EXPECT_EQ(host.key_read_ticks.size(), 0u);
    EXPECT_TRUE(pc::machine().key_waiting());
    EXPECT_EQ(pc::machine().read_key(), 'q');
    EXPECT_TRUE(std::none_of(host.ticks.begin(), host.ticks.end(),
                             [](const TickView& t) { return t.page_shown == 2; }));
    EXPECT_EQ(kel::current_page_number(), 2) << "the pages switch on the pass that returns";
    // Everything the fades left behind is undone: the display holds the whole palette, with
    // its captions white.
    for (int i = 0; i < 256; ++i) {
        if (i == 15) continue;
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(pc::machine().dac()[i][c], kel::palette.entry[i][c]) << i;
    }
    EXPECT_EQ(pc::machine().dac()[15][0], 63);
}

TEST(Attract, KeyDuringTheCreditsIsDroppedAndTheLogoStillBuilt) {
    TitleHost host;
    title_machine(host);
    host.key_at(60, 'x'); // in the first fade
    host.tick_limit = 2000;
    EXPECT_THROW(kel::run_title(), test::TickLimit);
    EXPECT_EQ(host.key_read_ticks, std::vector<uint64_t>{60});
    EXPECT_EQ(host.tones().size(), 40u);
    EXPECT_TRUE(std::any_of(host.ticks.begin(), host.ticks.end(),
                            [](const TickView& t) { return t.page_shown == 2; }));
}

// plate.plt gone by the time the credits end: the program stops there, in graphics mode.
TEST(Title, MissingPaletteAtTheSecondRead) {
    ScratchData data("title");
    TitleHost host;
    test::fresh_machine(data.dir().string());
    pc::machine().attach(&host);
    host.tick_limit = 3000;
    host.at_tick_start = [&](uint64_t tick) {
        if (tick == 5) fs::remove(data / "plate.plt");
    };
    try {
        kel::game_main();
        FAIL() << "game_main returned";
    } catch (const test::Exit& e) {
        EXPECT_EQ(e.status, 1);
    }
    EXPECT_EQ(host.console, "\aFile PLATE.PLT not found!");
    EXPECT_TRUE(pc::machine().graphics_mode());
    EXPECT_EQ(host.modes, std::vector<uint8_t>{pc::kModeVga320x200});
    EXPECT_GT(pc::machine().tick(), 330u) << "after the whole of the credits";
    EXPECT_TRUE(host.tones().empty()) << "no logo";
}

} // namespace
