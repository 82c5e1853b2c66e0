// The typematic repeat of a held key.
#include "platform/desktop/key_repeat.h"

namespace desktop {

void KeyRepeat::hold(BiosKey key, uint32_t at_ms) {
    held_ = key;
    holding_ = true;
    held_at_ms_ = at_ms;
    given_ = 0;
}

void KeyRepeat::release(BiosKey key) {
    if (holding_ && key == held_) holding_ = false;
}

std::optional<BiosKey> KeyRepeat::due(uint32_t now_ms) {
    if (!holding_) return std::nullopt;
    // A time before the press (an event stamped a little earlier) has nothing due.
    const int32_t since_ms = int32_t(now_ms - held_at_ms_);
    if (since_ms < 0) return std::nullopt;
    const uint64_t since_us = uint64_t(since_ms) * 1000;
    if (since_us < due_us(given_)) return std::nullopt;
    // The repeats due by now are counted as given; one of them is.
    given_ = (since_us - delay_us_) / period_us_ + 1;
    return held_;
}

} // namespace desktop
