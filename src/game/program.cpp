// The program's flow: start-up in its fixed order, the playfield, and the one way out.
#include "data/assets.h"
#include "data/hiscores.h"
#include "display/page.h"
#include "display/palette.h"
#include "display/text.h"
#include "game/game.h"
#include "game/state.h"
#include "libc/rand.h"
#include "machine/pc.h"

namespace kel {

// Draws on page 1 without showing it: game_main calls show_page after start_level has filled the
// well between the two bars, x 110 to 209.
void draw_playfield() {
    select_page(1);
    clear_page(0);
    set_palette_entry(15, 0, 0, 0);   // caption ink: black on the yellow boxes
    set_palette_entry(151, 50, 9, 9); // the panel digits' dark red
    fill_rect(105, 0, 109, 199, 5);
    fill_rect(210, 0, 214, 199, 5);
    fill_rect(34, 9, 86, 20, 14);
    fill_rect(244, 9, 296, 20, 14);
    fill_rect(49, 24, 70, 35, 14);
    fill_rect(234, 24, 306, 35, 14);
    fill_rect(49, 49, 70, 70, 14);
    fill_rect(224, 59, 316, 70, 14);
    fill_rect(239, 99, 301, 110, 14);
    draw_text(15, 225, 60, "ESC-PAUSE");
    draw_text(15, 240, 100, "Q-QUIT");
    draw_text(15, 35, 10, "LEVEL");
    // Level 01 and seven zeros match GameState's starting level and score; resolve_matches redraws
    // these digits only after a removal.
    put_sprite(50, 25, 10, 10, glyphs[kGlyphDigit0]);
    put_sprite(60, 25, 10, 10, glyphs[kGlyphDigit0 + 1]);
    draw_text(15, 245, 10, "SCORE");
    for (int i = 0; i < 7; ++i) put_sprite(int16_t(235 + 10 * i), 25, 10, 10, glyphs[kGlyphDigit0]);
}

void game_main() {
    // Must precede start_level and block_loop, whose seeded blocks and colours all come from rand.
    srand(pc::time_of_day_s() & 0xFFFF);
    place_bounce_rects();
    read_block_images();
    read_palette_file();
    read_glyphs();
    // The result stays in next_color only until block_loop deals colours into the same field;
    // quit_game passes whatever the field then holds to write_high_scores.
    game.next_color = int16_t(read_high_scores());
    if (set_video_mode(13) == 0) pc::console_write("\aRequires a VGA monitor to play.");
    load_palette();
    run_title();
    draw_playfield();
    start_level();
    show_page();
    block_loop();
}

void quit_game() {
    set_video_mode(0);
    write_high_scores(uint16_t(game.next_color));
    pc::exit_process(1);
}

} // namespace kel
