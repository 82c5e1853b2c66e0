// The high-score table and its file, hiscores.kel (264 bytes, little-endian).
#pragma once

#include <cstdint>

namespace kel {

constexpr int kHighScoreRows = 10;
constexpr int kNameChars = 10;
constexpr int kHighScoreFileBytes = 4 + kHighScoreRows * 26;
// Added to every name character on disk, with 16-bit wrap-around.
constexpr uint16_t name_offset = 0x4B45;

struct HighScoreTable {
    uint16_t header_word = 0;
    uint16_t name[kHighScoreRows][kNameChars] = {};
    int16_t level[kHighScoreRows] = {};
    int32_t score[kHighScoreRows] = {};
};
extern HighScoreTable high_scores;

// The file image of the table (and the next block's colour), and back. Decoding reads
// `size` bytes over a zeroed record, so bytes a short file lacks decode as zeros.
void encode_high_scores(const HighScoreTable& table, uint16_t next_color,
                        uint8_t out[kHighScoreFileBytes]);
void decode_high_scores(const uint8_t* bytes, int size, HighScoreTable& table,
                        uint16_t& next_color);

// The row `score` earns in `table` by the game's rule: above every lower score and below
// every equal or higher one, rows compared from the top down as the file gives them.
// kHighScoreRows when it earns none; a score of 0 never does.
int high_score_rank(const HighScoreTable& table, int32_t score);

// Ranks this game's result into `high_scores`: the rows from its rank on move down one, the
// last drops out, and the rank's row takes the level and score (its name is the caller's
// to type). Returns the rank, or kHighScoreRows when the result earns no row. The entry is
// this game's own until it is saved, and a save keeps it even when another copy of the game
// has changed the file meanwhile.
int enter_high_score(int32_t score, int16_t level);
// The row of this game's own entry in `high_scores` while it is not saved yet, -1 when there
// is none. A save clears it only once the file is in place, so a host told of the write
// (pc::Host::on_file_written) still sees the row the entry was saved in.
int unsaved_entry_row();

// Reads the table at start-up; returns the file's second word, the colour of the next
// block when it was written, for the game to carry.
uint16_t read_high_scores();
// Writes the table with `next_color` as its second word, under the data files' lock. When
// the file is still what this game read or last wrote, the bytes are exactly the table's.
// When another copy of the game has changed it meanwhile, its rows are kept and this game's
// unsaved entry, if it has one, is ranked into them by the same rule (the table in memory
// becomes that); the header word is then the file's too.
void write_high_scores(uint16_t next_color);
void reset_high_scores();

} // namespace kel
