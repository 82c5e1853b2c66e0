// Signals that end a game: a terminal that closes (hang-up), Ctrl-\ (quit), Ctrl-C and a
// plain kill end it the game's own way, as Q does: text mode, the table saved (with the
// entry being typed), status 1. A second signal ends the program at once.
#include <gtest/gtest.h>

#include "data/hiscores.h"
#include "machine/os_files.h"
#include "support/run_kel.h"
#include "test_hiscores_support.h"

namespace {

using namespace scores_test;
using namespace std::chrono_literals;

// The name entry demo up to its second name key: the player has typed "ZO" of a new entry
// in row 8 when the signal comes. Its next key would come days later.
std::string demo_in_name_entry() {
    const std::string demo =
        test::slurp_file(fs::path(KEL_SOURCE_DIR) / "tests" / "demos" / "name-entry.demo");
    const size_t cut = demo.find("\n2198 X\n");
    EXPECT_NE(cut, std::string::npos);
    return demo.substr(0, cut + 1) + "1000000000 Enter\n";
}

std::string row_name(const fs::path& table, int row) {
    const Bytes b = read_bytes(table);
    kel::HighScoreTable t;
    uint16_t next = 0;
    kel::decode_high_scores(b.data(), int(b.size()), t, next);
    std::string s;
    for (uint16_t ch : t.name[row])
        if (ch) s += char(ch);
    return s;
}

TEST(Signals, HangUpQuitInterruptAndTerminateSaveTheEntryBeingTyped) {
    for (int sig : {SIGHUP, SIGQUIT, SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(sig));
        ScratchData data("signal");
        const std::string demo = demo_in_name_entry();
        write_bytes(data / "d.demo", Bytes(demo.begin(), demo.end()));
        test::KelProcess kel(
            {data.dir(),
             {"--headless", "--play", "d.demo", "--ticks", "2000000000", "--trace", "t.jsonl"}});
        // Name entry comes some 2200 ticks in, well within the first second.
        EXPECT_EQ(kel.wait(1000ms).status, -1) << "the run ended by itself";
        kel.signal_it(sig);
        const test::KelResult r = kel.wait(10s);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out + r.err, "");
        EXPECT_EQ(row_name(data / "hiscores.kel", 8), "ZO");
        const std::string trace = test::slurp_file(data / "t.jsonl");
        const size_t text = trace.rfind("\"mode\":\"text\"");
        const size_t write = trace.rfind("\"event\":\"write\",\"file\":\"hiscores.kel\"");
        const size_t exit = trace.rfind("\"event\":\"exit\",\"status\":1}\n");
        EXPECT_TRUE(text != std::string::npos && text < write && write < exit &&
                    exit != std::string::npos)
            << trace.substr(trace.size() > 400 ? trace.size() - 400 : 0);
    }
}

// A game that cannot reach its next tick (here it waits for the folder's lock, which the
// test holds) still ends at a second signal, by the signal.
TEST(Signals, ASecondSignalEndsTheProgramAtOnce) {
    ScratchData data("signal");
    const int lock = os::lock_folder(data.dir().string());
    ASSERT_GE(lock, 0);
    test::KelProcess kel({data.dir(), {"--headless", "--ticks", "100"}});
    EXPECT_EQ(kel.wait(300ms).status, -1);
    kel.signal_it(SIGHUP);
    EXPECT_EQ(kel.wait(300ms).status, -1) << "the first signal waits for the game's next tick";
    kel.signal_it(SIGHUP);
    EXPECT_EQ(kel.wait(10s).status, 128 + SIGHUP);
    os::unlock_folder(lock);
}

} // namespace
