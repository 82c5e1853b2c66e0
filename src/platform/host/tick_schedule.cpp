// The tick schedule and the sound stream's clock.
#include "platform/host/tick_schedule.h"

#include <algorithm>

#include "machine/machine.h"

namespace host {

namespace {

constexpr uint64_t kUsPerS = 1000000;

} // namespace

TickSchedule::TickSchedule(uint32_t units_per_s, uint32_t speed)
    : units_per_s_(units_per_s), speed_(std::max<uint32_t>(speed, 1)) {}

uint64_t TickSchedule::span(uint64_t from, uint64_t to) const {
    if (to >= from)
        return (pc::tick_start_sample(to, units_per_s_) -
                pc::tick_start_sample(from, units_per_s_)) /
               speed_;
    return 0 - span(to, from); // backwards, modulo 2^64 like the readings
}

void TickSchedule::start(uint64_t tick, uint64_t now) {
    started_ = true;
    base_tick_ = tick;
    base_ = now;
}

int64_t TickSchedule::rebase(uint64_t tick, uint64_t now) {
    int64_t shift = int64_t(now - due(tick));
    start(tick, now);
    ++rebases_;
    return shift;
}

uint64_t TickSchedule::due(uint64_t tick) const {
    return base_ + span(base_tick_, tick);
}

TickSchedule::Step TickSchedule::next(uint64_t tick, uint64_t now) {
    Step step;
    int64_t early = int64_t(due(tick) - now);
    if (early > 0) {
        step.wait = uint64_t(early);
        return step;
    }
    step.run = true;
    // Ticks missed by more than a few are not caught up: the game goes on from now.
    if (uint64_t(-early) > span(0, kRebaseAfterTicks)) {
        step.rebased = true;
        step.shift = rebase(tick, now);
    }
    return step;
}

StreamClock::StreamClock(uint32_t rate_hz, uint64_t stall_us)
    : rate_hz_(rate_hz), stall_us_(stall_us) {}

int64_t StreamClock::since(uint64_t from_us, uint64_t to_us) const {
    int64_t us = int64_t(to_us - from_us);
    if (us <= 0) return 0;
    // In whole seconds and the rest, so that no span of the clock overflows.
    return us / int64_t(kUsPerS) * rate_hz_ + us % int64_t(kUsPerS) * rate_hz_ / int64_t(kUsPerS);
}

void StreamClock::start(uint64_t now_us) {
    callback_pos_ = 0;
    callback_us_ = now_us;
}

int64_t StreamClock::callback(uint64_t now_us, int64_t rendered) {
    int64_t expected = callback_pos_ + since(callback_us_, now_us);
    int64_t from = rendered;
    // Only a device that was silent for a while has stalled. One that calls on time but
    // plays a little slower than the wall clock (SDL's dummy and disk drivers) falls behind
    // by a little each time; nothing of its stream is skipped for that.
    const bool silent = int64_t(now_us - callback_us_) > int64_t(stall_us_);
    if (silent && expected - rendered > since(0, stall_us_)) from = expected;
    callback_pos_ = from;
    callback_us_ = now_us;
    return from;
}

int64_t StreamClock::read(uint64_t now_us) {
    floor_ = std::max(floor_, callback_pos_ + since(callback_us_, now_us));
    return floor_;
}

} // namespace host
