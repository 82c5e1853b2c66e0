// The DAC, the retrace wait and the animation that runs while a block falls.
#include "display/palette.h"

#include "data/assets.h"
#include "display/bytes8.h"
#include "display/page.h"
#include "libc/rand.h"
#include "machine/pc.h"
#include "sound/clock.h"

namespace kel {

// Keeps the ambient animation moving in small steps, with its state in anim and in palette.entry.
// animate_palette works out the new colours in memory, then waits for the retrace and sends just
// the entries that changed. animate_background paints with anim.cycle_index, the entry the next
// animate_palette step will recolour, so the two are linked through that index. The bands are
// rotated inside palette.entry itself, so a later load_palette sends them as they then stand.
PaletteAnimation anim;

namespace {

constexpr int16_t kBandA = 224; // 224..233
constexpr int16_t kBandB = 240; // 240..249
constexpr int16_t kBandLength = 10;
constexpr int16_t kRampEntryA = 250;
constexpr int16_t kRampEntryB = 251;
constexpr int16_t kCycleFirst = 161;
constexpr int16_t kCycleEnd = 224; // one past the last entry the wandering colour visits
constexpr int16_t kWalkMin = 5;
constexpr int16_t kWalkMax = 31;
constexpr int16_t kBounceStep = 2;
constexpr int16_t kBounceSize = 10; // x2 - x1

void rotate_band(int16_t first) {
    uint16_t last[3];
    for (int c = 0; c < 3; ++c) last[c] = palette.entry[first + kBandLength - 1][c];
    // The copy runs from the top down so that each entry is read before it is overwritten; the
    // saved last entry then wraps round to the first place.
    for (int k = first + kBandLength - 1; k > first; --k)
        for (int c = 0; c < 3; ++c) palette.entry[k][c] = palette.entry[k - 1][c];
    for (int c = 0; c < 3; ++c) palette.entry[first][c] = last[c];
}

void send_entry(int16_t i) {
    set_palette_entry(i, int16_t(palette.entry[i][0]), int16_t(palette.entry[i][1]),
                      int16_t(palette.entry[i][2]));
}

// Paints the index-0 pixels under the rectangle on pages 1 and 3, clipped once to the page.
void paint_zero_pixels(const BounceRect& r, uint8_t color) {
    const PageRect s = clip_to_page(r.x1, r.y1, r.x2, r.y2);
    if (s.empty()) return;
    const size_t width = size_t(s.x2 - s.x1 + 1);
    for (int y = s.y1; y <= s.y2; ++y) {
        const int offset = kPageWidth * y + s.x1;
        paint_zero_row(pages[0] + offset, color, width);
        paint_zero_row(pages[2] + offset, color, width);
    }
}

} // namespace

void reset_palette_animation() {
    // The defaults also shrink both rectangles to the single pixel (0, 0), so place_bounce_rects
    // has to run again before they are 11x11.
    anim = PaletteAnimation{};
}

void set_palette_entry(int16_t i, int16_t r, int16_t g, int16_t b) {
    // The index must go out first: the three data bytes that follow are taken as red, green and
    // blue of that entry.
    pc::outb(pc::kPortDacWriteIndex, uint8_t(i));
    const uint8_t rgb[3] = {uint8_t(r), uint8_t(g), uint8_t(b)};
    pc::outsb(pc::kPortDacData, rgb, 3);
}

void load_palette() {
    // Entry by entry in increasing order is one run from index 0: the DAC moves on to the
    // next entry by itself after each third component.
    uint8_t rgb[pc::kDacEntries * 3];
    for (int i = 0; i < pc::kDacEntries; ++i)
        for (int c = 0; c < 3; ++c) rgb[3 * i + c] = uint8_t(palette.entry[i][c]);
    pc::outb(pc::kPortDacWriteIndex, 0);
    pc::outsb(pc::kPortDacData, rgb, int(sizeof rgb));
}

void wait_retrace() {
    // A retrace already under way ends the wait at once. The caller must call enable_interrupts
    // when its DAC writes are done, as animate_palette does.
    do {
        pc::disable_interrupts();
    } while (!(pc::inb(pc::kPortInputStatus) & pc::kInputStatusRetrace));
}

void enable_interrupts() {
    pc::enable_interrupts();
}

void animate_palette() {
    rotate_band(kBandA);
    rotate_band(kBandB);

    // The direction turns before the step, so neither ramp leaves 0..63. From the initial 63 and
    // 0, the first call turns the direction to 1 and gives 62 and 1; the sum stays 63.
    if (anim.ramp_a == 63 && anim.ramp_direction == 0) anim.ramp_direction = 1;
    if (anim.ramp_a == 0 && anim.ramp_direction == 1) anim.ramp_direction = 0;
    if (anim.ramp_direction == 0) {
        ++anim.ramp_a;
        --anim.ramp_b;
    } else {
        --anim.ramp_a;
        ++anim.ramp_b;
    }

    for (int16_t& component : anim.walk_color) {
        // Each component moves by 1 to 4 either way and is then held to 5..31. From the initial
        // zeros, the first call therefore gives 5 for all three whatever the draws.
        if (rand() % 2 == 0)
            component = int16_t(component + rand() % 4 + 1);
        else
            component = int16_t(component - (rand() % 4 + 1));
        if (component < kWalkMin) component = kWalkMin;
        if (component > kWalkMax) component = kWalkMax;
    }

    // The arithmetic is finished before the wait, leaving only port writes for the retrace.
    wait_retrace();
    for (int16_t k = kBandB; k < kBandB + kBandLength; ++k) {
        send_entry(k);
        // The bands lie 16 entries apart, so one loop serves both: 240 goes with 224, 249 with
        // 233.
        send_entry(int16_t(k - (kBandB - kBandA)));
    }
    set_palette_entry(kRampEntryA, anim.ramp_a, anim.ramp_a, 0);
    set_palette_entry(kRampEntryB, anim.ramp_b, anim.ramp_b, 0);
    set_palette_entry(anim.cycle_index, anim.walk_color[0], anim.walk_color[1], anim.walk_color[2]);
    enable_interrupts();

    // The index moves on only after its colour was sent, so each entry from 161 to 223 keeps that
    // colour until the cycle returns to it.
    if (++anim.cycle_index == kCycleEnd) anim.cycle_index = kCycleFirst;
    delay(2);
}

void animate_background() {
    for (BounceRect& r : anim.bounce_rects) {
        // The colour that is current when the rectangle crosses a pixel is the one it keeps.
        uint8_t color = uint8_t(anim.cycle_index);
        paint_zero_pixels(r, color);
        // This copies from the current page, so the new paint shows only while page 1 or 3 is
        // selected.
        show_rect(r.x1, r.y1, r.x2, r.y2);

        int16_t dx = (r.direction == 0 || r.direction == 3) ? kBounceStep : -kBounceStep;
        int16_t dy = (r.direction == 0 || r.direction == 1) ? kBounceStep : -kBounceStep;
        r.x1 = int16_t(r.x1 + dx);
        r.x2 = int16_t(r.x2 + dx);
        r.y1 = int16_t(r.y1 + dy);
        r.y2 = int16_t(r.y2 + dy);

        // The bounds are tested after the move, and in a corner the vertical test wins. Direction
        // 0 at x2 = 316, y2 = 196 becomes 3; the next step reaches x2 = 318, and the horizontal
        // turn gives 2.
        int16_t d = r.direction;
        switch (d) {
        case 0:
            if (r.x2 > 315) d = 1;
            if (r.y2 > 195) d = 3;
            break;
        case 1:
            if (r.x1 < 4) d = 0;
            if (r.y2 > 195) d = 2;
            break;
        case 2:
            if (r.x1 < 4) d = 3;
            if (r.y1 < 4) d = 1;
            break;
        case 3:
            if (r.x2 > 315) d = 2;
            if (r.y1 < 4) d = 0;
            break;
        default:
            break;
        }
        r.direction = d;
    }
}

void place_bounce_rects() {
    BounceRect* r = anim.bounce_rects;
    // The largest x1 is 309 and the largest y1 is 189, so the far corner starts no further than
    // (319, 199).
    r[0].x1 = int16_t(rand() % 310);
    r[0].y1 = int16_t(rand() % 190);
    r[1].x1 = int16_t(rand() % 310);
    r[1].y1 = int16_t(rand() % 190);
    for (int i = 0; i < 2; ++i) {
        r[i].x2 = int16_t(r[i].x1 + kBounceSize);
        r[i].y2 = int16_t(r[i].y1 + kBounceSize);
    }
    r[0].direction = int16_t(rand() % 4);
    r[1].direction = int16_t(rand() % 4);
}

} // namespace kel
