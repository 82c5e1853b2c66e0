// The falling block: the block loop that deals blocks, one fall interval of polling in
// run_turn, and the redraw of a move that touches only the two cells involved.
#include "data/assets.h"
#include "display/page.h"
#include "display/palette.h"
#include "display/text.h"
#include "game/game.h"
#include "game/state.h"
#include "libc/rand.h"
#include "sound/clock.h"
#include "sound/keys.h"

namespace kel {

namespace {

constexpr uint8_t kKeyEsc = 27;
constexpr uint8_t kKeyLeft = 75;      // Left arrow's scan code, and 'K'
constexpr uint8_t kKeyRight = 77;     // Right arrow, and 'M'
constexpr uint8_t kKeyDown = 80;      // Down arrow, and 'P'
constexpr uint8_t kKeyQuitUpper = 81; // 'Q', and Page Down's scan code
constexpr uint8_t kKeyQuitLower = 113;
constexpr int16_t kAnimEvery = 10;

// Borrows well_save, which start_level also uses; each fills the buffer before reading it, so
// nothing has to survive in it between calls. The turn's deadline is not moved by the pause.
void pause_game() {
    grab_rect(110, 0, 209, 199, well_save);
    fill_rect(110, 0, 209, 199, 0);
    draw_text(9, 140, 90, "GAME");
    draw_text(9, 130, 100, "PAUSED");
    show_rect(110, 0, 209, 199);
    read_key(); // one byte: an extended key leaves its scan code for the next pass
    put_image(110, 0, 100, 200, well_save);
    show_rect(110, 0, 209, 199);
}

} // namespace

// Level 1 gives 775 ms and each level takes off 25, down to the floor of 100 reached at level 28.
int32_t fall_interval(int16_t level) {
    int32_t interval = 800 - 25 * int32_t(level);
    return interval < 100 ? 100 : interval;
}

void block_loop() {
    // A quota of 20 to 25 blocks. Reaching it does not raise the level by itself: resolve_matches
    // compares drops with it only when a line is removed.
    game.drop_quota = int16_t(rand() % 6 + 20);
    game.next_color = int16_t(rand() % 6);
    for (;;) {
        game.column = kEntryColumn;
        game.row = 0;
        game.color = game.next_color;
        game.next_color = int16_t(rand() % 6);
        ++game.drops;
        fill_rect(50, 50, 69, 69, 14);
        put_sprite(50, 50, 20, 20, block_images[game.next_color]);
        show_rect(50, 50, 69, 69);
        // Must come before draw_block_move, which writes the new block into this same cell.
        if (game.cell(kEntryColumn, 0) != 0) game_over();
        draw_block_move(move_down);
        do {
            // A landing on another block returns 1 and leaves the row to be set here; a landing on
            // the floor sets kRestRow itself and returns 0. Either way the inner loop ends.
            if (run_turn(fall_interval(game.level)) == 1) game.row = kRestRow;
        } while (game.row != kRestRow);
    }
}

int16_t run_turn(int32_t interval) {
    uint8_t key = 0;
    int32_t deadline = int32_t(uint32_t(clock_ms()) + uint32_t(interval));
    int32_t now;
    do {
        now = clock_ms();
        // An extended key arrives as a 0 byte and then its scan code. The 0 is ignored below, and
        // the scan code is read on a later pass.
        if (key_waiting()) key = read_key();
        if (key != 0) {
            switch (key) {
            case kKeyEsc:
                pause_game();
                break;
            case kKeyLeft:
                // The edge test must come first, because column -1 would index outside the column:
                // cell(-1, 3) is well[-7].
                if (game.column != 0 && game.cell(game.column - 1, game.row) == 0) {
                    --game.column;
                    draw_block_move(move_left);
                }
                break;
            case kKeyRight:
                if (game.column != 4 && game.cell(game.column + 1, game.row) == 0) {
                    ++game.column;
                    draw_block_move(move_right);
                }
                break;
            case kKeyDown:
                if (game.row == 9 || game.cell(game.column, game.row + 1) != 0) {
                    // The block cannot go lower, so the deadline is made to look passed by 1 ms;
                    // the loop ends after this pass and the landing code below runs without
                    // further waiting.
                    now = int32_t(uint32_t(deadline) + 1u);
                } else {
                    ++game.row;
                    draw_block_move(move_down);
                    // A step down by key earns a full new interval, so the timed fall does not
                    // follow right behind it.
                    deadline = int32_t(uint32_t(clock_ms()) + uint32_t(interval));
                    now = clock_ms();
                }
                break;
            case kKeyQuitUpper:
            case kKeyQuitLower:
                set_video_mode(0);
                quit_game();
            default:
                break;
            }
            key = 0;
        }
        // The counter runs from 0 to 10, so the animation steps on every eleventh pass. It lives
        // in game and therefore carries on from one turn to the next.
        if (game.anim_tick == kAnimEvery) {
            animate_palette();
            animate_background();
            game.anim_tick = 0;
        } else {
            ++game.anim_tick;
        }
        // Compared through the difference, which stays right across the clock's wrap.
    } while (int32_t(uint32_t(now) - uint32_t(deadline)) < 0);

    // The floor is tested before the cell below is read: cell(2, 10) is well[30], which is really
    // the top of column 3.
    if (game.row == 9) {
        game.cell(game.column, 9) = Cell(game.color + 1);
        resolve_matches();
        // Only after resolve_matches, which takes the landed cell from game.row and would find row
        // 10 outside the well.
        game.row = kRestRow;
        return 0;
    }
    if (game.cell(game.column, game.row + 1) != 0) {
        game.cell(game.column, game.row) = Cell(game.color + 1);
        resolve_matches();
        return 1;
    }
    ++game.row;
    draw_block_move(move_down);
    return 0;
}

// Callers change game.column or game.row first; the cell being left is worked out backwards from
// kind. The target must already be known to be empty, as it is overwritten.
void draw_block_move(int16_t kind) {
    const int16_t c = game.column, r = game.row;
    const auto& image = block_images[game.color];
    if (kind == move_down && r == 0) {
        game.cell(c, 0) = Cell(game.color + 1);
        put_sprite(cell_x(c), 0, 20, 20, image);
        show_rect(cell_x(c), 0, int16_t(cell_x(c) + 19), 19);
        return;
    }
    int16_t old_c, old_r;
    int16_t x1, x2, y1, y2; // the rectangle over both cells
    switch (kind) {
    case move_down:
        old_c = c, old_r = int16_t(r - 1);
        // For column 2, row 3 this gives x 150 to 169 and y 40 to 79, covering rows 2 and 3.
        x1 = cell_x(c), x2 = int16_t(cell_x(c) + 19), y1 = int16_t(cell_y(r) - 20),
        y2 = int16_t(cell_y(r) + 19);
        break;
    case move_left:
        old_c = int16_t(c + 1), old_r = r;
        x1 = cell_x(c), x2 = int16_t(cell_x(c) + 39), y1 = cell_y(r), y2 = int16_t(cell_y(r) + 19);
        break;
    case move_right:
        old_c = int16_t(c - 1), old_r = r;
        x1 = int16_t(cell_x(c) - 20), x2 = int16_t(cell_x(c) + 19), y1 = cell_y(r),
        y2 = int16_t(cell_y(r) + 19);
        break;
    default:
        return;
    }
    game.cell(old_c, old_r) = 0;
    game.cell(c, r) = Cell(game.color + 1);
    // Page 3 supplies the background for the cell being left. Page 1 is selected again before
    // drawing and stays selected, and one show_rect then covers both cells together.
    select_page(3);
    grab_rect(cell_x(old_c), cell_y(old_r), int16_t(cell_x(old_c) + 19),
              int16_t(cell_y(old_r) + 19), cell_save[0]);
    select_page(1);
    put_image(cell_x(old_c), cell_y(old_r), 20, 20, cell_save[0]);
    put_sprite(cell_x(c), cell_y(r), 20, 20, image);
    show_rect(x1, y1, x2, y2);
}

} // namespace kel
