// The program's ways out: quitting writes the table as it was read, with the next block's
// colour of that moment, and every way out ends with status 1.
#include <gtest/gtest.h>

#include "data/hiscores.h"
#include "game/game.h"
#include "game/state.h"
#include "machine/dosfile.h"
#include "test_hiscores_support.h"

namespace {

using namespace scores_test;

// What the host recorded, copied out for the checks after the run. A status still at -1 means that
// game_main returned without throwing test::Exit, which no test here accepts.
struct GameRun {
    int status = -1;
    std::string console;
    std::vector<uint8_t> modes;
    std::vector<std::string> files_written;
};

// Every key is queued with its tick before game_main is entered, because control comes back here
// just once, when the program ends.
GameRun run_game(const fs::path& dir, const std::vector<std::pair<uint64_t, char>>& keys) {
    test::TestHost& host = test::fresh_machine(dir.string());
    host.tick_limit = 20000;
    for (auto [tick, key] : keys) host.key_at(tick, uint8_t(key));
    GameRun r;
    try {
        kel::game_main();
    } catch (const test::Exit& e) {
        // The program's exit arrives as an exception carrying the status; an exception of another
        // type passes through and fails the test.
        r.status = e.status;
    }
    r.console = host.console;
    r.modes = host.modes;
    r.files_written = host.files_written;
    return r;
}

TEST(Quit, WritesTheTableAsReadWithTheNextColour) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint64_t, char>> keys;
        uint64_t ticks_to_act;
    };
    // ticks_to_act is how far the clock may run on after the last key: the first case must be over
    // by tick 612, the third by 1201.
    const Case cases[] = {
        {"q ends the attract loop and then the game at once",
         {{600, 'q'}},
         12}, // after the level's opening jingle
        {"Q during play", {{600, ' '}, {650, 'Q'}}, 1},
        {"q late in play", {{600, ' '}, {1200, 'q'}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchData data("quit");
        Bytes before = read_bytes(data / "hiscores.kel");
        const GameRun r = run_game(data.dir(), c.keys);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.console, "");
        EXPECT_EQ(r.files_written, std::vector<std::string>{"hiscores.kel"});
        EXPECT_EQ(r.modes, (std::vector<uint8_t>{pc::kModeVga320x200, pc::kModeText80x25,
                                                 pc::kModeText80x25}));
        EXPECT_LE(pc::machine().tick(), c.keys.back().first + c.ticks_to_act);
        // Bytes 2 and 3 hold the next colour, low byte first, so colour 4 is stored as 4, 0. With
        // these patched into the old bytes, comparing whole files proves that nothing else
        // changed.
        const uint16_t next = uint16_t(kel::game.next_color);
        before[2] = uint8_t(next), before[3] = uint8_t(next >> 8);
        EXPECT_EQ(read_bytes(data / "hiscores.kel"), before);
    }
}

TEST(Quit, AFailedWriteAtTheEndIsReportedInTextMode) {
    ScratchData data("quit");
    const Bytes before = read_bytes(data / "hiscores.kel");
    pc::file_faults().fail_create = true;   // nothing can be created there...
    pc::file_faults().fail_in_place = true; // ...nor the table written over
    const GameRun r = run_game(data.dir(), {{600, 'q'}});
    // The faults outlast the run, so they are lifted before the checks; a later test in this
    // process would otherwise meet them.
    pc::file_faults() = {};
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.console, "\aFile HISCORES.KEL not found!");
    EXPECT_FALSE(pc::machine().graphics_mode());
    EXPECT_TRUE(r.files_written.empty());
    EXPECT_EQ(read_bytes(data / "hiscores.kel"), before);
}

} // namespace
