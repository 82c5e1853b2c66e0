// A held key that repeats the way a PC keyboard's typematic does: the first repeat after a
// delay, then one every period, on the phase of the press. Times are SDL's millisecond
// timestamps (the keyboard's and controller's events carry them), compared by their
// difference, so they may wrap.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/desktop/keymap.h"

namespace desktop {

// The AT keyboard's power-on typematic: 500 ms before the first repeat, then 10.9 a second.
constexpr uint32_t kTypematicDelayUs = 500000;
constexpr uint32_t kTypematicPeriodUs = 91743;

class KeyRepeat {
  public:
    explicit KeyRepeat(uint32_t delay_us = kTypematicDelayUs,
                       uint32_t period_us = kTypematicPeriodUs)
        : delay_us_(delay_us), period_us_(period_us) {}

    // `key` went down at `at_ms` (it has entered once already); it repeats from then on.
    void hold(BiosKey key, uint32_t at_ms);
    bool holding() const { return holding_; }
    // Stops repeating `key`, if it is the one held.
    void release(BiosKey key);
    void release_all() { holding_ = false; }
    // The held key once if a repeat was due by `now_ms`. Repeats keep the phase of the
    // press; when more than one is due (the host was held up) only one is given, not a
    // burst, and the rest are passed over.
    std::optional<BiosKey> due(uint32_t now_ms);

  private:
    uint64_t due_us(uint64_t n) const { return delay_us_ + n * period_us_; }

    uint32_t delay_us_, period_us_;
    bool holding_ = false;
    BiosKey held_{};
    uint32_t held_at_ms_ = 0;
    uint64_t given_ = 0; // repeats given or passed over since the press
};

} // namespace desktop
