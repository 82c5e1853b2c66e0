// The game's millisecond clock and the busy waits on it.
#pragma once

#include <cstdint>

namespace kel {

int32_t clock_ms();
void delay(int32_t ticks_ms);
uint8_t wait_key(int32_t timeout_ms); // 255 when a key is waiting, 0 when time ran out

} // namespace kel
