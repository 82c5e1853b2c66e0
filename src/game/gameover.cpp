// Game over: the jingle, the row the score earns, name entry, and the table screen that
// also serves the title's attract loop.
#include <cstdio>

#include "data/hiscores.h"
#include "display/page.h"
#include "display/palette.h"
#include "display/text.h"
#include "game/game.h"
#include "game/state.h"
#include "sound/keys.h"
#include "sound/tone.h"

namespace kel {

namespace {

// Ends a game by ranking its result, taking a name if it earned a row, saving the table and
// waiting for a key before quitting. The result is entered in high_scores before the table is
// drawn, so the new level and score are already on the screen while the name is typed.
// show_high_scores only draws on the current page and leaves showing it to the caller, whereas
// enter_name shows the page before every key it reads.
constexpr int16_t kNameX = 20;
constexpr int16_t kRowsY = 35;
constexpr int16_t kNameInkEven = 13, kNameInkOdd = 5;
constexpr int16_t kLevelInkFirst = 12, kLevelInkRest = 4;
constexpr int16_t kScoreInkEven = 10, kScoreInkOdd = 2;

int16_t row_y(int i) {
    return int16_t(kRowsY + 10 * i);
}

void draw_name(int i) {
    const int16_t y = row_y(i);
    // All ten cells are visited, so a 0 in the middle of a name is a gap, not its end.
    for (int k = 0; k < kNameChars; ++k) {
        const uint16_t ch = high_scores.name[i][k];
        const int16_t x = int16_t(kNameX + 10 * k);
        const int16_t ink = k % 2 == 0 ? kNameInkEven : kNameInkOdd;
        if (ch == '-') {
            fill_rect(int16_t(x + 1), int16_t(y + 5), int16_t(x + 8), int16_t(y + 5), ink);
        } else if (ch == 0) {
            // The full 16-bit value is compared before it is narrowed to char, so a code such as
            // 0x0141 is not drawn as 'A'.
            fill_rect(x, y, int16_t(x + 9), int16_t(y + 9), 0);
        } else if ((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z')) {
            const char text[2] = {char(ch), 0};
            draw_text(ink, x, y, text);
        }
    }
}

void draw_level(int i) {
    char text[8];
    std::snprintf(text, sizeof text, "%d", int(high_scores.level[i]));
    draw_text(kLevelInkFirst, 140, row_y(i), text);
    // The remaining digits are drawn again over themselves in the second ink: 12 is drawn whole,
    // then its 2 is repeated at x = 150, exactly over the first one.
    if (high_scores.level[i] > 9) draw_text(kLevelInkRest, 150, row_y(i), text + 1);
}

void draw_score(int i) {
    const int32_t score = high_scores.score[i];
    const int16_t y = row_y(i);
    auto ink = [](int p) { return p % 2 == 0 ? kScoreInkEven : kScoreInkOdd; };
    if (score == 0) {
        draw_text(kScoreInkEven, 270, y, "0");
        return;
    }
    // The number of leading zeros in the seven-column field: 1234 gives 3, so zeros fill columns 0
    // to 2 and the digits take columns 3 to 6.
    int start;
    if (score < 100)
        start = 5;
    else if (score < 1000)
        start = 4;
    else if (score < 10000)
        start = 3;
    else if (score < 100000)
        start = 2;
    else if (score < 1000000)
        start = 1;
    else if (score < 10000000)
        start = 0;
    else
        return; // too wide for the column: nothing is drawn
    char text[16];
    std::snprintf(text, sizeof text, "%ld", long(score));
    for (int p = 0; p < start; ++p) draw_text(ink(p), int16_t(210 + 10 * p), y, "0");
    // Each call draws the whole rest of the number, and the next repaints all but its first digit
    // in the other ink, so each column ends with the ink of its own parity.
    for (int p = start; p < 7 && text[p - start]; ++p)
        draw_text(ink(p), int16_t(210 + 10 * p), y, text + (p - start));
}

} // namespace

void show_high_scores() {
    clear_page(0);
    // Each heading is split into two interleaved strings to alternate its inks. draw_text skips
    // spaces without painting, so the second string leaves the first one's letters intact.
    draw_text(15, 115, 0, "H G   C R S");
    draw_text(7, 115, 0, " I H S O E");
    draw_text(13, 20, 15, "N M ");
    draw_text(5, 20, 15, " A E");
    draw_text(12, 140, 15, "L V L");
    draw_text(4, 140, 15, " E E");
    draw_text(10, 210, 15, "S O E");
    draw_text(2, 210, 15, " C R");
    for (int i = 0; i < kHighScoreRows; ++i) {
        draw_name(i);
        draw_level(i);
        draw_score(i);
    }
}

void enter_name(int16_t x, int16_t y, int16_t row) {
    if (row < 0 || row >= kHighScoreRows) return; // there is no such row to type into
    // The loop advances before it draws the cursor, so pos is always left one short of the cell
    // wanted next.
    int16_t pos = -1;
    int16_t ink = kNameInkEven;
    for (uint16_t& ch : high_scores.name[row]) ch = 0;
    set_palette_entry(15, 63, 63, 63);
    // One flip per cell keeps the ink in step with the column: 13 on even cells, 5 on odd ones, as
    // draw_name uses.
    auto flip = [&] { ink = ink == kNameInkEven ? kNameInkOdd : kNameInkEven; };
    for (;;) {
        ++pos;
        const int16_t cx = int16_t(x + 10 * pos);
        fill_rect(cx, y, int16_t(cx + 9), int16_t(y + 9), ink);
        for (;;) {
            show_page();
            uint8_t key = read_key();
            if ((key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z') ||
                (key >= '0' && key <= '9')) {
                if (key >= 'a' && key <= 'z') key = uint8_t(key - 32);
                fill_rect(cx, y, int16_t(cx + 9), int16_t(y + 9), 0);
                const char text[2] = {char(key), 0};
                draw_text(ink, cx, y, text);
                high_scores.name[row][pos] = key;
            } else if (key == 13) {
                // Any value of 9 or more ends the entry below. The cursor block stays on the page
                // until the table is redrawn.
                pos = 10;
            } else if (key == 8) {
                if (pos > 0) {
                    fill_rect(cx, y, int16_t(cx + 9), int16_t(y + 9), 0);
                    // From cell 3 this gives 1, which the next pass raises to 2; the single flip
                    // below suits a move of one cell back as well.
                    pos = int16_t(pos - 2);
                } else {
                    pos = -1;
                    // The cursor stays in cell 0, so this flip cancels the one below and the ink
                    // is unchanged.
                    flip();
                }
            } else if (key == 32) {
                fill_rect(cx, y, int16_t(cx + 9), int16_t(y + 9), 0);
                high_scores.name[row][pos] = 0;
            } else {
                // This repeats only the inner loop, so the cursor neither moves nor changes ink.
                continue; // not a key name entry takes
            }
            break;
        }
        flip();
        // Filling the tenth cell ends the entry without Enter, while a backspace there has already
        // set pos to 7 and carries on.
        if (pos >= 9) return;
    }
}

void game_over() {
    static const int16_t kJingleHz[] = {50, 100, 150, 200, 250, 200, 150, 100, 50};
    for (int16_t f : kJingleHz) tone(f, 1);
    // A page must be selected before the table is drawn, since the drawing calls work on the
    // current one.
    select_page(1);
    fill_rect(0, 0, 319, 199, 0);
    set_palette_entry(15, 63, 63, 63);
    const int rank = enter_high_score(game.score, game.level);
    if (rank < kHighScoreRows) {
        show_high_scores();
        // Clears the ten name cells, x from 20 to 129, because the ranked row has its level and
        // score but not yet its name.
        fill_rect(kNameX, row_y(rank), 129, int16_t(row_y(rank) + 9), 0);
        draw_text(11, 85, 160, "E T R Y U   A E");
        draw_text(3, 85, 160, " N E   O R N M");
        show_page();
        enter_name(kNameX, row_y(rank), int16_t(rank));
        show_page();
        write_high_scores(uint16_t(game.next_color));
    }
    // Drawn again even after name entry, because the save may have merged in rows from another
    // copy of the game and moved this entry.
    show_high_scores();
    show_page();
    read_key();
    quit_game();
}

} // namespace kel
