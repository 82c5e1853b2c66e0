// Matching: after every landing, the twelve lines of three through the landed cell, each
// removed with its points and tones when its other two cells hold the landed colour.
#include "display/page.h"
#include "game/game.h"
#include "game/state.h"
#include "libc/rand.h"
#include "sound/tone.h"

namespace kel {

namespace {

enum class Line { Vertical, Horizontal, Diagonal };

struct LineTest {
    int8_t dc1, dr1, dc2, dr2; // the two other cells, relative to the landed cell
    Line kind;
    int16_t points;         // per removal
    bool scales_with_level; // points x (level + 1)
};

// In the order they are made. The guard of each is that all three cells lie in the well.
constexpr LineTest kTests[12] = {
    {0, -1, 0, -2, Line::Vertical, 100, true},   {0, -1, 0, 1, Line::Vertical, 100, false},
    {0, 1, 0, 2, Line::Vertical, 100, true},     {-1, 0, -2, 0, Line::Horizontal, 500, false},
    {-1, 0, 1, 0, Line::Horizontal, 500, true},  {1, 0, 2, 0, Line::Horizontal, 500, true},
    {-1, -1, -2, -2, Line::Diagonal, 750, true}, {1, -1, 2, -2, Line::Diagonal, 750, true},
    {-1, -1, 1, 1, Line::Diagonal, 750, true},   {1, -1, -1, 1, Line::Diagonal, 750, true},
    {-1, 1, -2, 2, Line::Diagonal, 750, true},   {1, 1, 2, 2, Line::Diagonal, 750, true},
};

bool inside(int c, int r) {
    return c >= 0 && c < kWellColumns && r >= 0 && r < kWellRows;
}

void play_line_tones(Line kind) {
    switch (kind) {
    case Line::Vertical:
        tone(100, 1);
        tone(1000, 1);
        break;
    case Line::Horizontal:
        tone(500, 1);
        tone(1000, 1);
        tone(1500, 1);
        tone(2000, 1);
        break;
    case Line::Diagonal:
        tone(200, 1);
        tone(1500, 1);
        tone(200, 1);
        break;
    }
}

// Takes the three cells off page 1 by copying the background under them from page 3.
void erase_cells(const int (&cs)[3], const int (&rs)[3], Line kind) {
    int c_min = cs[0], c_max = cs[0], r_min = rs[0], r_max = rs[0];
    for (int i = 1; i < 3; ++i) {
        c_min = cs[i] < c_min ? cs[i] : c_min;
        c_max = cs[i] > c_max ? cs[i] : c_max;
        r_min = rs[i] < r_min ? rs[i] : r_min;
        r_max = rs[i] > r_max ? rs[i] : r_max;
    }
    const int16_t x1 = cell_x(c_min), x2 = int16_t(cell_x(c_max) + 19);
    const int16_t y1 = cell_y(r_min), y2 = int16_t(cell_y(r_max) + 19);
    uint8_t* strip = &cell_save[0][0];
    select_page(3);
    if (kind == Line::Diagonal) {
        for (int i = 0; i < 3; ++i)
            grab_rect(cell_x(cs[i]), cell_y(rs[i]), int16_t(cell_x(cs[i]) + 19),
                      int16_t(cell_y(rs[i]) + 19), cell_save[i]);
    } else {
        grab_rect(x1, y1, x2, y2, std::span<uint8_t>(strip, sizeof cell_save));
    }
    select_page(1);
    if (kind == Line::Diagonal) {
        for (int i = 0; i < 3; ++i) put_image(cell_x(cs[i]), cell_y(rs[i]), 20, 20, cell_save[i]);
    } else {
        put_image(x1, y1, int16_t(x2 - x1 + 1), int16_t(y2 - y1 + 1),
                  std::span<const uint8_t>(strip, sizeof cell_save));
    }
    show_rect(x1, y1, x2, y2);
}

} // namespace

void resolve_matches() {
    const int c = game.column, r = game.row;
    const Cell want = Cell(game.color + 1);
    bool removed = false;
    for (const LineTest& t : kTests) {
        const int cs[3] = {c, c + t.dc1, c + t.dc2};
        const int rs[3] = {r, r + t.dr1, r + t.dr2};
        if (!inside(c, r) || !inside(cs[1], rs[1]) || !inside(cs[2], rs[2])) continue;
        if (game.cell(cs[1], rs[1]) != want || game.cell(cs[2], rs[2]) != want) continue;

        for (int i = 0; i < 3; ++i) game.cell(cs[i], rs[i]) = 0;
        erase_cells(cs, rs, t.kind);
        const int32_t level_factor = t.scales_with_level ? int32_t(game.level) + 1 : 1;
        game.score = int32_t(uint32_t(game.score) + uint32_t(t.points * level_factor));
        play_line_tones(t.kind);
        if (game.drops >= game.drop_quota) {
            ++game.level;
            game.drops = 0;
            game.drop_quota = int16_t(rand() % 6 + 20);
            start_level();
        }
        show_score_panel();
        removed = true;
    }
    if (!removed) tone(75, 1);
}

} // namespace kel
