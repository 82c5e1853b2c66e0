// The high-score file: ten rows of name, level and score, plus two words the game carries.
#include "data/hiscores.h"

#include <cstring>

#include "data/assets.h"
#include "game/state.h"
#include "machine/pc.h"

namespace kel {

HighScoreTable high_scores;

namespace {

constexpr const char* kFileName = "hiscores.kel";
constexpr const char* kMissing = "\aFile HISCORES.KEL not found!";

uint16_t get16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t get32(const uint8_t* p) {
    return uint32_t(get16(p)) | (uint32_t(get16(p + 2)) << 16);
}
void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, uint16_t(v));
    put16(p + 2, uint16_t(v >> 16));
}

constexpr int row_offset(int i) {
    return 4 + 26 * i;
}

} // namespace

void encode_high_scores(const HighScoreTable& t, uint16_t next_color,
                        uint8_t out[kHighScoreFileBytes]) {
    put16(out, t.header_word);
    put16(out + 2, next_color);
    for (int i = 0; i < kHighScoreRows; ++i) {
        uint8_t* row = out + row_offset(i);
        for (int k = 0; k < kNameChars; ++k)
            put16(row + 2 * k, uint16_t(t.name[i][k] + name_offset));
        put16(row + 20, uint16_t(t.level[i]));
        put32(row + 22, uint32_t(t.score[i]));
    }
}

void decode_high_scores(const uint8_t* bytes, int size, HighScoreTable& t, uint16_t& next_color) {
    // Read over a zeroed record, as a short file leaves the rest of it.
    uint8_t image[kHighScoreFileBytes] = {};
    if (size > 0)
        std::memcpy(image, bytes, size_t(size < kHighScoreFileBytes ? size : kHighScoreFileBytes));
    t.header_word = get16(image);
    next_color = get16(image + 2);
    for (int i = 0; i < kHighScoreRows; ++i) {
        const uint8_t* row = image + row_offset(i);
        for (int k = 0; k < kNameChars; ++k)
            t.name[i][k] = uint16_t(get16(row + 2 * k) - name_offset);
        t.level[i] = int16_t(get16(row + 20));
        t.score[i] = int32_t(get32(row + 22));
    }
}

void read_high_scores() {
    uint8_t bytes[kHighScoreFileBytes];
    int n = pc::read_data_file(kFileName, bytes, kHighScoreFileBytes, pc::FileMode::Binary);
    if (n < 0) fail_missing_file(kMissing);
    uint16_t next = 0;
    decode_high_scores(bytes, n, high_scores, next);
    game.next_color = int16_t(next);
}

void write_high_scores() {
    uint8_t bytes[kHighScoreFileBytes];
    encode_high_scores(high_scores, uint16_t(game.next_color), bytes);
    // Written beside the old file and put in its place only when complete, so that a
    // failure part-way never loses the table already on disk.
    if (!pc::replace_data_file(kFileName, bytes, kHighScoreFileBytes)) fail_missing_file(kMissing);
}

void reset_high_scores() {
    high_scores = HighScoreTable{};
}

} // namespace kel
