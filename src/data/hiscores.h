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

void read_high_scores();
void write_high_scores();
void reset_high_scores();

} // namespace kel
