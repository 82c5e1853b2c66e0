// The clock and the waits: each wait polls the clock and hands the tick back to the machine
// until its time has passed.
#include "sound/clock.h"

#include "machine/pc.h"

namespace kel {

int32_t clock_ms() {
    return pc::clock_ms();
}

void delay(int32_t ticks_ms) {
    // Time elapsed, not a deadline, so that a wait across the clock's wrap (about 24.8
    // days in) ends on time instead of 24.8 days later.
    const int32_t start = clock_ms();
    while (int32_t(uint32_t(clock_ms()) - uint32_t(start)) < ticks_ms) pc::wait_tick();
}

uint8_t wait_key(int32_t timeout_ms) {
    // Measured as time elapsed rather than against a deadline: after about 24.8 days the
    // clock wraps, a deadline past the wrap lies "before" every reading, and the attract
    // loop would call this again and again at one instant without the clock ever moving.
    const int32_t start = clock_ms();
    for (;;) {
        const int32_t now = clock_ms();
        if (pc::key_waiting()) return 255;
        if (int32_t(uint32_t(now) - uint32_t(start)) >= timeout_ms) return 0;
        pc::wait_tick();
    }
}

} // namespace kel
