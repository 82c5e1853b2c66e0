// Speaker tones through PIT channel 2, busy waits on the clock, and the key polls.
#include "sound/sound.h"

#include "machine/pc.h"

namespace kel {

namespace {
constexpr uint8_t kPitChannel2SquareWave = 0xB6; // channel 2, low then high byte, mode 3
constexpr uint8_t kSpeakerGateAndData = 0x03;    // port 61h bits 0 and 1
} // namespace

int32_t clock_ms() {
    return pc::clock_ms();
}
uint8_t key_waiting() {
    return pc::key_waiting() ? 255 : 0;
}
uint8_t read_key() {
    return pc::read_key();
}

void delay(int32_t ticks_ms) {
    // Time elapsed, not a deadline, so that a wait across the clock's wrap (about 24.8
    // days in) ends on time instead of 24.8 days later.
    const int32_t start = clock_ms();
    while (int32_t(uint32_t(clock_ms()) - uint32_t(start)) < ticks_ms) pc::wait_tick();
}

void tone(int16_t freq_hz, double duration_ms) {
    uint8_t saved = 0;
    if (freq_hz != 0) {
        pc::outb(pc::kPortPitCommand, kPitChannel2SquareWave);
        const uint16_t divisor = uint16_t(int32_t(pc::kPitInputHz) / int32_t(freq_hz));
        pc::outb(pc::kPortPitChannel2, uint8_t(divisor & 0xFF));
        pc::outb(pc::kPortPitChannel2, uint8_t(divisor >> 8));
        saved = pc::inb(pc::kPortSpeakerControl);
        pc::outb(pc::kPortSpeakerControl, uint8_t(saved | kSpeakerGateAndData));
    }
    // Truncation towards zero, kept inside the 32-bit range.
    double clamped = duration_ms;
    if (!(clamped > -2147483648.0)) clamped = -2147483648.0; // also catches NaN
    if (clamped > 2147483647.0) clamped = 2147483647.0;
    delay(int32_t(clamped));
    if (freq_hz != 0) pc::outb(pc::kPortSpeakerControl, saved);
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
