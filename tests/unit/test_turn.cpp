// The falling block: the fall interval, the key table one byte a pass, resting, the pause,
// the animation's pacing across turns, the two-cell redraw of a move, and the block loop.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "display/palette.h"
#include "libc/rand.h"
#include "test_play_fixture.h"

namespace fs = std::filesystem;

namespace {

using play::place;

// A test host that also lets a test look at the machine at the end of a tick or when the
// speaker starts, and records the tick in which each key code was read.
class WatchingHost : public test::TestHost {
  public:
    std::function<void(pc::Machine&)> at_end_of_tick;
    std::function<void(pc::Machine&)> at_speaker;
    std::function<void(pc::Machine&, uint8_t)> at_key_read;
    std::vector<uint64_t> key_ticks;

    void end_tick(pc::Machine& m) override {
        if (at_end_of_tick) at_end_of_tick(m);
        TestHost::end_tick(m);
    }
    void on_speaker(pc::Machine& m, uint32_t divisor) override {
        if (at_speaker) at_speaker(m);
        TestHost::on_speaker(m, divisor);
    }
    void on_key_read(pc::Machine& m, uint8_t code) override {
        key_ticks.push_back(m.tick());
        if (at_key_read) at_key_read(m, code);
        TestHost::on_key_read(m, code);
    }
};

// A data folder of our own, for the routines that write the table on their way out.
std::string scratch_data(const std::string& name) {
    fs::path dir = fs::path(testing::TempDir()) / ("kel-turn-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* f : {"plate.kel", "plate.plt", "alpha.kel", "hiscores.kel"})
        fs::copy_file(fs::path(test::built_data_dir()) / f, dir / f);
    return dir.string();
}

constexpr int kColor = 2;
constexpr int32_t kLevel1Interval = 775;

// The falling block of `kColor` in (c, r), drawn as the turn loop would have drawn it.
void falling_block_at(int c, int r) {
    place(c, r, kColor);
    kel::game.column = int16_t(c);
    kel::game.row = int16_t(r);
    kel::game.color = kColor;
}

int blocks_in_well() {
    int n = 0;
    for (kel::Cell cell : kel::game.well) n += cell != 0;
    return n;
}

TEST(Turn, FallIntervalShrinksWithTheLevelDownToATenthOfASecond) {
    const std::pair<int16_t, int32_t> cases[] = {{1, 775},   {2, 750},    {10, 550}, {20, 300},
                                                 {27, 125},  {28, 100},   {29, 100}, {100, 100},
                                                 {999, 100}, {32767, 100}};
    for (auto [level, interval_ms] : cases) EXPECT_EQ(kel::fall_interval(level), interval_ms);
}

// One key during a turn of a block at (2, 3) in an empty well: where the block ends the turn.
TEST(Turn, KeyTable) {
    struct Key {
        uint8_t ascii, scan;
    };
    struct Case {
        const char* name;
        std::vector<Key> keys;
        int column, row; // after the turn; row 5 for a Down key that moves and a fall
        bool quits;
    };
    const Case cases[] = {
        {"Left arrow", {{0, 75}}, 1, 4, false},
        {"K", {{'K', 0}}, 1, 4, false},
        {"Right arrow", {{0, 77}}, 3, 4, false},
        {"M", {{'M', 0}}, 3, 4, false},
        {"Down arrow", {{0, 80}}, 2, 5, false},
        {"P", {{'P', 0}}, 2, 5, false},
        {"lower-case k, m and p are other bytes", {{'k', 0}, {'m', 0}, {'p', 0}}, 2, 4, false},
        {"Up arrow", {{0, 72}}, 2, 4, false},
        {"Enter, Space, x", {{13, 0}, {' ', 0}, {'x', 0}}, 2, 4, false},
        {"Home and End", {{0, 71}, {0, 79}}, 2, 4, false},
        {"Q", {{'Q', 0}}, 2, 3, true},
        {"q", {{'q', 0}}, 2, 3, true},
        {"Page Down", {{0, 81}}, 2, 3, true},
        {"typed ahead: K K M", {{'K', 0}, {'K', 0}, {'M', 0}}, 1, 4, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        test::TestHost& h = play::fresh_playfield(scratch_data("keys"));
        falling_block_at(2, 3);
        std::vector<uint8_t> codes;
        for (Key key : k.keys) {
            h.key_at(3, key.ascii, key.scan);
            codes.push_back(key.ascii);
            if (key.ascii == 0) codes.push_back(key.scan);
        }
        bool quit = false;
        try {
            kel::run_turn(kLevel1Interval);
        } catch (const test::Exit& e) {
            quit = true;
            EXPECT_EQ(e.status, 1);
            EXPECT_EQ(h.modes.back(), pc::kModeText80x25);
        }
        EXPECT_EQ(quit, k.quits);
        EXPECT_EQ(h.keys_read, codes) << "every byte is read, one a pass";
        EXPECT_FALSE(pc::key_waiting());
        EXPECT_EQ(kel::game.column, k.column);
        EXPECT_EQ(kel::game.row, k.row);
        EXPECT_EQ(blocks_in_well(), 1);
        EXPECT_EQ(kel::game.cell(k.column, k.row), kel::Cell(kColor + 1));
        EXPECT_EQ(play::cell_picture(play::screen(), k.column, k.row), std::to_string(kColor));
    }
}

// The moves that cannot be made, and the Down key that ends a turn at once.
TEST(Turn, BlockedMovesAndRestingAtOnce) {
    struct Case {
        const char* name;
        int column, row;
        std::vector<std::pair<int, int>> blocks; // other blocks in the well
        uint8_t key;
        int16_t returned;
        int column_after, row_after;
        // The tick in which the turn ends: 15 when the whole interval runs out. A block
        // that comes to rest then sounds its 75 Hz tone for one more step.
        uint64_t ends_in_tick;
    };
    const Case cases[] = {
        {"Left in column 0", 0, 3, {}, 'K', 0, 0, 4, 15},
        {"Right in column 4", 4, 3, {}, 'M', 0, 4, 4, 15},
        {"Left into a block", 2, 3, {{1, 3}}, 'K', 0, 2, 4, 15},
        {"Right into a block", 2, 3, {{3, 3}}, 'M', 0, 2, 4, 15},
        {"Left under an overhang", 2, 6, {{1, 5}}, 'K', 0, 1, 7, 15},
        {"Down onto a block rests at once", 2, 3, {{2, 4}}, 'P', 1, 2, 3, 3},
        {"Down in the bottom row rests at once", 2, 9, {}, 'P', 0, 2, 10, 3},
        {"sliding along the bottom row", 2, 9, {}, 'K', 0, 1, 10, 15},
        {"the interval ends on a block", 2, 3, {{2, 4}}, 'x', 1, 2, 3, 15},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        test::TestHost& h = play::fresh_playfield();
        for (auto [c, r] : k.blocks) place(c, r, 4);
        falling_block_at(k.column, k.row);
        h.key_at(3, k.key);
        EXPECT_EQ(kel::run_turn(kLevel1Interval), k.returned);
        const bool rested = k.returned == 1 || k.row_after == kel::kRestRow;
        EXPECT_EQ(pc::machine().tick(), k.ends_in_tick + (rested ? 1 : 0));
        EXPECT_EQ(kel::game.column, k.column_after);
        EXPECT_EQ(kel::game.row, k.row_after);
        const int rest_row = k.row_after == kel::kRestRow ? 9 : k.row_after;
        EXPECT_EQ(kel::game.cell(k.column_after, rest_row), kel::Cell(kColor + 1));
        EXPECT_EQ(blocks_in_well(), int(k.blocks.size()) + 1);
        if (rested) {
            EXPECT_EQ(play::tones_started(h), play::divisors({75})) << "the landing was matched";
            EXPECT_EQ(h.speaker.front().tick, k.ends_in_tick);
        } else
            EXPECT_TRUE(h.speaker.empty());
    }
}

// The interval of a turn ends at the first pass that reads the clock at or past its
// deadline: 775 ms is reached at tick 15 (820 ms). A Down key that moves the block at tick 5
// (270 ms) gives it a whole interval again, to 1045 ms, reached at tick 20 (1090 ms).
TEST(Turn, DownWithRoomStartsTheIntervalAgain) {
    struct Case {
        std::vector<uint64_t> down_ticks;
        uint64_t returns_in_tick;
        int row_after;
    };
    for (const Case& k :
         {Case{{}, 15, 4}, Case{{5}, 20, 5}, Case{{5, 6, 7}, 22, 7}, Case{{14}, 29, 5}}) {
        test::TestHost& h = play::fresh_playfield();
        falling_block_at(2, 3);
        for (uint64_t t : k.down_ticks) h.key_at(t, 0, 80);
        EXPECT_EQ(kel::run_turn(kLevel1Interval), 0);
        EXPECT_EQ(pc::machine().tick(), k.returns_in_tick);
        EXPECT_EQ(kel::game.row, k.row_after);
    }
}

TEST(Turn, AFallDrawsTheBlockOneRowLower) {
    play::fresh_playfield();
    falling_block_at(3, 6);
    EXPECT_EQ(kel::run_turn(100), 0);
    EXPECT_EQ(kel::game.row, 7);
    EXPECT_EQ(kel::game.cell(3, 6), 0);
    EXPECT_EQ(kel::game.cell(3, 7), kel::Cell(kColor + 1));
    EXPECT_EQ(play::cell_picture(play::screen(), 3, 6), "empty");
    EXPECT_EQ(play::cell_picture(play::screen(), 3, 7), std::to_string(kColor));
}

struct PauseRun {
    std::vector<uint8_t> screen_during;       // at the end of tick 8
    std::vector<uint8_t> screen_before;       // as the pause begins
    std::vector<uint8_t> dac_early, dac_late; // at the end of ticks 8 and 25, both paused
    std::vector<uint8_t> well_area_before;
};

std::vector<uint8_t> well_area(const uint8_t* pixels) {
    std::vector<uint8_t> out;
    for (int y = 0; y < 200; ++y)
        out.insert(out.end(), pixels + 320 * y + 110, pixels + 320 * y + 210);
    return out;
}

// Esc at tick 2 pauses a block at (2, 3); `end` ends the pause at `end_tick`.
PauseRun run_paused_turn(WatchingHost& w, uint8_t end_ascii, uint8_t end_scan, uint64_t end_tick) {
    PauseRun run;
    pc::machine().attach(&w);
    falling_block_at(2, 3);
    run.well_area_before = well_area(kel::pages[0]);
    w.key_at(2, 27);
    w.key_at(end_tick, end_ascii, end_scan);
    w.at_key_read = [&run](pc::Machine& m, uint8_t code) {
        if (code == 27) run.screen_before.assign(m.frame_buffer(), m.frame_buffer() + 64000);
    };
    w.at_end_of_tick = [&run](pc::Machine& m) {
        auto dac = [&m] { return std::vector<uint8_t>(&m.dac()[0][0], &m.dac()[0][0] + 768); };
        if (m.tick() == 8) {
            run.screen_during.assign(m.frame_buffer(), m.frame_buffer() + 64000);
            run.dac_early = dac();
        }
        if (m.tick() == 25) run.dac_late = dac();
    };
    kel::run_turn(kLevel1Interval);
    return run;
}

TEST(Pause, ShowsTheOverlayOverTheWellAndRestoresTheWellAfterwards) {
    play::fresh_playfield();
    WatchingHost w;
    PauseRun run = run_paused_turn(w, 'x', 0, 30);
    ASSERT_FALSE(run.screen_during.empty());
    int ink = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const uint8_t p = run.screen_during[320 * y + x];
            const bool well = x >= 110 && x <= 209;
            const bool game_text = x >= 140 && x < 180 && y >= 90 && y < 100;
            const bool paused_text = x >= 130 && x < 190 && y >= 100 && y < 110;
            if (!well) {
                ASSERT_EQ(p, run.screen_before[320 * y + x]) << x << "," << y;
            } else if (p != 0) {
                ASSERT_TRUE((game_text || paused_text) && p == 9) << x << "," << y;
                ++ink;
            }
        }
    }
    EXPECT_GT(ink, 100) << "GAME and PAUSED are written in colour 9";
    EXPECT_EQ(run.dac_early, run.dac_late) << "nothing is animated during the pause";
    // The well area comes back byte for byte, on page 1 and on the screen, the block one row
    // lower after its fall.
    EXPECT_EQ(kel::game.row, 4);
    EXPECT_EQ(play::cell_picture(play::screen(), 2, 4), std::to_string(kColor));
    EXPECT_EQ(well_area(kel::pages[0]), well_area(play::screen()));
    const std::vector<uint8_t> after = well_area(kel::pages[0]);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 100; ++x)
            if (x / 20 != 2 || (y / 20 != 3 && y / 20 != 4)) {
                ASSERT_EQ(after[100 * y + x], run.well_area_before[100 * y + x]) << x << "," << y;
            }
    EXPECT_EQ(w.keys_read, (std::vector<uint8_t>{27, 'x'}));
}

TEST(Pause, AnExtendedKeyEndsThePauseWithItsZeroAndActsWithItsSecondByte) {
    {
        play::fresh_playfield();
        WatchingHost w;
        run_paused_turn(w, 0, 77, 6);
        EXPECT_EQ(w.keys_read, (std::vector<uint8_t>{27, 0, 77}));
        EXPECT_EQ(w.key_ticks[1], w.key_ticks[2]) << "on the pass right after the pause";
        EXPECT_EQ(kel::game.column, 3);
    }
    {
        play::fresh_playfield(scratch_data("pause-quit"));
        WatchingHost w;
        EXPECT_THROW(run_paused_turn(w, 0, 81, 6), test::Exit);
        EXPECT_EQ(w.keys_read, (std::vector<uint8_t>{27, 0, 81}));
    }
}

// The fall timer runs on through the pause: a short pause leaves the turn's end at tick 15,
// a long one ends the turn on the pass right after it.
TEST(Pause, DoesNotStopTheFallTimer) {
    struct Case {
        uint64_t end_tick, returns_in_tick;
    };
    for (Case k : {Case{5, 15}, Case{14, 15}, Case{15, 15}, Case{40, 40}, Case{300, 300}}) {
        SCOPED_TRACE(k.end_tick);
        play::fresh_playfield();
        WatchingHost w;
        run_paused_turn(w, 'x', 0, k.end_tick);
        EXPECT_EQ(pc::machine().tick(), k.returns_in_tick);
        EXPECT_EQ(kel::game.row, 4);
    }
}

// Eleven passes a tick: ten count anim_tick up, the eleventh animates and waits for the
// clock's next step. Keys waiting in the buffer are read one a pass, so the ticks in which
// they are read show where the passes fall, across the end of one turn and the start of
// the next.
TEST(Turn, AnimationRunsOnEveryEleventhPassAcrossTurns) {
    struct Case {
        int16_t anim_tick_at_start;
        std::map<uint64_t, int> keys_read_per_tick;
    };
    const Case cases[] = {
        {0, {{0, 11}, {1, 11}, {2, 1}}},
        {4, {{0, 7}, {1, 11}, {2, 1}}},
        {10, {{0, 1}, {1, 11}, {2, 1}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.anim_tick_at_start);
        play::fresh_playfield();
        WatchingHost w;
        pc::machine().attach(&w);
        kel::game.anim_tick = k.anim_tick_at_start;
        for (int i = 0; i < 15; ++i) w.key_at(0, 'x');
        for (int i = 0; i < 11; ++i) w.key_at(1, 'x');
        falling_block_at(2, 0);
        // Two turns of 1 ms: each ends at the first pass after the clock has moved on.
        kel::run_turn(1);
        kel::run_turn(1);
        std::map<uint64_t, int> per_tick;
        for (uint64_t t : w.key_ticks) ++per_tick[t];
        EXPECT_EQ(per_tick, k.keys_read_per_tick);
        EXPECT_EQ(kel::anim.cycle_index, 161 + 2) << "two animation steps";
        EXPECT_EQ(kel::game.anim_tick, 1);
    }
}

// A longer turn: the animation steps once per tick, and anim_tick carries on into the next.
TEST(Turn, AnimationStepsOncePerTickWhateverTheKeys) {
    test::TestHost& h = play::fresh_playfield();
    falling_block_at(2, 0);
    for (uint64_t t = 1; t < 15; ++t) h.key_at(t, t % 2 ? 'K' : 'M');
    kel::run_turn(kLevel1Interval); // ends in tick 15: fifteen animation steps
    EXPECT_EQ(kel::anim.cycle_index, 161 + 15);
    EXPECT_EQ(kel::game.anim_tick, 1);
    EXPECT_EQ(kel::anim.ramp_a, 63 - 15);
}

TEST(BlockMove, RedrawsAndShowsOnlyTheTwoCellsItTouches) {
    struct Case {
        const char* name;
        int16_t kind;
        int column, row;         // the new cell
        int old_column, old_row; // -1: nothing erased
        int x1, y1, x2, y2;      // the rectangle shown
    };
    const Case cases[] = {
        {"first appearance", kel::move_down, 2, 0, -1, -1, 150, 0, 169, 19},
        {"down", kel::move_down, 2, 4, 2, 3, 150, 60, 169, 99},
        {"down into the bottom row", kel::move_down, 0, 9, 0, 8, 110, 160, 129, 199},
        {"left", kel::move_left, 1, 4, 2, 4, 130, 80, 169, 99},
        {"left into column 0", kel::move_left, 0, 9, 1, 9, 110, 180, 149, 199},
        {"right", kel::move_right, 3, 4, 2, 4, 150, 80, 189, 99},
        {"right into column 4", kel::move_right, 4, 0, 3, 0, 170, 0, 209, 19},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        play::fresh_playfield();
        if (k.old_column >= 0) place(k.old_column, k.old_row, kColor);
        // A trail painted into page 3 under the old cell comes back with the erasure.
        if (k.old_column >= 0)
            for (int i = 0; i < 400; ++i)
                kel::pages[2][320 * (20 * k.old_row + i / 20) + 110 + 20 * k.old_column + i % 20] =
                    i % 3 ? 222
                          : play::background_pixel(110 + 20 * k.old_column + i % 20,
                                                   20 * k.old_row + i / 20);
        const std::vector<uint8_t> page3(kel::pages[2], kel::pages[2] + 64000);
        // Page 1 is marked everywhere but the two cells; only the shown rectangle may
        // carry the marks to the screen.
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const int c = (x - 110) / 20, r = y / 20;
                const bool cell =
                    x >= 110 && x < 210 &&
                    ((c == k.column && r == k.row) || (c == k.old_column && r == k.old_row));
                if (!cell) kel::pages[0][320 * y + x] = 255;
            }
        const std::vector<uint8_t> before(play::screen(), play::screen() + 64000);
        kel::game.column = int16_t(k.column);
        kel::game.row = int16_t(k.row);
        kel::game.color = kColor;
        kel::draw_block_move(k.kind);

        EXPECT_EQ(blocks_in_well(), 1);
        EXPECT_EQ(kel::game.cell(k.column, k.row), kel::Cell(kColor + 1));
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const bool shown = x >= k.x1 && x <= k.x2 && y >= k.y1 && y <= k.y2;
                ASSERT_EQ(play::screen_at(x, y),
                          shown ? kel::pages[0][320 * y + x] : before[320 * y + x])
                    << x << "," << y;
            }
        EXPECT_EQ(play::cell_picture(kel::pages[0], k.column, k.row), std::to_string(kColor));
        if (k.old_column >= 0) {
            for (int i = 0; i < 400; ++i) {
                const int x = 110 + 20 * k.old_column + i % 20, y = 20 * k.old_row + i / 20;
                ASSERT_EQ(play::page_at(1, x, y), play::page_at(3, x, y)) << x << "," << y;
            }
        }
        EXPECT_TRUE(std::equal(page3.begin(), page3.end(), kel::pages[2]));
        EXPECT_EQ(kel::current_page_number(), 1);
    }
}

TEST(BlockMove, AnUnknownKindDoesNothing) {
    play::fresh_playfield();
    falling_block_at(2, 4);
    const std::vector<uint8_t> page1(kel::pages[0], kel::pages[0] + 64000);
    const std::vector<uint8_t> screen(play::screen(), play::screen() + 64000);
    for (int16_t kind : {3, -1, 80}) kel::draw_block_move(kind);
    EXPECT_EQ(blocks_in_well(), 1);
    EXPECT_EQ(kel::game.cell(2, 4), kel::Cell(kColor + 1));
    EXPECT_TRUE(std::equal(page1.begin(), page1.end(), kel::pages[0]));
    EXPECT_TRUE(std::equal(screen.begin(), screen.end(), play::screen()));
}

// The block loop deals the quota and the first colours in order, counts the block and
// shows the preview of the one after it before it finds the entry cell taken.
TEST(BlockLoop, AFullEntryCellEndsTheGameAfterTheBlockIsCountedAndPreviewed) {
    play::fresh_playfield(scratch_data("entry"));
    WatchingHost w;
    pc::machine().attach(&w);
    std::vector<uint8_t> screen_at_game_over;
    w.at_speaker = [&](pc::Machine& m) {
        if (screen_at_game_over.empty())
            screen_at_game_over.assign(m.frame_buffer(), m.frame_buffer() + 64000);
    };
    place(2, 0, 5);
    place(2, 1, 5);
    kel::game.level = 4;
    kel::game.drops = 7;
    kel::srand(4660);
    const int quota = kel::rand() % 6 + 20, first = kel::rand() % 6, second = kel::rand() % 6;
    kel::srand(4660);
    EXPECT_THROW(kel::block_loop(), test::KeyStarved); // the final table waits for a key
    EXPECT_EQ(kel::game.drop_quota, quota);
    EXPECT_EQ(kel::game.color, first);
    EXPECT_EQ(kel::game.next_color, second);
    EXPECT_EQ(kel::game.drops, 8);
    ASSERT_FALSE(screen_at_game_over.empty());
    for (int i = 0; i < 400; ++i) {
        const uint8_t want = play::block_pixel(second, i) ? play::block_pixel(second, i) : 14;
        ASSERT_EQ(screen_at_game_over[320 * (50 + i / 20) + 50 + i % 20], want) << i;
    }
    // The entering block was never drawn over the one in the entry cell.
    EXPECT_EQ(play::cell_picture(screen_at_game_over.data(), 2, 0), "5");
}

// With no keys every block falls to the bottom of the middle column and the column fills
// up, a line of three alike on its top now and then taking three blocks away again, until
// a block finds the entry cell taken.
TEST(BlockLoop, BlocksPileUpInTheMiddleColumnUntilTheEntryCellIsTaken) {
    for (uint32_t seed : {1u, 77u, 4660u}) {
        SCOPED_TRACE(seed);
        play::fresh_playfield(scratch_data("pile"));
        kel::srand(seed);
        EXPECT_THROW(kel::block_loop(), test::KeyStarved);
        for (int c = 0; c < 5; ++c)
            for (int r = 0; r < 10; ++r) EXPECT_EQ(kel::game.cell(c, r) != 0, c == 2) << c << r;
        const int removals = (kel::game.drops - 11) / 3;
        EXPECT_EQ(kel::game.drops, 11 + 3 * removals);
        EXPECT_EQ(kel::game.score, 200 * removals);
    }
}

} // namespace
