// Game over: the row a score earns, name entry key by key, and the table screen's columns.
#include <gtest/gtest.h>

#include <array>

#include "data/hiscores.h"
#include "display/page.h"
#include "game/game.h"
#include "game/state.h"
#include "machine/dosfile.h"
#include "test_hiscores_support.h"

namespace {

using namespace scores_test;
using kel::high_scores;

// The names of a test table: row i is named by its digit, e.g. "R3".
void set_rows(const std::array<int32_t, 10>& scores) {
    // Writes all ten positions of each name, so nothing typed in an earlier case stays in the
    // global table. Levels run from 1 to 10.
    for (int i = 0; i < 10; ++i) {
        for (auto& ch : high_scores.name[i]) ch = 0;
        high_scores.name[i][0] = 'R';
        high_scores.name[i][1] = uint16_t('0' + i);
        high_scores.level[i] = int16_t(i + 1);
        high_scores.score[i] = scores[i];
    }
}

std::string name_of(int row) {
    std::string s;
    // An empty position is stored as 0 and shown as a dot, so blanks count in comparisons: row 3
    // of a test table reads "R3........".
    for (uint16_t ch : high_scores.name[row]) s += ch ? char(ch) : '.';
    return s;
}

// Runs game_over on a table of scores with `keys` typed ahead; returns the rows' names
// afterwards, row 0 first.
struct Ending {
    // Stays -1 if game_over returns instead of leaving through the host's exit.
    int status = -1;
    std::vector<std::string> names;
    std::vector<std::string> files_written;
    size_t keys_read = 0;
};

Ending end_game(const fs::path& dir, const std::array<int32_t, 10>& scores, int32_t score,
                const std::string& keys) {
    // The fresh machine comes first, since the reads below take their files from its folder and
    // the keys are queued on its host.
    test::TestHost& host = test::fresh_machine(dir.string());
    kel::read_block_images();
    kel::read_palette_file();
    kel::read_glyphs();
    set_rows(scores);
    kel::game.score = score;
    // 33 is none of the levels set_rows gives, so the new row can be told from the old ones.
    kel::game.level = 33;
    host.text_at(0, keys);
    Ending e;
    // The game's exit arrives as an exception carrying the status. Running out of keys throws a
    // different type, which is not caught here and fails the calling test.
    try {
        kel::game_over();
    } catch (const test::Exit& x) {
        e.status = x.status;
    }
    for (int i = 0; i < 10; ++i) e.names.push_back(name_of(i));
    e.files_written = host.files_written;
    e.keys_read = host.keys_read.size();
    return e;
}

const std::array<int32_t, 10> kScores = {900, 800, 700, 600, 500, 400, 300, 200, 100, 50};

// A score takes the first row whose score is strictly lower; that row and those under it move down
// one, and the last drops out. With 99, row 8 holds 100 and stays, row 9 holds 50 and is replaced,
// so the rank is 9.
TEST(GameOver, RankAndRowsMovingDown) {
    struct Case {
        const char* what;
        std::array<int32_t, 10> scores;
        int32_t score;
        int rank; // 10: none
    };
    std::array<int32_t, 10> zeros{};
    std::array<int32_t, 10> equal3 = kScores;
    // Row 3 becomes 650 in place of 600, still in falling order between 700 and 500. A score of
    // 650 only ties with it and so lands in row 4.
    equal3[3] = 650;
    const Case cases[] = {
        {"above every row", kScores, 901, 0},
        {"equal to row 3, above row 4", equal3, 650, 4},
        {"between rows 8 and 9", kScores, 99, 9},
        {"above row 9 by one", kScores, 51, 9},
        {"equal to row 9", kScores, 50, 10},
        {"below row 9", kScores, 49, 10},
        {"zero against a table of zeros", zeros, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchData data("go");
        // X, Y and Enter make the name and the space ends the table. With no rank there is no name
        // entry, so X alone ends the table and three keys stay unread.
        const Ending e = end_game(data.dir(), c.scores, c.score, "XY\r ");
        EXPECT_EQ(e.status, 1);
        EXPECT_EQ(e.keys_read, c.rank < 10 ? 4u : 1u) << "a name, then the key that ends the table";
        for (int i = 0; i < 10; ++i) {
            // Rows above the rank keep their names and rows below carry the name from one row up.
            // For rank 4, row 3 is still R3, row 5 is R4 and row 9 is R8, while R9 is gone. The
            // rank's own row is set on the next line.
            std::string want = "R" + std::to_string(i < c.rank ? i : i - 1) + "........";
            if (i == c.rank) want = "XY........";
            if (c.rank == 10) want = "R" + std::to_string(i) + "........";
            EXPECT_EQ(e.names[size_t(i)], want) << "row " << i;
        }
        if (c.rank < 10) {
            EXPECT_EQ(high_scores.score[c.rank], c.score);
            EXPECT_EQ(high_scores.level[c.rank], 33);
            // Saved after the name, and again on the way out.
            EXPECT_EQ(e.files_written, (std::vector<std::string>{"hiscores.kel", "hiscores.kel"}));
        } else {
            EXPECT_EQ(e.files_written, std::vector<std::string>{"hiscores.kel"});
            EXPECT_TRUE(pc::machine().key_waiting()) << "only one key ends the table";
        }
        // What is on disk is the table as it ended.
        const kel::HighScoreTable shown = high_scores;
        // The copy above is needed because read_high_scores fills the same global table. After the
        // reload, high_scores holds what the file gave and shown holds what the game ended with.
        test::fresh_machine(data.dir().string());
        kel::read_high_scores();
        for (int i = 0; i < 10; ++i) EXPECT_EQ(high_scores.score[i], shown.score[i]);
    }
}

TEST(GameOver, AFailedSaveEndsWithTheMessageInGraphicsMode) {
    ScratchData data("go");
    // With the old file gone and creation failing, the save has nothing to write to. The score of
    // 1000 beats row 0, so a name is entered before the save is tried.
    fs::remove(data / "hiscores.kel");
    pc::file_faults().fail_create = true; // nothing can be created
    const Ending e = end_game(data.dir(), kScores, 1000, "A\r ");
    // The faults are global, so they are cleared before the checks and before another test can
    // meet them.
    pc::file_faults() = {};
    // A normal end has status 1 too; the console message and the unread space are what mark the
    // failure.
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(test::host().console, "\aFile HISCORES.KEL not found!");
    EXPECT_TRUE(e.files_written.empty());
    EXPECT_TRUE(pc::machine().key_waiting()) << "the table was never waited on";
}

// Name entry, key by key: what is stored in the row, and the keys left unread.
struct Key {
    // A key with ascii 0 is known by its scan code alone.
    uint8_t ascii, scan;
};
constexpr Key kBackspace{8, 0}, kEnter{13, 0}, kUp{0, 72}, kLeft{0, 75}, kEsc{27, 0}, kF1{0, 59};
Key ch(char c) {
    return {uint8_t(c), 0};
}

struct Typed {
    std::string name;
    int keys_left;
};

Typed type_name(const std::vector<Key>& keys) {
    test::TestHost& host = test::fresh_machine();
    kel::read_glyphs();
    kel::select_page(1);
    // Row 4 is filled with Q so that any position enter_name fails to clear shows up in the
    // result.
    for (int k = 0; k < 10; ++k) high_scores.name[4][k] = 'Q'; // the old name goes
    for (const Key& k : keys) host.key_at(0, k.ascii, k.scan);
    // x, y and the table row: 75 is where the table screen draws row 4, at 35 + 10 * 4.
    kel::enter_name(20, 75, 4);
    // Keys still buffered show where the entry stopped reading.
    return {name_of(4), pc::machine().keys_buffered()};
}

TEST(NameEntry, KeySequences) {
    struct Case {
        const char* what;
        std::vector<Key> keys;
        const char* name;
        int keys_left;
    };
    // Backspace moves the position back but leaves the stored character, which goes only when
    // something is typed over it: A B Backspace Enter gives AB, and A B Backspace C gives AC. An
    // arrow is taken by its scan code as a character, 72 being H and 75 K. The tenth position ends
    // the entry without Enter, so in the A to K case K and Enter stay unread.
    const Case cases[] = {
        {"Enter first leaves ten blanks", {kEnter}, "..........", 0},
        {"A B Backspace Enter keeps B", {ch('A'), ch('B'), kBackspace, kEnter}, "AB........", 0},
        {"A B Backspace C", {ch('A'), ch('B'), kBackspace, ch('C'), kEnter}, "AC........", 0},
        {"Backspace at the start changes nothing",
         {kBackspace, kBackspace, ch('Z'), kEnter},
         "Z.........",
         0},
        {"Backspace back to the start",
         {ch('A'), ch('B'), kBackspace, kBackspace, ch('C'), kEnter},
         "CB........",
         0},
        {"lower case is stored as upper case",
         {ch('k'), ch('e'), ch('l'), kEnter},
         "KEL.......",
         0},
        {"digits", {ch('0'), ch('9'), kEnter}, "09........", 0},
        {"space blanks its position", {ch('A'), ch(' '), ch('B'), kEnter}, "A.B.......", 0},
        {"space over a character moved back to",
         {ch('A'), ch('B'), kBackspace, ch(' '), kEnter},
         "A.........",
         0},
        {"the Up arrow types H, the Left arrow K", {kUp, kLeft, kEnter}, "HK........", 0},
        {"keys of no class are passed over",
         {kEsc, ch('!'), ch('\t'), kF1, ch('a'), kEnter},
         "A.........",
         0},
        {"the tenth character ends the entry",
         {ch('A'), ch('B'), ch('C'), ch('D'), ch('E'), ch('F'), ch('G'), ch('H'), ch('I'), ch('J'),
          ch('K'), kEnter},
         "ABCDEFGHIJ",
         2},
        {"a space in the tenth place ends it too",
         {ch('A'), ch('B'), ch('C'), ch('D'), ch('E'), ch('F'), ch('G'), ch('H'), ch('I'), ch(' '),
          ch('X')},
         "ABCDEFGHI.",
         1},
        {"Backspace at the tenth place, then the tenth again",
         {ch('A'), ch('B'), ch('C'), ch('D'), ch('E'), ch('F'), ch('G'), ch('H'), ch('I'),
          kBackspace, ch('Y'), ch('Z')},
         "ABCDEFGHYZ",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Typed t = type_name(c.keys);
        EXPECT_EQ(t.name, c.name);
        EXPECT_EQ(t.keys_left, c.keys_left);
    }
}

// The screen while a name is typed: the box in the colour of its position, letters in the
// colour of theirs, and the page shown at every key wait.
TEST(NameEntry, CursorAndLettersOnTheScreen) {
    // Even positions use ink 13 and odd ones 5, for the box as for the letters. After "AB" the box
    // is at position 2 and has 13; a Backspace takes it to position 1 and it has 5.
    struct Case {
        std::string keys;
        std::string cells; // the ten cells of the row, '#' a solid box
        int box_ink;
    };
    const Case cases[] = {
        {"", "#         ", 13},    {"A", "A#        ", 5},     {"AB", "AB#       ", 13},
        {"AB\b", "A#        ", 5}, // the box covers the B, the old box's cell is cleared
        {"\b", "#         ", 13},  {"\b\bA", "A#        ", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("keys \"" + c.keys + "\"");
        test::TestHost& host = test::fresh_machine();
        kel::read_glyphs();
        kel::select_page(1);
        host.text_at(0, c.keys);
        // No case holds an Enter, so the entry runs out of keys while waiting for the next one,
        // and the page is left just as the player would see it at that wait.
        EXPECT_THROW(kel::enter_name(20, 75, 4), test::KeyStarved);
        const uint8_t* page = kel::page_memory(1);
        std::string cells;
        for (int k = 0; k < 10; ++k) {
            const CellText t = cell_text(page, 20 + 10 * k, 75);
            // Counts the pixels that are not 0 in the 10 by 10 cell, on a page of 320 bytes a row.
            // Only the box fills all 100; anything less is read as a letter or a blank.
            int solid = 0;
            for (int r = 0; r < 10; ++r)
                for (int x = 0; x < 10; ++x) solid += page[320 * (75 + r) + 20 + 10 * k + x] != 0;
            if (solid == 100) {
                cells += '#';
                EXPECT_EQ(t.ink, c.box_ink) << "box at " << k;
            } else {
                cells += t.ch;
                if (t.ch != ' ') {
                    EXPECT_EQ(t.ink, k % 2 == 0 ? 13 : 5) << "letter at " << k;
                }
            }
        }
        EXPECT_EQ(cells, c.cells);
        EXPECT_TRUE(std::equal(page, page + kel::kPageBytes, pc::machine().frame_buffer()))
            << "the page is on the display while a key is awaited";
        // 63 is the full value of a six-bit DAC component; the first component of colour 15 is
        // checked.
        EXPECT_EQ(pc::machine().dac()[15][0], 63) << "white captions";
    }
}

// The columns of the table screen, row by row.
TEST(TableScreen, ScoreAndLevelColumns) {
    struct Case {
        int32_t score;
        const char* digits; // positions 0..6 at x = 210..270
        int16_t level;
        const char* level_digits; // at x = 140, 150, 160
    };
    // The score column takes up to 9999999 and is blank from 10000000 on. From 10 up the digits
    // are padded with zeros to seven places; 7 gets five zeros and ends at position 5, while 0 is
    // a lone digit at position 6. Levels start at the left with blanks after them.
    const Case cases[] = {
        {5300, "0005300", 7, "7  "},       {0, "      0", 12, "12 "},
        {7, "000007 ", 0, "0  "},          {10000000, "       ", 100, "100"},
        {9999999, "9999999", 9, "9  "},    {99, "0000099", 10, "10 "},
        {100, "0000100", 1, "1  "},        {123456, "0123456", 1, "1  "},
        {2147483647, "       ", 1, "1  "},
    };
    test::fresh_machine();
    kel::read_glyphs();
    // Ten rows are filled from nine cases, so row 9 repeats case 0. The checks below read the
    // first nine.
    for (int i = 0; i < 10; ++i) {
        high_scores.score[i] = cases[i % 9].score;
        high_scores.level[i] = cases[i % 9].level;
    }
    kel::select_page(2);
    kel::show_high_scores();
    const uint8_t* page = kel::page_memory(2);
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE("score " + std::to_string(cases[i].score));
        // Rows are 10 pixels apart from y = 35, so row 3 is at 65.
        const int y = 35 + 10 * i;
        EXPECT_EQ(cells_text(page, 210, y, 7), cases[i].digits);
        EXPECT_EQ(cells_text(page, 280, y, 4), "    ") << "nothing past the column";
        for (int p = 0; p < 7; ++p)
            if (cases[i].digits[p] != ' ') {
                // Score digits alternate by position, not by how many are drawn: in "000007 " the
                // 7 is at position 5 and has ink 2.
                EXPECT_EQ(cell_text(page, 210 + 10 * p, y).ink, p % 2 == 0 ? 10 : 2) << p;
            }
        EXPECT_EQ(cells_text(page, 140, y, 3), cases[i].level_digits);
        for (int p = 0; p < 3; ++p)
            if (cases[i].level_digits[p] != ' ') {
                // Level digits do not alternate: the first has ink 12 and both others 4, so the
                // last 0 of 100 has 4.
                EXPECT_EQ(cell_text(page, 140 + 10 * p, y).ink, p == 0 ? 12 : 4) << p;
            }
    }
    // Page 1 must still be all zeros, as page 2 was selected before the table was drawn.
    EXPECT_FALSE(std::any_of(kel::page_memory(1), kel::page_memory(1) + kel::kPageBytes,
                             [](uint8_t v) { return v != 0; }))
        << "only the current page is drawn";
}

TEST(TableScreen, NamesAndHeadings) {
    test::fresh_machine();
    kel::read_glyphs();
    // Mixes what can be drawn with what cannot: the lower case o, 0, 200 and 0xB4BB each leave a
    // blank cell, while capitals, the digit and the dash appear.
    const uint16_t row0[10] = {'N', '-', 'o', '7', 0, 200, 'Z', '-', 0xB4BB, 'A'};
    for (int k = 0; k < 10; ++k) high_scores.name[0][k] = row0[k];
    kel::select_page(1);
    // Colour 99 is used by nothing on the table screen, so one such pixel left at the end means
    // part of the page was not cleared.
    kel::fill_rect(0, 0, 319, 199, 99); // the screen is cleared first
    kel::show_high_scores();
    const uint8_t* page = kel::page_memory(1);
    EXPECT_EQ(cells_text(page, 20, 35, 10), "N- 7  Z- A");
    // A blank cell reads as ink 0 but still takes its turn in the alternation: the 7 at position 3
    // has 5 although the cell before it is empty.
    EXPECT_EQ(cells_ink(page, 20, 35, 10), (std::vector<int>{13, 5, 0, 5, 0, 0, 13, 5, 0, 5}));
    EXPECT_EQ(cells_text(page, 115, 0, 11), "HIGH SCORES");
    EXPECT_EQ(cells_ink(page, 115, 0, 11),
              (std::vector<int>{15, 7, 15, 7, 0, 7, 15, 7, 15, 7, 15}));
    EXPECT_EQ(cells_text(page, 20, 15, 4), "NAME");
    EXPECT_EQ(cells_ink(page, 20, 15, 4), (std::vector<int>{13, 5, 13, 5}));
    EXPECT_EQ(cells_text(page, 140, 15, 5), "LEVEL");
    EXPECT_EQ(cells_ink(page, 140, 15, 5), (std::vector<int>{12, 4, 12, 4, 12}));
    EXPECT_EQ(cells_text(page, 210, 15, 5), "SCORE");
    EXPECT_EQ(cells_ink(page, 210, 15, 5), (std::vector<int>{10, 2, 10, 2, 10}));
    EXPECT_EQ(std::count(page, page + kel::kPageBytes, 99), 0);
}

TEST(GameOver, PromptJingleAndTheBlankedRow) {
    ScratchData data("go");
    test::TestHost& host = test::fresh_machine(data.dir().string());
    kel::read_glyphs();
    set_rows(kScores);
    kel::game.score = 650;
    // No keys are queued, so game_over stops at its first wait, inside the name entry, with the
    // prompt drawn and the jingle already played.
    EXPECT_THROW(kel::game_over(), test::KeyStarved);
    std::vector<int> hz;
    // Only the pitches are compared; how long each tone lasts is left out.
    for (auto [tone_hz, ticks] : host.tones()) hz.push_back(tone_hz);
    EXPECT_EQ(hz, (std::vector<int>{50, 100, 150, 200, 250, 200, 150, 100, 50}));
    const uint8_t* page = kel::page_memory(1);
    EXPECT_EQ(cells_text(page, 85, 160, 15), "ENTER YOUR NAME");
    EXPECT_EQ(cells_ink(page, 85, 160, 15),
              (std::vector<int>{11, 3, 11, 3, 11, 0, 11, 3, 11, 3, 0, 3, 11, 3, 11}));
    // Row 3 is the new one: its old name is gone from the screen, the box waits at its start.
    EXPECT_EQ(cells_text(page, 30, 65, 9), "         ");
    // 650 falls between 700 in row 2 and 600 in row 3, so row 2 stays at y = 55, the new row is at
    // 65 and the old row 3 goes to 75.
    EXPECT_EQ(cells_text(page, 20, 55, 2), "R2");
    EXPECT_EQ(cells_text(page, 20, 75, 2), "R3") << "the old row 3 moved down";
    // The new score is on the screen before a name has been typed.
    EXPECT_EQ(cells_text(page, 210, 65, 7), "0000650");
}

} // namespace
