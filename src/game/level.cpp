// Levels and the score panel: the jingle and seeded well that open every level, and the
// level and score fields beside the well.
#include "data/assets.h"
#include "display/page.h"
#include "game/game.h"
#include "game/state.h"
#include "libc/rand.h"
#include "sound/tone.h"

namespace kel {

namespace {

constexpr int kMaxSeededBlocks = 20;
constexpr int kScorePlaces = 7;
// The fields have two and seven places: larger values show as the largest that fits.
constexpr int32_t kLargestLevelShown = 99;
constexpr int32_t kLargestScoreShown = 9999999;

void put_digit(int16_t x, int digit) {
    put_sprite(x, 25, 10, 10, glyphs[kGlyphDigit0 + digit]);
}

} // namespace

void show_score_panel() {
    int32_t level = game.level;
    if (level < 0 || level > kLargestLevelShown) level = kLargestLevelShown;
    // A negative score can only have wrapped past the top of the 32-bit range.
    int32_t score = game.score;
    if (score < 0 || score > kLargestScoreShown) score = kLargestScoreShown;

    fill_rect(50, 25, 70, 35, 14);
    fill_rect(235, 25, 305, 35, 14);
    put_digit(50, level / 10);
    put_digit(60, level % 10);
    for (int p = kScorePlaces - 1; p >= 0; --p) {
        put_digit(int16_t(235 + 10 * p), score % 10);
        score /= 10;
    }
    show_rect(50, 25, 70, 35);
    show_rect(235, 25, 305, 35);
}

void start_level() {
    static const int16_t kJingleHz[] = {50, 100, 150, 200, 250, 200, 150, 100, 50};
    for (int16_t f : kJingleHz) tone(f, 1);
    for (Cell& cell : game.well) cell = 0;
    const int n = game.level < kMaxSeededBlocks ? game.level : kMaxSeededBlocks;
    select_page(3);
    grab_rect(110, 0, 209, 199, well_save);
    select_page(1);
    put_image(110, 0, 100, 200, well_save);
    for (int placed = 0; placed < n;) {
        const int c = rand() % 5;
        const int r = rand() % 5 + 5;
        if (game.cell(c, r) != 0) continue;
        game.cell(c, r) = Cell(rand() % 6 + 1);
        put_sprite(cell_x(c), cell_y(r), 20, 20, block_images[game.cell(c, r) - 1]);
        ++placed;
    }
    show_rect(110, 0, 209, 199);
}

} // namespace kel
