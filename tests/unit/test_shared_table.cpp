// Two copies of the game, one table: what a save keeps when another copy saved since this
// one read the file, the lock that keeps their saves apart, and a folder the player cannot
// write whose table they can.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "data/hiscores.h"
#include "game/game.h"
#include "game/state.h"
#include "machine/os_files.h"
#include "support/run_kel.h"
#include "test_hiscores_support.h"

namespace {

using namespace scores_test;
using kel::high_scores;
using namespace std::chrono_literals;

std::string name_of(const kel::HighScoreTable& t, int row) {
    std::string s;
    for (uint16_t ch : t.name[row])
        if (ch) s += char(ch);
    return s;
}

std::vector<std::string> names_of(const kel::HighScoreTable& t) {
    std::vector<std::string> v;
    for (int i = 0; i < kel::kHighScoreRows; ++i) v.push_back(name_of(t, i));
    return v;
}

kel::HighScoreTable table_on_disk(const fs::path& dir, uint16_t* next_color = nullptr) {
    const Bytes b = read_bytes(dir / "hiscores.kel");
    kel::HighScoreTable t;
    uint16_t next = 0;
    kel::decode_high_scores(b.data(), int(b.size()), t, next);
    if (next_color) *next_color = next;
    return t;
}

void set_name(kel::HighScoreTable& t, int row, const std::string& name) {
    for (int k = 0; k < kel::kNameChars; ++k)
        t.name[row][k] = k < int(name.size()) ? uint16_t(name[size_t(k)]) : 0;
}

// Another copy of the game saves its table: the file's rows with `name` ranked in (when it
// is not empty), its own header word and next colour.
void another_copy_saves(const fs::path& dir, const std::string& name, int32_t score,
                        uint16_t header, uint16_t next_color = 1) {
    kel::HighScoreTable t = table_on_disk(dir);
    t.header_word = header;
    if (!name.empty()) {
        const int rank = kel::high_score_rank(t, score);
        for (int j = kel::kHighScoreRows - 1; j > rank; --j) {
            std::memcpy(t.name[j], t.name[j - 1], sizeof t.name[j]);
            t.score[j] = t.score[j - 1];
            t.level[j] = t.level[j - 1];
        }
        if (rank < kel::kHighScoreRows) {
            set_name(t, rank, name);
            t.score[rank] = score;
            t.level[rank] = 9;
        }
    }
    uint8_t image[kel::kHighScoreFileBytes];
    kel::encode_high_scores(t, next_color, image);
    write_bytes(dir / "hiscores.kel", Bytes(image, image + sizeof image));
}

// This game enters `score` as OURS, the way game over does.
int enter_ours(int32_t score) {
    const int rank = kel::enter_high_score(score, 4);
    if (rank < kel::kHighScoreRows) set_name(high_scores, rank, "OURS");
    return rank;
}

const uint16_t kShippedHeader = 0x4B31;
const std::vector<std::string> kShipped = {"NOVA",  "KESTREL", "ORBIT", "ZEPHYR", "MARLO",
                                           "QUILL", "ROWAN",   "SABLE", "TEMPO",  "VEGA"};

// Between this game's read at start-up and its save, another copy may have saved: the save
// keeps that copy's rows and header and ranks this game's own entry into them by the
// game's rule; a game that entered nothing leaves the rows alone. The second word is always
// this game's next colour.
TEST(SharedTable, ASaveKeepsWhatAnotherCopySavedMeanwhile) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> meanwhile; // what the other copy does
        int32_t our_score;                              // 0: this game entered nothing
        std::vector<std::string> names;                 // the rows afterwards, top down
        uint16_t header;
    };
    const auto shipped_with = [](std::vector<std::pair<size_t, std::string>> inserts) {
        std::vector<std::string> v = kShipped;
        for (auto& [at, name] : inserts) v.insert(v.begin() + long(at), name);
        v.resize(10);
        return v;
    };
    const Case cases[] = {
        {"nobody else saved", nullptr, 5000, shipped_with({{8, "OURS"}}), kShippedHeader},
        {"nobody else saved, nothing entered", nullptr, 0, kShipped, kShippedHeader},
        {"another entry, nothing entered here",
         [](const fs::path& d) { another_copy_saves(d, "OTHER", 30000, kShippedHeader); }, 0,
         shipped_with({{3, "OTHER"}}), kShippedHeader},
        {"another entry above ours",
         [](const fs::path& d) { another_copy_saves(d, "OTHER", 30000, kShippedHeader); }, 5000,
         shipped_with({{3, "OTHER"}, {9, "OURS"}}), kShippedHeader},
        {"another entry below ours",
         [](const fs::path& d) { another_copy_saves(d, "OTHER", 8000, kShippedHeader); }, 45000,
         shipped_with({{1, "OURS"}, {8, "OTHER"}}), kShippedHeader},
        {"an equal score saved first stays above ours",
         [](const fs::path& d) { another_copy_saves(d, "OTHER", 5000, kShippedHeader); }, 5000,
         shipped_with({{8, "OTHER"}, {9, "OURS"}}), kShippedHeader},
        {"the other copy's header word is the file's now",
         [](const fs::path& d) { another_copy_saves(d, "", 0, 0x1234); }, 5000,
         shipped_with({{8, "OURS"}}), 0x1234},
        {"only the next colour changed",
         [](const fs::path& d) { another_copy_saves(d, "", 0, kShippedHeader, 5); }, 5000,
         shipped_with({{8, "OURS"}}), kShippedHeader},
        {"a table of better scores leaves ours out, without a failure",
         [](const fs::path& d) {
             for (int i = 0; i < 10; ++i)
                 another_copy_saves(d, "BEST" + std::to_string(i), 900000 - i, kShippedHeader);
         },
         5000,
         {"BEST0", "BEST1", "BEST2", "BEST3", "BEST4", "BEST5", "BEST6", "BEST7", "BEST8", "BEST9"},
         kShippedHeader},
        {"the file was removed: ours is written whole",
         [](const fs::path& d) { fs::remove(d / "hiscores.kel"); }, 5000,
         shipped_with({{8, "OURS"}}), kShippedHeader},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchData data("share");
        test::TestHost& host = test::fresh_machine(data.dir().string());
        kel::read_high_scores();
        if (c.our_score) enter_ours(c.our_score);
        const kel::HighScoreTable ours = high_scores;
        if (c.meanwhile) c.meanwhile(data.dir());
        kel::write_high_scores(3);
        EXPECT_EQ(host.console, "");
        uint16_t next = 0;
        const kel::HighScoreTable saved = table_on_disk(data.dir(), &next);
        EXPECT_EQ(names_of(saved), c.names);
        EXPECT_EQ(saved.header_word, c.header);
        EXPECT_EQ(next, 3);
        EXPECT_EQ(names_of(high_scores), c.names) << "the table shown is the one saved";
        if (!c.meanwhile) {
            // One game alone: exactly the bytes of its own table, as it always was.
            uint8_t image[kel::kHighScoreFileBytes];
            kel::encode_high_scores(ours, 3, image);
            EXPECT_EQ(read_bytes(data / "hiscores.kel"), Bytes(image, image + sizeof image));
        }
    }
}

// The game saves twice: after the name and on the way out. Whatever another copy saves in
// between stays, and this game's entry is not ranked in a second time.
TEST(SharedTable, TheSaveOnTheWayOutKeepsAnEntrySavedInBetween) {
    ScratchData data("share");
    test::fresh_machine(data.dir().string());
    kel::read_high_scores();
    enter_ours(5000);
    kel::write_high_scores(2);
    another_copy_saves(data.dir(), "OTHER", 30000, kShippedHeader);
    kel::write_high_scores(4);
    const std::vector<std::string> want = {"NOVA",  "KESTREL", "ORBIT", "OTHER", "ZEPHYR",
                                           "MARLO", "QUILL",   "ROWAN", "SABLE", "OURS"};
    EXPECT_EQ(names_of(table_on_disk(data.dir())), want);
}

// The whole game: a copy that quits without an entry after another copy saved one leaves
// that entry in the file (it used to write back the table it had read at start-up).
TEST(SharedTable, AGameThatQuitsLeavesAnotherCopysEntry) {
    ScratchData data("share");
    test::TestHost& host = test::fresh_machine(data.dir().string());
    host.tick_limit = 20000;
    host.at(650, [&] { another_copy_saves(data.dir(), "OTHER", 30000, kShippedHeader); });
    host.key_at(600, ' ');
    host.key_at(700, 'q');
    try {
        kel::game_main();
        FAIL() << "the game did not end";
    } catch (const test::Exit& e) {
        EXPECT_EQ(e.status, 1);
    }
    EXPECT_EQ(host.console, "");
    EXPECT_EQ(name_of(table_on_disk(data.dir()), 3), "OTHER");
    // Every read and write of the table happened inside an update, for another copy (or a
    // browser host's storage) to keep apart from its own.
    EXPECT_EQ(host.file_events, (std::vector<std::string>{
                                    "begin hiscores.kel", "end hiscores.kel", "begin hiscores.kel",
                                    "write hiscores.kel", "end hiscores.kel"}));
}

const char* kEntryDemo = "name-entry.demo"; // 5000 points, row 8 of the shipped table

fs::path demo_path(const char* name) {
    return fs::path(KEL_SOURCE_DIR) / "tests" / "demos" / name;
}

// A copy of the game waits for the folder's lock before it reads or writes the table, and
// goes on as soon as it is free.
TEST(SharedTable, TheProgramWaitsForTheFoldersLock) {
    ScratchData data("share");
    const int lock = os::lock_folder(data.dir().string());
    ASSERT_GE(lock, 0);
    test::KelProcess kel({data.dir(), {"--headless", "--play", demo_path(kEntryDemo).string()}});
    EXPECT_EQ(kel.wait(500ms).status, -1) << "the game ran while another held the lock";
    os::unlock_folder(lock);
    const test::KelResult r = kel.wait(20s);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(name_of(table_on_disk(data.dir()), 8), "ZOE7");
}

// The DOS game deleted and created its table, which a folder the player cannot write
// allows as long as the table itself can be written. Such a folder (a table shared by the
// players of one machine, say) takes the new score in place, as an ordinary user.
TEST(SharedTable, AFolderThePlayerCannotWriteStillTakesTheirScore) {
    ScratchData data("share");
    for (const char* f : {"out.txt", "err.txt"}) write_bytes(data / f, {});
    ::chmod(data.dir().c_str(), 0555);
    const test::KelResult r =
        test::run_kel({data.dir(), {"--headless", "--play", demo_path(kEntryDemo).string()}, true});
    ::chmod(data.dir().c_str(), 0755);
    EXPECT_EQ(r.status, 1);
    // No failure message: only the replay, which needs a folder of its own, is not kept.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("kel: this game's replay is not kept: cannot make the folder ", 0), 0u)
        << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    const kel::HighScoreTable saved = table_on_disk(data.dir());
    EXPECT_EQ(name_of(saved, 8), "ZOE7");
    EXPECT_EQ(saved.score[8], 5000);
    EXPECT_EQ(name_of(saved, 9), "TEMPO");
    EXPECT_EQ(fs::status(data / "hiscores.kel").permissions() & fs::perms::all, fs::perms(0644))
        << "the same file, rewritten";
}

} // namespace
