// Text in the game's own 10x10 font.
#pragma once

#include <cstdint>

namespace kel {

void draw_text(int16_t c, int16_t x, int16_t y, const char* text);

} // namespace kel
