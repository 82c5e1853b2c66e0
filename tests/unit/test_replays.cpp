// Replays of the table's rows: the words of a row and the index's format, linking rows to
// replays, the keeper's saves beside the table, and the kel program keeping, listing and
// watching them from outside.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "data/hiscores.h"
#include "machine/os_files.h"
#include "platform/host/demo.h"
#include "platform/host/replays.h"
#include "support/run_kel.h"
#include "test_hiscores_support.h"

namespace {

namespace fs = std::filesystem;
using host::ReplayEntry;
using host::ScoreRow;
using scores_test::ScratchData;

std::string slurp(const fs::path& p) {
    return test::slurp_file(p);
}

// Replaces the whole file. The temporary stream is closed at the end of the statement, so the text
// is on disk before a kel process or a keeper reads it. The folder must exist already, since a
// stream creates none.
void write(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// kel run in `dir` with `args`, as a player's shell would run it.
test::KelResult kel_in(const fs::path& dir, std::vector<std::string> args) {
    return test::run_kel({dir, std::move(args)});
}

// Builds a row from readable text, with '.' for a blank cell: "A.B" becomes 'A', 0, 'B'. Cells
// past the end of the text keep ScoreRow's default, and text beyond the name's length is dropped.
ScoreRow row(const std::string& name, int16_t level, int32_t score) {
    ScoreRow r;
    for (size_t k = 0; k < name.size() && k < r.name.size(); ++k)
        r.name[k] = name[k] == '.' ? 0 : uint16_t(name[k]);
    r.level = level;
    r.score = score;
    return r;
}

// --- words and formats -------------------------------------------------------------------

TEST(ReplayFormats, NamesReadAsOneWordAndBack) {
    struct Case {
        std::string name; // '.' a blank
        std::string word; // empty: no word can hold it
    } cases[] = {
        {"ZOE7", "ZOE7"},
        {"A.B", "A.B"},
        {"..........", "."},
        {".A", ".A"},
        {"KESTREL-10", "KESTREL-10"},
        {"ABCDEFGHIJ", "ABCDEFGHIJ"},
    };
    // Each name goes to its word and back. Trailing blanks are dropped from the word, so ten
    // blanks shrink to "." alone, while a leading or inner blank stays as a dot, as in ".A" and
    // "A.B". The way back must restore the full array, blanks included.
    for (const Case& c : cases) {
        const ScoreRow r = row(c.name, 1, 1);
        EXPECT_EQ(host::name_word(r.name), c.word) << c.name;
        std::array<uint16_t, host::kRowNameChars> back{};
        ASSERT_TRUE(host::name_from_word(c.word, back)) << c.word;
        EXPECT_EQ(back, r.name) << c.word;
    }
    // Characters only a file can hold have no word: such a row never has a replay.
    std::array<uint16_t, host::kRowNameChars> odd{};
    // Only cell 2 is ever set, so one bad character is enough to refuse the name. A real '.' has
    // to be refused because it would read back as a blank, and a real space because it would split
    // the word in two.
    for (uint16_t ch : {uint16_t('a'), uint16_t('.'), uint16_t(' '), uint16_t(0xB4BB)}) {
        odd[2] = ch;
        EXPECT_EQ(host::name_word(odd), "") << ch;
    }
    // The refused words are one of each kind: empty, lower case, with a space inside, eleven
    // characters for ten cells, and with a slash or an underscore.
    for (const char* word : {"", "zoe", "A B", "ABCDEFGHIJK", "A/B", "A_B"}) {
        std::array<uint16_t, host::kRowNameChars> back{};
        EXPECT_FALSE(host::name_from_word(word, back)) << word;
    }
}

// The limits are those of the fields, 16 bits for the level and 32 for the score: 32767 is read
// and 32768 refused, 2147483647 is read and 2147483648 refused. Spaces, tabs and a trailing CR
// around the words do not count, but there must be exactly three words.
TEST(ReplayFormats, RowsReadAsThreeWordsWithinTheirFieldsRanges) {
    struct Case {
        const char* text;
        bool ok;
        ScoreRow want;
    } cases[] = {
        {"ZOE7 4 5000", true, row("ZOE7", 4, 5000)},
        {"  ZOE7\t4  5000 \r", true, row("ZOE7", 4, 5000)},
        {". -3 -2147483648", true, row("", -3, INT32_MIN)},
        {"A 32767 2147483647", true, row("A", 32767, INT32_MAX)},
        {"A 32768 1", false, {}},
        {"A 1 2147483648", false, {}},
        {"A 1", false, {}},
        {"A 1 2 3", false, {}},
        {"A x 2", false, {}},
        {"A 1 2e3", false, {}},
        {"a 1 2", false, {}},
    };
    for (const Case& c : cases) {
        // The row starts with a recognisable value because a refused text must leave it alone. "A
        // 32768 1" has a good name before its bad level, so a parser that filled the row as it
        // went along would fail here.
        ScoreRow r = row("UNTOUCHED", 9, 9);
        EXPECT_EQ(host::row_from_words(c.text, r), c.ok) << c.text;
        EXPECT_EQ(r, c.ok ? c.want : row("UNTOUCHED", 9, 9)) << c.text;
        if (c.ok) {
            EXPECT_EQ(host::row_words(r), host::row_words(c.want));
        }
    }
}

TEST(ReplayFormats, ADemosRowCommentIsReadAndWrittenAndOldDemosStillParse) {
    // The row comment counts above the header as well as below it. A line that only resembles one,
    // with a lower-case name or no space after '#', is an ordinary comment: the demo still parses
    // and its row stays unset.
    struct Case {
        const char* text;
        std::optional<ScoreRow> row;
    } cases[] = {
        {"kel-demo 1\nseed 5\n# row ZOE7 4 5000\n600 Space\n", row("ZOE7", 4, 5000)},
        {"# row ZOE7 4 5000\nkel-demo 1\nseed 5\n600 Space\n", row("ZOE7", 4, 5000)},
        {"kel-demo 1\nseed 5\n# A game of mine\n600 Space\n", std::nullopt},
        {"kel-demo 1\nseed 5\n# row zoe 4 5000\n600 Space\n", std::nullopt},
        {"kel-demo 1\nseed 5\n#row ZOE7 4 5000\n600 Space\n", std::nullopt},
    };
    for (const Case& c : cases) {
        host::Demo d;
        std::string error;
        ASSERT_TRUE(host::parse_demo(c.text, d, error)) << c.text << ": " << error;
        EXPECT_EQ(d.row, c.row) << c.text;
        ASSERT_EQ(d.keys.size(), 1u);
        // Formatting may move the row comment, as when it stood above the header, so the output is
        // not compared with the input. What must hold is that the written text parses to the same
        // row and seed, and that writing it again gives the same text.
        host::Demo again;
        ASSERT_TRUE(host::parse_demo(host::format_demo(d), again, error)) << error;
        EXPECT_EQ(again.row, d.row);
        EXPECT_EQ(again.seed, 5u);
        EXPECT_EQ(host::format_demo(again), host::format_demo(d));
    }
}

TEST(ReplayFormats, TheIndexKeepsWhatReadsAsAnEntryAndNamesOnlyPlainFiles) {
    // `index` says whether the text is accepted as an index at all, which hangs on the header
    // line; comments may come before it. Under a good header a bad line costs just itself, and the
    // lines after it are still read.
    struct Case {
        const char* what;
        std::string text;
        bool index;
        std::vector<ReplayEntry> entries;
    } cases[] = {
        {"entries, comments, blank lines and CR LF",
         "# kept by kel\nkel-replays 1\r\n\nZOE7 4 5000 ZOE7-5000-a.demo\r\n# x\n"
         ". 1 10 _-10-b.demo\n",
         true,
         {{row("ZOE7", 4, 5000), "ZOE7-5000-a.demo"}, {row("", 1, 10), "_-10-b.demo"}}},
        {"an empty index", "kel-replays 1\n", true, {}},
        {"no header", "ZOE7 4 5000 ZOE7-5000-a.demo\n", false, {}},
        {"another version", "kel-replays 2\nZOE7 4 5000 a.demo\n", false, {}},
        {"nothing at all", "", false, {}},
        {"files that are not plain replay files are never named",
         "kel-replays 1\nA 1 1 ../hiscores.demo\nA 1 1 /etc/x.demo\nA 1 1 .hidden.demo\n"
         "A 1 1 notes.txt\nA 1 1 a b.demo\nA 1 1 .demo\nB 2 2 ok.demo\n",
         true,
         {{row("B", 2, 2), "ok.demo"}}},
        {"a file named twice belongs to its first line",
         "kel-replays 1\nA 1 1 same.demo\nB 2 2 same.demo\n",
         true,
         {{row("A", 1, 1), "same.demo"}}},
        {"broken lines are left out",
         "kel-replays 1\nA 1 a.demo\nA 1 x 1 b.demo\nnonsense\nC 3 3 c.demo\n",
         true,
         {{row("C", 3, 3), "c.demo"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A leftover entry goes in first, to show that parsing replaces the list and does not add
        // to it. ReplaysCli relies on this when it parses twice into one vector.
        std::vector<ReplayEntry> entries = {{row("STALE", 1, 1), "stale.demo"}};
        EXPECT_EQ(host::parse_replay_index(c.text, entries), c.index);
        // When the text is no index, the test asks only for the false result and promises nothing
        // about the list.
        if (!c.index) continue;
        EXPECT_EQ(entries, c.entries);
        std::vector<ReplayEntry> again;
        ASSERT_TRUE(host::parse_replay_index(host::format_replay_index(entries), again));
        EXPECT_EQ(again, entries);
    }
}

TEST(ReplayFormats, RowsTakeTheirEntriesTopDownEachEntryOnce) {
    host::TableRows rows;
    const std::string names[] = {"A", "B", "SAME", "SAME", "C", "SAME", "D", "E", "F", "G"};
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = row(names[i], 1, int32_t(100 - i));
    // Row 3 would have scored 97; with 98 it equals row 2 in name, level and score, so only its
    // place in the table tells the two apart.
    rows[3].score = rows[2].score; // two rows of one name, level and score
    const std::vector<ReplayEntry> entries = {
        {row("C", 1, 96), "c.demo"},
        {row("SAME", 1, 98), "same1.demo"},
        {row("SAME", 1, 98), "same2.demo"},
        {row("SAME", 1, 98), "same3.demo"},
        {row("GONE", 1, 50), "gone.demo"},
        {row("C", 1, 95), "c-other-score.demo"},
        {row("B", 2, 99), "b-other-level.demo"},
    };
    using M = std::array<int, kel::kHighScoreRows>;
    // The result gives each row the position of its entry, or -1. Row 2 takes entry 1, the first
    // SAME, and row 3 takes entry 2; entry 3 is left over, because the SAME in row 5 scored 95.
    // Row 4, C with 96, takes entry 0. The B entry fits in name and score but not in level, so row
    // 1 gets none.
    EXPECT_EQ(host::match_rows(rows, entries), (M{-1, -1, 1, 2, 0, -1, -1, -1, -1, -1}));
    // The row a game is entering takes none: its entry is new.
    EXPECT_EQ(host::match_rows(rows, entries, 2), (M{-1, -1, -1, 1, 0, -1, -1, -1, -1, -1}));
    EXPECT_EQ(host::match_rows(rows, {}), (M{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
}

TEST(ReplayFormats, APageGetsTheRowsAsTheTableShowsThemWithTheirReplays) {
    host::KeptTable kept;
    const ScoreRow rows[] = {row("ZOE7", 4, 5000), row("A.B", -3, 12), row("", 0, 0)};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < kel::kNameChars; ++k) kept.table.name[i][k] = rows[i].name[size_t(k)];
    for (int i = 0; i < 3; ++i) {
        kept.table.level[i] = rows[i].level;
        kept.table.score[i] = rows[i].score;
    }
    kept.table.name[2][0] = '"'; // a file's character the font cannot show, nor JSON hold raw
    kept.table.name[2][1] = 'a';
    kept.replay_files[0] = "ZOE7-5000-a8Xk2p.demo";
    // Names are written as they are shown: the inner blank of "A.B" becomes a space, trailing
    // blanks vanish, and a character the font lacks becomes '?'. That last rule also keeps the raw
    // quote of row 2 from ending the JSON string early.
    const std::string json = host::rows_json(kept);
    const std::string blank = R"({"name":"","level":0,"score":0,"replay":""})";
    std::string want =
        R"([{"name":"ZOE7","level":4,"score":5000,"replay":"ZOE7-5000-a8Xk2p.demo"},)"
        R"({"name":"A B","level":-3,"score":12,"replay":""},)"
        R"({"name":"??","level":0,"score":0,"replay":""})";
    // The page gets every row of the table, so the rows not filled in above appear as blank
    // objects and are not left out.
    for (int i = 3; i < kel::kHighScoreRows; ++i) want += "," + blank;
    EXPECT_EQ(json, want + "]");
}

TEST(ReplayFormats, ASharedReplayEarnsTheRowItNamesOnTheTableWithItsLastRowBlank) {
    kel::HighScoreTable shipped;
    // The scores run from 10000 down to 1000. The shared game's 200 points would not enter such a
    // table, so the plan can work only by blanking the last row.
    for (int i = 0; i < kel::kHighScoreRows; ++i) {
        shipped.name[i][0] = uint16_t('A' + i);
        shipped.level[i] = int16_t(10 - i);
        shipped.score[i] = 1000 * (10 - i);
    }
    host::WatchPlan plan;
    std::string error;
    ASSERT_TRUE(host::plan_shared_watch(shipped, 3, "kel-demo 1\nseed 5\n# row W 1 200\n5 Space\n",
                                        plan, error))
        << error;
    EXPECT_EQ(plan.row, row("W", 1, 200));
    EXPECT_EQ(plan.what(), "the shared replay");
    kel::HighScoreTable own;
    uint16_t next = 0;
    // The planned table comes as the bytes of a score file, so it is decoded before it is
    // compared. The next colour passed in, 3, has to come through as well.
    kel::decode_high_scores(plan.table_bytes, kel::kHighScoreFileBytes, own, next);
    EXPECT_EQ(next, 3);
    // Rows 0 to 8 keep the shipped scores; row 9 is the one that is cleared.
    for (int i = 0; i + 1 < kel::kHighScoreRows; ++i) EXPECT_EQ(own.score[i], shipped.score[i]);
    EXPECT_EQ(own.score[9], 0) << "any score earns the last row";
    EXPECT_EQ(own.name[9][0], 0);

    // A demo that parses but carries no row comment is refused just like text that is no demo: it
    // names no row to plan for.
    for (const char* text : {"kel-demo 1\nseed 5\n5 Space\n", "not a demo\n"}) {
        EXPECT_FALSE(host::plan_shared_watch(shipped, 3, text, plan, error)) << text;
        EXPECT_FALSE(error.empty());
    }
}

// --- the keeper beside a table -------------------------------------------------------------

// A folder with a table of the given rows (the rest blank) and the replays beside it.
class KeeperFolder {
  public:
    // The folder is cleared first, because a run that was killed never reached the destructor and
    // its files would pass for this test's own. The name is part of the path, so two folders alive
    // at once need different names.
    explicit KeeperFolder(const std::string& name)
        : dir_(fs::path(testing::TempDir()) / ("kel-keeper-" + name)) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    // The error code keeps a failed removal from throwing, which in a destructor would end the
    // whole test program.
    ~KeeperFolder() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Writes the table file anew and leaves the replays alone. That is how a test stands in for
    // the game's save, or for another copy's: table first, then table_saved, which links the
    // replays to the rows it finds. Takes at most kHighScoreRows rows.
    void table(const std::vector<ScoreRow>& rows) {
        kel::HighScoreTable t;
        t.header_word = 0x4B31;
        for (size_t i = 0; i < rows.size(); ++i) {
            for (size_t k = 0; k < rows[i].name.size(); ++k) t.name[i][k] = rows[i].name[k];
            t.level[i] = rows[i].level;
            t.score[i] = rows[i].score;
        }
        uint8_t bytes[kel::kHighScoreFileBytes];
        kel::encode_high_scores(t, 0, bytes);
        write(dir_ / "hiscores.kel", std::string(reinterpret_cast<char*>(bytes), sizeof bytes));
    }
    std::vector<ReplayEntry> index() const {
        std::vector<ReplayEntry> entries;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot
        // stand in a function that returns one.
        EXPECT_TRUE(host::parse_replay_index(slurp(replays() / "index.txt"), entries));
        return entries;
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        std::error_code ec;
        // With the error code, a missing folder gives an empty list and no exception. Directory
        // order is unspecified, hence the sort below.
        for (const auto& e : fs::directory_iterator(replays(), ec))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    host::Demo replay(const std::string& file) const {
        host::Demo d;
        std::string error;
        EXPECT_TRUE(host::parse_demo(slurp(replays() / file), d, error)) << error;
        return d;
    }
    fs::path replays() const { return dir_ / "replays"; }
    std::string dir() const { return dir_.string(); }

  private:
    fs::path dir_;
};

// A made-up game that its seed and its number of keys identify, so that a test can tell from a
// kept file which game, and which save of it, the file came from. The keys fall on ticks 600, 601
// and so on.
host::Demo played(uint32_t seed, size_t keys) {
    host::Demo d;
    d.seed = seed;
    for (size_t i = 0; i < keys; ++i) d.keys.push_back({600 + i, 'A', 0});
    return d;
}

TEST(ReplayKeeper, AnEntryGetsAReplayThatLaterSavesBringToTheGamesEnd) {
    KeeperFolder f("entry");
    const ScoreRow best = row("NOVA", 9, 9000), ours = row("ZOE7", 4, 5000);
    f.table({best, ours});
    host::ReplayKeeper keeper;
    host::ReplayReport report;
    // The row is counted from 0, so 1 is the second row of the table just written. The keeper
    // takes the row's name, level and score from that table, as the demo passed in has none.
    keeper.table_saved(f.dir(), 1, played(77, 3), report);
    EXPECT_TRUE(report.warnings.empty());
    const std::vector<ReplayEntry> index = f.index();
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(index[0].row, ours);
    // Only the start of the file name is fixed, by the name and the score; the rest is left open
    // so that equal results can have different files.
    EXPECT_EQ(index[0].file.rfind("ZOE7-5000-", 0), 0u) << index[0].file;
    host::Demo kept = f.replay(index[0].file);
    EXPECT_EQ(kept.seed, 77u);
    EXPECT_EQ(kept.row, ours);
    EXPECT_EQ(kept.keys.size(), 3u);

    // The save on the way out: the same file now holds the key that left the table too.
    host::ReplayReport later;
    // -1 says that this save enters no row. Only what the keeper remembers from its first save
    // connects the game to its file, so one keeper has to serve one game from start to end.
    keeper.table_saved(f.dir(), -1, played(77, 4), later);
    EXPECT_TRUE(later.warnings.empty());
    EXPECT_EQ(f.index(), index);
    // The name is unchanged and no second file has appeared, so the replay was replaced under its
    // old name. Capitals sort before lower case, which puts it ahead of index.txt.
    EXPECT_EQ(f.files(), (std::vector<std::string>{index[0].file, "index.txt"}));
    EXPECT_EQ(f.replay(index[0].file).keys.size(), 4u);
}

TEST(ReplayKeeper, RowsTheTableLostLoseTheirReplaysAndNoReplayComesBack) {
    KeeperFolder f("lost");
    const ScoreRow a = row("A", 5, 500), b = row("B", 4, 400), ours = row("OURS", 6, 600);
    f.table({a, b});
    // Each keeper stands for one game, perhaps in another process: they share nothing but the
    // folder. What one of them removes, the others can learn only from the disk.
    host::ReplayKeeper first, second;
    host::ReplayReport r;
    first.table_saved(f.dir(), 0, played(1, 1), r);
    f.table({a, b}); // b's own game entered below a
    second.table_saved(f.dir(), 1, played(2, 1), r);
    ASSERT_EQ(f.index().size(), 2u);
    // Entries follow the order of the table's rows, so position 1 is b's. The name has to be saved
    // now, because the next save drops it from the index.
    const std::string file_b = f.index()[1].file;

    // A table of one row: b is pushed out by this game's entry, and its replay goes.
    f.table({ours, a});
    host::ReplayKeeper third;
    host::ReplayReport pushed;
    third.table_saved(f.dir(), 0, played(3, 2), pushed);
    const std::vector<ReplayEntry> index = f.index();
    ASSERT_EQ(index.size(), 2u);
    EXPECT_EQ(index[0].row, ours);
    EXPECT_EQ(index[1].row, a);
    EXPECT_FALSE(fs::exists(f.replays() / file_b));
    // The report gives full paths, not the bare names that the index holds.
    EXPECT_EQ(pushed.removed, (std::vector<std::string>{(f.replays() / file_b).string()}));

    // Meanwhile another copy's better rows pushed the first game's row out as well: its
    // later save does not bring the replay back.
    f.table({ours});
    host::ReplayReport r2;
    // The third game saves first and keeps its own replay, as its row is still there. The first
    // game then saves five keys for row a, which has left the table; the index must stay at one
    // entry and the folder at two files, without a warning.
    third.table_saved(f.dir(), -1, played(3, 2), r2);
    first.table_saved(f.dir(), -1, played(1, 5), r2);
    EXPECT_EQ(f.index().size(), 1u);
    EXPECT_EQ(f.files().size(), 2u) << "the index and the one replay left";
    EXPECT_TRUE(r2.warnings.empty());
}

TEST(ReplayKeeper, TwoGamesOfTheSameResultKeepAReplayEach) {
    KeeperFolder f("same");
    const ScoreRow r = row("TWIN", 3, 3000);
    f.table({r});
    host::ReplayKeeper one, two;
    host::ReplayReport report;
    one.table_saved(f.dir(), 0, played(1, 1), report);
    // Both rows are now identical, so only the row number passed to table_saved tells the new
    // game's from the old one's. The old entry has to stay with row 0, and the second file needs a
    // name of its own although name and score are the same.
    f.table({r, r});
    two.table_saved(f.dir(), 1, played(2, 1), report);
    const std::vector<ReplayEntry> index = f.index();
    ASSERT_EQ(index.size(), 2u);
    EXPECT_NE(index[0].file, index[1].file);
    EXPECT_EQ(f.replay(index[0].file).seed, 1u);
    EXPECT_EQ(f.replay(index[1].file).seed, 2u);
}

// Whatever stands in the replays' way costs a warning, and leaves what is there as it was.
TEST(ReplayKeeper, WhatCannotBeKeptIsAWarningAndTouchesNothing) {
    // The obstacle is set up after the table is written and before the save, so the table is good
    // and only the replay's side can fail.
    struct Case {
        const char* what;
        std::function<void(KeeperFolder&)> obstacle;
        std::string warning;
    } cases[] = {
        {"replays is a file", [](KeeperFolder& f) { write(f.replays(), "mine"); },
         "cannot make the folder"},
        {"an index of another version",
         [](KeeperFolder& f) {
             fs::create_directories(f.replays());
             write(f.replays() / "index.txt", "kel-replays 9\nZOE7 4 5000 x.demo\n");
         },
         "not an index"},
        {"no new file can be made", [](KeeperFolder&) { os::write_faults().fail_create = true; },
         "cannot write a new file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeeperFolder f("obstacle");
        f.table({row("ZOE7", 4, 5000)});
        c.obstacle(f);
        const std::string index_before = slurp(f.replays() / "index.txt");
        host::ReplayKeeper keeper;
        host::ReplayReport report;
        keeper.table_saved(f.dir(), 0, played(1, 1), report);
        // Lifted before the first ASSERT, which would leave the test at once on failure and let
        // the fault reach the tests that follow.
        os::write_faults() = {};
        ASSERT_EQ(report.warnings.size(), 1u);
        EXPECT_NE(report.warnings[0].find("this game's replay is not kept"), std::string::npos);
        EXPECT_NE(report.warnings[0].find(c.warning), std::string::npos) << report.warnings[0];
        // An index that cannot be read as one may belong to another version of the program, so it
        // has to survive byte for byte and must not be replaced by a new one.
        EXPECT_EQ(slurp(f.replays() / "index.txt"), index_before);
        EXPECT_TRUE(report.written.empty());
    }
}

// --- the kel program -----------------------------------------------------------------------

const std::string kDemos = std::string(KEL_SOURCE_DIR) + "/tests/demos/";

// Everything a run may leave in the folder that a watch must not change: the table and the
// replays, by name and content.
std::string folder_state(const fs::path& dir) {
    // Paths go in beside the contents, so a renamed file shows as a change too. Trace files lie in
    // the folder itself and are not included, so a watch may write one without altering the state.
    // The sort makes two calls comparable.
    std::string s = slurp(dir / "hiscores.kel");
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(dir / "replays", ec))
        files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& p : files) s += "\n" + p.string() + "\n" + slurp(p);
    return s;
}

TEST(ReplaysCli, AGameThatEntersTheTableCanBeWatchedAgainExactly) {
    ScratchData data("replay-watch");
    const fs::path& dir = data.dir();
    // 5000 points at level 4 for ZOE7, then Space leaves the table.
    test::KelResult game =
        kel_in(dir, {"--headless", "--play", kDemos + "name-entry.demo", "--trace", "t.jsonl"});
    EXPECT_EQ(game.status, 1);
    EXPECT_EQ(game.err, "");
    // Taken after the game, so that the new table row and its replay are part of what the watches
    // below must leave alone.
    const std::string before = folder_state(dir);

    test::KelResult list = kel_in(dir, {"--list"});
    EXPECT_EQ(list.status, 0);
    std::istringstream lines(list.out);
    std::string line;
    std::vector<std::string> with_replay;
    while (std::getline(lines, line))
        if (line.find("replays/") != std::string::npos) with_replay.push_back(line);
    ASSERT_EQ(with_replay.size(), 1u) << list.out;
    // The comparison stops after the score in the file name, since what follows it differs from
    // run to run.
    EXPECT_EQ(with_replay[0].rfind("  9  ZOE7            4      5000  replays/ZOE7-5000-", 0), 0u)
        << with_replay[0];

    test::KelResult watch = kel_in(dir, {"--headless", "--watch", "9", "--trace", "w.jsonl"});
    // Status 0 belongs to the watch, which reports a match; the game itself ended with 1, as each
    // of its ways out does. Rows are counted from 1 on the command line, unlike in table_saved.
    EXPECT_EQ(watch.status, 0) << watch.err;
    EXPECT_EQ(watch.out,
              "kel: the replay of row 9 matches the table: ZOE7, level 4, 5000 points\n");
    EXPECT_EQ(watch.err, "");
    const std::string trace = slurp(dir / "t.jsonl");
    // Makes sure that the first trace reaches the end of the game. Without this, two traces that
    // were both empty or both cut short would pass as equal.
    EXPECT_NE(trace.find("\"event\":\"exit\""), std::string::npos);
    EXPECT_EQ(slurp(dir / "w.jsonl"), trace) << "watching plays the whole game as it was played";
    EXPECT_EQ(folder_state(dir), before) << "a watched game writes no table and keeps no replay";

    // Rows with no replay, from the table the game shipped with, say so.
    test::KelResult none = kel_in(dir, {"--headless", "--watch", "1"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "kel: row 1 (NOVA, level 18, 50000 points) has no replay\n");
    EXPECT_EQ(folder_state(dir), before);
}

TEST(ReplaysCli, ARowPushedOutOfTheTableLosesItsReplay) {
    ScratchData data("replay-pushed");
    const fs::path& dir = data.dir();
    // 2700 points take row 10, then 5000 take row 9 and push the 2700 out.
    ASSERT_EQ(kel_in(dir, {"--headless", "--play", kDemos + "whole-game.demo"}).status, 1);
    std::vector<ReplayEntry> index;
    ASSERT_TRUE(host::parse_replay_index(slurp(dir / "replays/index.txt"), index));
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(index[0].row.score, 2700);
    const fs::path first = dir / "replays" / index[0].file;
    EXPECT_TRUE(fs::exists(first));
    EXPECT_EQ(kel_in(dir, {"--headless", "--watch", "10"}).status, 0);

    ASSERT_EQ(kel_in(dir, {"--headless", "--play", kDemos + "name-entry.demo"}).status, 1);
    // The same vector is used again, since parsing replaces what it held.
    ASSERT_TRUE(host::parse_replay_index(slurp(dir / "replays/index.txt"), index));
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(index[0].row.score, 5000);
    EXPECT_FALSE(fs::exists(first));
    test::KelResult row10 = kel_in(dir, {"--headless", "--watch", "10"});
    EXPECT_EQ(row10.status, 1);
    // TEMPO held row 9 with 4000 points, above the 2700 in row 10. The 5000 goes in at row 9,
    // TEMPO moves down to row 10 and the 2700 drops out. A replay belongs to a row's contents and
    // not to its number, so row 10 now has none.
    EXPECT_EQ(row10.err, "kel: row 10 (TEMPO, level 3, 4000 points) has no replay\n");
    EXPECT_EQ(kel_in(dir, {"--headless", "--watch", "9"}).status, 0);
}

TEST(ReplaysCli, AnEditedReplayIsReportedAsNotMatchingAndNotShown) {
    struct Case {
        const char* what;
        // Both texts begin and end with a line break, so that a tick like 601 cannot match the
        // tail of a longer number, and so that a removed line leaves its neighbours apart. The
        // ticks are those of name-entry.demo and must follow it if it is recorded again.
        std::string from, to; // a line of the replay and what it becomes
        std::string says;
    } cases[] = {
        {"a name key changed", "\n2182 Z\n", "\n2182 Y\n",
         "it ends with YOE7, level 4, 5000 points"},
        {"a drop left out", "\n601 Down\n", "\n", "it ends with"},
        {"another seed", "\nseed 4660\n", "\nseed 4661\n", "it ends"},
        {"cut short before the name", "\n2182 Z\n", "\n", "it ends without an entry"},
    };
    // One game serves all the cases, because a watch changes neither the table nor the replays;
    // each case starts again from the kept text.
    ScratchData data("replay-edited");
    const fs::path& dir = data.dir();
    ASSERT_EQ(kel_in(dir, {"--headless", "--play", kDemos + "name-entry.demo"}).status, 1);
    std::vector<ReplayEntry> index;
    ASSERT_TRUE(host::parse_replay_index(slurp(dir / "replays/index.txt"), index));
    ASSERT_EQ(index.size(), 1u);
    const fs::path file = dir / "replays" / index[0].file;
    const std::string kept = slurp(file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string edited = kept;
        const size_t at = edited.find(c.from);
        ASSERT_NE(at, std::string::npos);
        edited.replace(at, c.from.size(), c.to);
        // `at` is now the line break left in place of the key, so this keeps it and drops
        // everything after it, name and all. The case is picked by its description, so the two
        // strings have to be changed together.
        if (std::string(c.what) == "cut short before the name") edited.resize(at + 1);
        write(file, edited);
        test::KelResult headless = kel_in(dir, {"--headless", "--watch", "9"});
        EXPECT_EQ(headless.status, 1);
        EXPECT_EQ(headless.out, "");
        // How the edited game ends is named only as far as it is certain. For another seed that is
        // just "it ends", which fits both an entry with other values and no entry at all.
        EXPECT_NE(headless.err.find("kel: the replay of row 9 does not match the table (" + c.says),
                  std::string::npos)
            << headless.err;
        EXPECT_NE(headless.err.find("the row holds ZOE7, level 4, 5000 points"), std::string::npos);
        // In the window it is checked first and refused before any window opens.
        test::KelResult window = kel_in(dir, {"--watch", "9"});
        EXPECT_EQ(window.status, 1);
        EXPECT_EQ(window.out, "");
        EXPECT_NE(window.err.find("does not match the table"), std::string::npos) << window.err;
    }
}

TEST(ReplaysCli, AReplayThatCannotBeWrittenCostsAWarningNeverTheScore) {
    ScratchData data("replay-unwritable");
    const fs::path& dir = data.dir();
    // A plain file with the folder's name stops the folder from being made, and does so for any
    // user, which taking away write permission would not.
    write(dir / "replays", "not a folder");
    test::KelResult game =
        kel_in(dir, {"--headless", "--play", kDemos + "name-entry.demo", "--trace", "t.jsonl"});
    EXPECT_EQ(game.status, 1);
    EXPECT_EQ(game.out, "");
    // One warning for the entry's save; the save on the way out has nothing to link.
    EXPECT_EQ(std::count(game.err.begin(), game.err.end(), '\n'), 1) << game.err;
    EXPECT_EQ(game.err.rfind("kel: this game's replay is not kept: cannot make the folder ", 0), 0u)
        << game.err;
    EXPECT_EQ(slurp(dir / "replays"), "not a folder");
    test::KelResult list = kel_in(dir, {"--list"});
    // The line break right after the score is part of the text looked for: row 9 is in the table,
    // and no replay is listed beside it.
    EXPECT_NE(list.out.find("  9  ZOE7            4      5000\n"), std::string::npos) << list.out;
    // The exit event with status 1 shows that the game ran on to its usual end after the warning.
    EXPECT_NE(slurp(dir / "t.jsonl").find("\"event\":\"exit\",\"status\":1"), std::string::npos);
}

} // namespace
