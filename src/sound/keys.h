// The keyboard polls every loop of the game makes.
#pragma once

#include <cstdint>

namespace kel {

uint8_t key_waiting(); // 255 or 0; consumes nothing
uint8_t read_key();    // the next key code; waits for one if none is waiting

} // namespace kel
