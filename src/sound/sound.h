// Speaker tones, waits on the clock, and the clock and key polls that every loop uses.
#pragma once

#include <cstdint>

namespace kel {

void tone(int16_t freq_hz, double duration_ms);
void delay(int32_t ticks_ms);
uint8_t wait_key(int32_t timeout_ms); // 255 when a key is waiting, 0 when time ran out
int32_t clock_ms();
uint8_t key_waiting(); // 255 or 0
uint8_t read_key();

} // namespace kel
