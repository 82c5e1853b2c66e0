// Fuzz target for the table screen: any table a file can hold (the input decoded as the
// file), names, levels and scores of every value, is drawn in the table's inks without
// reaching outside its page, and a character it cannot show leaves its cell blank. Reading
// and writing the file itself is fuzz_hiscores'.
#include <cstdint>
#include <cstring>
#include <vector>

#include "data/assets.h"
#include "data/hiscores.h"
#include "display/page.h"
#include "fuzz_support.h"
#include "game/game.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    const int n = size > 1 << 20 ? 1 << 20 : int(size);

    kel::HighScoreTable table;
    uint16_t next_color = 0;
    kel::decode_high_scores(bytes.data(), n, table, next_color);

    // The table screen on page 2, with glyphs all ink so that every drawn character shows.
    kel::reset_pages();
    std::memset(kel::glyphs, 1, sizeof kel::glyphs);
    kel::high_scores = table;
    kel::select_page(2);
    kel::show_high_scores();
    static const uint8_t blank[kel::kPageBytes] = {};
    for (int p : {1, 3, 4})
        FUZZ_CHECK(std::memcmp(kel::page_memory(int16_t(p)), blank, sizeof blank) == 0);
    // Colour 0 from the blank name cells, or one of the table's inks.
    const uint8_t* shown = kel::page_memory(2);
    for (int i = 0; i < kel::kPageBytes; ++i) {
        const uint8_t c = shown[i];
        FUZZ_CHECK(c == 0 || c == 15 || c == 7 || c == 13 || c == 5 || c == 12 || c == 4 ||
                   c == 10 || c == 2);
    }
    // A name character the table cannot show (lower case, punctuation, any other value
    // from the file) leaves its cell blank; a blank character blanks it too.
    for (int i = 0; i < kel::kHighScoreRows; ++i)
        for (int k = 0; k < kel::kNameChars; ++k) {
            const uint16_t ch = table.name[i][k];
            const bool shown_char =
                ch == '-' || (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z');
            if (shown_char) continue;
            for (int y = 35 + 10 * i; y < 45 + 10 * i; ++y)
                for (int x = 20 + 10 * k; x < 30 + 10 * k; ++x)
                    FUZZ_CHECK(shown[kel::kPageWidth * y + x] == 0);
        }
    return 0;
}
