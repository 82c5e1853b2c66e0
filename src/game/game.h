// The game's flow: start-up, playfield and quit; the falling block and its turns;
// matching; levels and the panel; game over and the table; the title sequence.
#pragma once

#include <cstdint>

namespace kel {

// Program flow.
[[noreturn]] void game_main(); // the game's main: never returns
[[noreturn]] void quit_game();
void draw_playfield();

// Falling block and turns.
enum BlockMove : int16_t { move_down = 0, move_left = 1, move_right = 2 };
int32_t fall_interval(int16_t level);
[[noreturn]] void block_loop();
int16_t run_turn(int32_t interval);
void draw_block_move(int16_t kind);

// Matching, levels and panel.
void resolve_matches();
void start_level();
void show_score_panel();

// Game over and the table.
[[noreturn]] void game_over();
void show_high_scores();
void enter_name(int16_t x, int16_t y, int16_t row);

// Title sequence.
void run_title();
void play_credits();
void build_title_logo();
void run_attract_loop();

} // namespace kel
