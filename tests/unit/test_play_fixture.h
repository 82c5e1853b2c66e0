// A playfield for the play tests, drawn by hand so that every cell, block and digit can be
// told apart on the pages and on the screen: block images with one see-through corner, digit
// glyphs of their own, and a background under the well with no two neighbouring pixels
// alike.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/assets.h"
#include "display/page.h"
#include "game/game.h"
#include "game/state.h"
#include "machine/machine.h"
#include "support/test_machine.h"

namespace play {

constexpr uint8_t kPanelBackground = 14;

// Block k is all 100 + k, but for its top-left pixel, which is see-through.
inline uint8_t block_pixel(int color, int i) {
    return i == 0 ? 0 : uint8_t(100 + color);
}
// Digit d inks a pattern of its own in 200 + d; letters ink their own pattern in 1.
inline uint8_t digit_pixel(int d, int i) {
    return (i * 7 + d) % 3 == 0 ? uint8_t(200 + d) : 0;
}
inline uint8_t background_pixel(int x, int y) {
    return uint8_t(1 + (x * 3 + y * 5) % 97);
}

inline void draw_art() {
    for (int k = 0; k < kel::kColors; ++k)
        for (int i = 0; i < kel::kBlockImageBytes; ++i) kel::block_images[k][i] = block_pixel(k, i);
    for (int g = 0; g < kel::kGlyphCount; ++g)
        for (int i = 0; i < kel::kGlyphBytes; ++i)
            kel::glyphs[g][i] = g >= kel::kGlyphDigit0 ? digit_pixel(g - kel::kGlyphDigit0, i)
                                                       : uint8_t(i % 2 == g % 2 ? 1 : 0);
}

// A fresh machine in graphics mode: page 3 holds a background under the well, page 1 the
// same background, and the screen shows page 1; the first level's quota is not reached.
inline test::TestHost& fresh_playfield(const std::string& data_dir = "") {
    test::TestHost& h = test::fresh_machine(data_dir);
    draw_art();
    kel::set_video_mode(13);
    for (int y = 0; y < kel::kPageHeight; ++y)
        for (int x = 110; x <= 209; ++x)
            kel::pages[2][kel::kPageWidth * y + x] = background_pixel(x, y);
    kel::copy_page(3, 1);
    kel::select_page(1);
    kel::show_page();
    kel::game.drop_quota = 20; // as the block loop sets it before the first block
    return h;
}

// A block of `color` in cell (c, r), in the well and on page 1 and the screen.
inline void place(int c, int r, int color) {
    kel::game.cell(c, r) = kel::Cell(color + 1);
    kel::select_page(1);
    kel::put_sprite(kel::cell_x(c), kel::cell_y(r), 20, 20, kel::block_images[color]);
    kel::show_rect(kel::cell_x(c), kel::cell_y(r), int16_t(kel::cell_x(c) + 19),
                   int16_t(kel::cell_y(r) + 19));
}

// The block of `color` comes to rest in (c, r) and the matching runs.
inline void land(int c, int r, int color) {
    place(c, r, color);
    kel::game.column = int16_t(c);
    kel::game.row = int16_t(r);
    kel::game.color = int16_t(color);
    kel::resolve_matches();
}

inline uint32_t divisor_of(int tone_hz) {
    return pc::kPitInputHz / uint32_t(tone_hz);
}

// The divisors of the tones started since `from` (an index into the speaker events).
inline std::vector<uint32_t> tones_started(const test::TestHost& h, size_t from = 0) {
    std::vector<uint32_t> out;
    for (size_t i = from; i < h.speaker.size(); ++i)
        if (h.speaker[i].divisor != 0) out.push_back(h.speaker[i].divisor);
    return out;
}
inline std::vector<uint32_t> divisors(std::initializer_list<int> tones_hz) {
    std::vector<uint32_t> out;
    for (int f : tones_hz) out.push_back(divisor_of(f));
    return out;
}

inline const uint8_t* screen() {
    return pc::machine().frame_buffer();
}
inline uint8_t screen_at(int x, int y) {
    return screen()[kel::kPageWidth * y + x];
}
inline uint8_t page_at(int page, int x, int y) {
    return kel::pages[page - 1][kel::kPageWidth * y + x];
}

// What a 20x20 cell of page 1 or the screen shows: "empty" (page 3's background), the
// block of colour k as "k", or "?" for anything else.
inline std::string cell_picture(const uint8_t* pixels, int c, int r) {
    bool background = true, block[kel::kColors] = {true, true, true, true, true, true};
    for (int i = 0; i < kel::kBlockImageBytes; ++i) {
        int x = kel::cell_x(c) + i % 20, y = kel::cell_y(r) + i / 20;
        uint8_t p = pixels[kel::kPageWidth * y + x];
        background = background && p == background_pixel(x, y);
        for (int k = 0; k < kel::kColors; ++k) {
            uint8_t want = block_pixel(k, i) ? block_pixel(k, i) : background_pixel(x, y);
            block[k] = block[k] && p == want;
        }
    }
    if (background) return "empty";
    for (int k = 0; k < kel::kColors; ++k)
        if (block[k]) return std::to_string(k);
    return "?";
}

// The digits a field of the panel shows, read back from the screen: one character a place,
// "?" where the place shows no digit glyph on the panel background.
inline std::string panel_digits(int first_x, int places) {
    std::string out;
    for (int p = 0; p < places; ++p) {
        char found = '?';
        for (int d = 0; d < 10 && found == '?'; ++d) {
            bool same = true;
            for (int i = 0; i < kel::kGlyphBytes && same; ++i) {
                uint8_t want = digit_pixel(d, i) ? digit_pixel(d, i) : kPanelBackground;
                same = screen_at(first_x + 10 * p + i % 10, 25 + i / 10) == want;
            }
            if (same) found = char('0' + d);
        }
        out += found;
    }
    return out;
}

} // namespace play
