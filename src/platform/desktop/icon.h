// The game's icon, drawn in code: three bevelled blocks stacked as in the well. The
// window shows it and the build writes it as the installed PNG.
#pragma once

#include <cstdint>

namespace desktop {

constexpr int kIconSize = 48;

struct Icon {
    uint8_t pixels[kIconSize * kIconSize]; // palette indices
    uint8_t palette[256][3];               // 6-bit components, as the DAC holds them
};

void draw_icon(Icon& icon);

} // namespace desktop
