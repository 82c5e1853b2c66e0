// Speaker tones: the PIT's channel 2 programmed for a square wave, the speaker gated on for
// the tone's length and put back as it was.
#include "sound/tone.h"

#include "machine/pc.h"
#include "sound/clock.h"

namespace kel {

namespace {
constexpr uint8_t kPitChannel2SquareWave = 0xB6; // channel 2, low then high byte, mode 3
constexpr uint8_t kSpeakerGateAndData = 0x03;    // port 61h bits 0 and 1
} // namespace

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

} // namespace kel
