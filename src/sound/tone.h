// Speaker tones through PIT channel 2.
#pragma once

#include <cstdint>

namespace kel {

// Sounds freq_hz (0: a silent pause) for duration_ms, truncated to whole clock units.
void tone(int16_t freq_hz, double duration_ms);

} // namespace kel
