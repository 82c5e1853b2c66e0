// Fuzz target for the high-score file, read and written the game's whole way (the file held
// in memory): any bytes read as a table, and the next block's colour, that write back the
// same 264 bytes (a short file as if padded with zeros, a long one as far as the table).
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "data/hiscores.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pc::MemoryFiles& files = fuzz::memory_files();
    files.put("hiscores.kel", data, size);
    // Reading must set every field, whatever the table held before: a field it missed
    // would be written back as this fill.
    kel::HighScoreTable& table = kel::high_scores;
    table.header_word = 0x7777;
    for (int i = 0; i < kel::kHighScoreRows; ++i) {
        for (uint16_t& ch : table.name[i]) ch = 0x7777;
        table.level[i] = 0x7777;
        table.score[i] = 0x77777777;
    }
    const uint16_t next_color = kel::read_high_scores();
    kel::write_high_scores(next_color);

    uint8_t padded[kel::kHighScoreFileBytes] = {};
    if (size) std::memcpy(padded, data, std::min(size, sizeof padded));
    const pc::MemoryFile* written = files.find("hiscores.kel");
    FUZZ_CHECK(written && written->bytes.size() == sizeof padded);
    FUZZ_CHECK(std::memcmp(written->bytes.data(), padded, sizeof padded) == 0);
    FUZZ_CHECK(next_color == uint16_t(padded[2] | padded[3] << 8));
    return 0;
}
