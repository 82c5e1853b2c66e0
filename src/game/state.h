// The game's state: one record of game variables, the well and its place on the screen,
// and the save buffers that carry rectangles between pages. One game per run, so nothing
// here is ever reset by the game itself.
#pragma once

#include <cstdint>

namespace kel {

constexpr int kWellColumns = 5;
constexpr int kWellRows = 10;
constexpr int16_t kRestRow = 10; // `row` once the block has come to rest
constexpr int16_t kEntryColumn = 2;
constexpr int kColors = 6; // BlockColor 0..5

// Screen geometry of the well (pixels, corners inclusive).
constexpr int16_t kWellX = 110; // left edge of column 0
constexpr int16_t kCellSize = 20;
constexpr int16_t cell_x(int c) {
    return int16_t(kWellX + kCellSize * c);
}
constexpr int16_t cell_y(int r) {
    return int16_t(kCellSize * r);
}

using Cell = uint16_t;      // 0 empty, BlockColor + 1 otherwise
using BlockColor = int16_t; // 0..5

struct GameState {
    Cell well[kWellColumns * kWellRows] = {}; // column by column: cell (c, r) is 10c + r
    int16_t column = 0;
    int16_t row = 0;
    int16_t color = 0;
    int16_t next_color = 0;
    int16_t level = 1;
    int32_t score = 0;
    int16_t drops = 0;
    int16_t drop_quota = 0;
    int16_t anim_tick = 0;

    Cell& cell(int c, int r) { return well[kWellRows * c + r]; }
};

extern GameState game;

// Save buffers, rectangles row by row as grab_rect writes them.
constexpr int kWellSaveBytes = 100 * 200;
constexpr int kCellBytes = 20 * 20;
extern uint8_t well_save[kWellSaveBytes];
extern uint8_t cell_save[3][kCellBytes]; // also one 20x60 or 60x20 strip, taken whole

// Puts every static of the game layer (game state, pages, palette animation, data
// records, random generator) back to its start value; for tests that run many games.
void reset_all_state();

} // namespace kel
