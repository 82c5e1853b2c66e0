// The high-score file: ten rows of name, level and score, plus two words the game carries.
// Other copies of the game may share it: every read and write happens under the data
// files' lock, and a save merges with what another copy saved since.
#include "data/hiscores.h"

#include <cstring>

#include "data/assets.h"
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

// The file's bytes as this game last read or wrote them (-1: it has done neither yet).
uint8_t g_known[kHighScoreFileBytes];
int g_known_size = -1;
// The row of this game's own entry while it is not saved yet; -1 when there is none.
int g_unsaved_row = -1;

void remember(const uint8_t* bytes, int size) {
    if (size > 0) std::memcpy(g_known, bytes, size_t(size));
    g_known_size = size;
}

// Whether the file still holds what this game read or last wrote. A game that has done
// neither has nothing to keep apart from the file and writes as it always did.
bool unchanged_since_known(const uint8_t* bytes, int size) {
    return g_known_size < 0 ||
           (size == g_known_size && std::memcmp(bytes, g_known, size_t(size)) == 0);
}

// Moves rows `rank`.. of `t` down one, the last dropping out, and gives `rank` the level
// and score; the row keeps the name it had.
void insert_row(HighScoreTable& t, int rank, int32_t score, int16_t level) {
    for (int j = kHighScoreRows - 2; j >= rank; --j) {
        for (int k = 0; k < kNameChars; ++k) t.name[j + 1][k] = t.name[j][k];
        t.score[j + 1] = t.score[j];
        t.level[j + 1] = t.level[j];
    }
    t.score[rank] = score;
    t.level[rank] = level;
}

// Another copy saved since this game last read or wrote the file: take its rows and header,
// and rank this game's unsaved entry into them.
void merge_with_file(const uint8_t* bytes, int size) {
    HighScoreTable on_disk;
    uint16_t their_next_color = 0;
    decode_high_scores(bytes, size, on_disk, their_next_color);
    if (g_unsaved_row >= 0) {
        const int row = g_unsaved_row;
        const int rank = high_score_rank(on_disk, high_scores.score[row]);
        if (rank < kHighScoreRows) {
            insert_row(on_disk, rank, high_scores.score[row], high_scores.level[row]);
            std::memcpy(on_disk.name[rank], high_scores.name[row], sizeof on_disk.name[rank]);
        }
        g_unsaved_row = rank < kHighScoreRows ? rank : -1;
    }
    high_scores = on_disk;
}

} // namespace

int high_score_rank(const HighScoreTable& t, int32_t score) {
    for (int i = 0; i < kHighScoreRows && score > 0; ++i)
        if (t.score[i] < score) return i;
    return kHighScoreRows;
}

int enter_high_score(int32_t score, int16_t level) {
    const int rank = high_score_rank(high_scores, score);
    if (rank < kHighScoreRows) {
        insert_row(high_scores, rank, score, level);
        g_unsaved_row = rank;
    }
    return rank;
}

int unsaved_entry_row() {
    return g_unsaved_row;
}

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

uint16_t read_high_scores() {
    uint8_t bytes[kHighScoreFileBytes];
    pc::lock_data_file(kFileName);
    const int n = pc::read_data_file(kFileName, bytes, kHighScoreFileBytes, pc::FileMode::Binary);
    pc::unlock_data_file(kFileName);
    if (n < 0) fail_missing_file(kMissing);
    remember(bytes, n);
    uint16_t next = 0;
    decode_high_scores(bytes, n, high_scores, next);
    return next;
}

void write_high_scores(uint16_t next_color) {
    uint8_t bytes[kHighScoreFileBytes];
    pc::lock_data_file(kFileName);
    // A file that cannot be read now is written anew from this game's table.
    const int n = pc::read_data_file(kFileName, bytes, kHighScoreFileBytes, pc::FileMode::Binary);
    if (n >= 0 && !unchanged_since_known(bytes, n)) merge_with_file(bytes, n);
    encode_high_scores(high_scores, next_color, bytes);
    // Written beside the old file and put in its place only when complete, so that a
    // failure part-way never loses the table already on disk.
    const bool saved = pc::replace_data_file(kFileName, bytes, kHighScoreFileBytes);
    pc::unlock_data_file(kFileName);
    if (!saved) fail_missing_file(kMissing);
    remember(bytes, kHighScoreFileBytes);
    g_unsaved_row = -1;
}

void reset_high_scores() {
    high_scores = HighScoreTable{};
    g_known_size = -1;
    g_unsaved_row = -1;
}

} // namespace kel
