// The VGA palette (the DAC's 256 registers), the retrace wait, and the ambient animation
// that runs while a block falls: two rotating bands, two pulsing entries, a wandering
// colour, and two small rectangles that paint the background as they bounce.
#pragma once

#include <cstdint>

namespace kel {

struct BounceRect {
    int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0; // inclusive, always 11x11
    int16_t direction = 0;                  // 0 right-down, 1 left-down, 2 left-up, 3 right-up
};

struct PaletteAnimation {
    int16_t ramp_a = 63;
    int16_t ramp_b = 0;
    int16_t ramp_direction = 0;
    int16_t walk_color[3] = {0, 0, 0};
    int16_t cycle_index = 161;
    BounceRect bounce_rects[2] = {};
};
extern PaletteAnimation anim;

void set_palette_entry(int16_t i, int16_t r, int16_t g, int16_t b);
void load_palette();
void wait_retrace(); // returns with interrupts disabled
void enable_interrupts();
void animate_palette();
void animate_background();
void place_bounce_rects(); // start-up: six random numbers
void reset_palette_animation();

} // namespace kel
