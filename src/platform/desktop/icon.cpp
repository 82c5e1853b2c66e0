// Drawing of the icon.
#include "platform/desktop/icon.h"

#include <cstring>

namespace desktop {

namespace {

constexpr int kBlock = 20;
constexpr int kBevel = 3;

// Each block uses three entries: face, light edge, dark edge.
void set_block_colours(Icon& icon, int first, int r, int g, int b) {
    auto clamp = [](int v) { return uint8_t(v < 0 ? 0 : v > 63 ? 63 : v); };
    // Sums past the 6-bit range are clamped: red 52 gives a light edge of 63, not 70, and a dark
    // edge of 26.
    const int shades[3][3] = {{r, g, b}, {r + 18, g + 18, b + 18}, {r / 2, g / 2, b / 2}};
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c) icon.palette[first + i][c] = clamp(shades[i][c]);
}

void draw_block(Icon& icon, int x0, int y0, int first) {
    for (int y = 0; y < kBlock; ++y) {
        for (int x = 0; x < kBlock; ++x) {
            int shade = 0;
            if (x < kBevel || y < kBevel) shade = 1;
            // This overrides the line above where edges meet, splitting those corners along the
            // diagonal: (18, 1) is light, (18, 2) dark.
            if (x >= kBlock - kBevel || y >= kBlock - kBevel) shade = x + y < kBlock ? 1 : 2;
            icon.pixels[(y0 + y) * kIconSize + x0 + x] = uint8_t(first + shade);
        }
    }
}

} // namespace

void draw_icon(Icon& icon) {
    // Zeroed pixels all index entry 0, so the background needs no drawing.
    std::memset(&icon, 0, sizeof icon);
    icon.palette[0][0] = 2, icon.palette[0][1] = 2, icon.palette[0][2] = 10; // the well
    set_block_colours(icon, 1, 52, 8, 8);
    set_block_colours(icon, 4, 8, 44, 12);
    set_block_colours(icon, 7, 10, 18, 56);
    // The lower blocks span columns 3 to 22 and 25 to 44; the upper one, at 14 to 33, straddles
    // their gap.
    draw_block(icon, 3, 25, 1);
    draw_block(icon, 25, 25, 4);
    draw_block(icon, 14, 3, 7);
}

} // namespace desktop
