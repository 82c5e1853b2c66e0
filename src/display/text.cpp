// Text in the game's 10x10 font: each glyph is a mask drawn in one ink colour.
#include "display/text.h"

#include "data/assets.h"
#include "display/bytes8.h"
#include "display/page.h"

namespace kel {

namespace {

constexpr int kCell = 10;

void draw_mask(const Glyph& glyph, uint8_t ink, int x, int y) {
    const PageRect s = clip_to_page(x, y, x + kCell - 1, y + kCell - 1);
    if (s.empty()) return;
    uint8_t* page = current_page();
    for (int py = s.y1; py <= s.y2; ++py)
        mask_row(page + kPageWidth * py + s.x1, glyph + kCell * (py - y) + (s.x1 - x), ink,
                 size_t(s.x2 - s.x1 + 1));
}

} // namespace

void draw_text(int16_t c, int16_t x, int16_t y, const char* text) {
    if (!current_page() || !text) return;
    const uint8_t ink = uint8_t(c);
    for (int k = 0;; ++k) {
        const unsigned char ch = static_cast<unsigned char>(text[k]);
        const int cell_x = x + kCell * k;
        if (ch == ' ') continue;
        if (ch >= '0' && ch <= '9') {
            draw_mask(glyphs[kGlyphDigit0 + (ch - '0')], ink, cell_x, y);
        } else if (ch == '-') {
            fill_rect(int16_t(cell_x + 1), int16_t(y + 5), int16_t(cell_x + 8), int16_t(y + 5),
                      ink);
        } else if (ch >= 'a' && ch <= 'z') {
            draw_mask(glyphs[ch - 'a'], ink, cell_x, y);
        } else if (ch >= 'A' && ch <= 'Z') {
            draw_mask(glyphs[ch - 'A'], ink, cell_x, y);
        } else {
            return; // the terminating 0, and any byte the font cannot draw, ends the text
        }
        if (cell_x > kPageWidth) return; // nothing further can land on the page
    }
}

} // namespace kel
