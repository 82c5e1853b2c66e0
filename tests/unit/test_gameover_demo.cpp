// A whole game from the outside: the name-entry demo played by the kel program, its trace
// and the table it leaves on disk.
#include <gtest/gtest.h>

#include <sstream>
#include <sys/wait.h>

#include "data/hiscores.h"
#include "test_hiscores_support.h"

namespace {

using namespace scores_test;

std::vector<std::string> trace_events(const fs::path& trace, const std::string& kind) {
    std::ifstream in(trace);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        if (line.find("\"event\":\"" + kind + "\"") != std::string::npos) out.push_back(line);
    return out;
}

TEST(NameEntryDemo, GameToItsEndNameEnteredTableWrittenTwice) {
    ScratchData data("demo");
    const fs::path demo = fs::path(KEL_SOURCE_DIR) / "tests/demos/name-entry.demo";
    const std::string cmd = "cd '" + data.dir().string() + "' && '" + KEL_EXE +
                            "' --headless --data-dir . --play '" + demo.string() +
                            "' --trace trace.jsonl >out.txt 2>&1";
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);

    const auto writes = trace_events(data / "trace.jsonl", "write");
    ASSERT_EQ(writes.size(), 2u) << "after the name, and on the way out";
    EXPECT_NE(writes[0], writes[1]) << "at two different ticks";
    const auto modes = trace_events(data / "trace.jsonl", "mode");
    ASSERT_FALSE(modes.empty());
    EXPECT_NE(modes.back().find("\"text\""), std::string::npos);
    const auto exits = trace_events(data / "trace.jsonl", "exit");
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_NE(exits[0].find("\"status\":1"), std::string::npos);

    // The new row: Z, O, X, Backspace, E, 7 leaves ZOE7, with the level and score the game
    // ended with, in the row its score earns; the old last row has gone.
    test::fresh_machine(data.dir().string());
    kel::read_high_scores();
    const auto& t = kel::high_scores;
    const uint16_t zoe7[10] = {'Z', 'O', 'E', '7', 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(zoe7, zoe7 + 10, t.name[8]));
    EXPECT_EQ(t.level[8], 4);
    EXPECT_EQ(t.score[8], 5000);
    EXPECT_EQ(t.score[9], 4000) << "the row below moved down";
    for (int i = 0; i < 9; ++i) EXPECT_GT(t.score[i], t.score[i + 1]);
}

} // namespace
