// The pacing of a real-time host as arithmetic on the time the host reads: when each tick is
// due, how long to wait for it, when to give up on ticks missed in a stall and start afresh,
// and where a sound stream goes on after its device stalled. Nothing here reads a clock or
// sleeps: the host says what time it is and the schedule says what to do.
//
// Times are readings of the host's own clock in its own units (`units_per_s` of them a
// second: samples of the sound stream, or microseconds). Only differences between readings
// count, taken modulo 2^64, so a clock may start anywhere and wrap around.
#pragma once

#include <cstdint>

namespace host {

// A real-time host that falls this many ticks behind starts a new schedule instead of racing
// through the ticks it missed.
constexpr uint64_t kRebaseAfterTicks = 3;

class TickSchedule {
  public:
    // `speed`: times real time (the browser's tests run faster).
    explicit TickSchedule(uint32_t units_per_s, uint32_t speed = 1);

    // Tick `tick` begins at `now`: the first tick of a run.
    void start(uint64_t tick, uint64_t now);
    bool started() const { return started_; }
    // Tick `tick` begins at `now` on a fresh schedule (after a stall, or when the machine
    // stood still while suspended). Returns how many units later than the old schedule
    // (earlier, if negative).
    int64_t rebase(uint64_t tick, uint64_t now);

    // The reading at which tick `tick` begins.
    uint64_t due(uint64_t tick) const;

    struct Step {
        bool run = false;     // the tick is due: run it now
        uint64_t wait = 0;    // otherwise wait this many units, then ask again
        bool rebased = false; // run at once on a fresh schedule: the host fell too far behind
        int64_t shift = 0;    // when rebased: how much later the ticks from here on begin
    };
    // Asked when a tick has ended, with the number of the next one, and after every wait.
    Step next(uint64_t tick, uint64_t now);

    uint64_t rebases() const { return rebases_; }

  private:
    // Units from the start of tick `from` to the start of tick `to`, at this speed.
    uint64_t span(uint64_t from, uint64_t to) const;

    uint32_t units_per_s_;
    uint32_t speed_;
    bool started_ = false;
    uint64_t base_tick_ = 0; // tick base_tick_ begins at reading base_
    uint64_t base_ = 0;
    uint64_t rebases_ = 0;
};

// The position of a sound stream, in samples, as a clock: the position at which the device's
// last callback started, moved on by the wall clock since then. The wall clock is in
// microseconds. A device that has not called for `stall_us`, and has fallen that far behind,
// has stalled; its stream goes on where the clock has got to, and the samples in between are
// never played. A device that only plays slower than the wall clock is never skipped.
class StreamClock {
  public:
    StreamClock(uint32_t rate_hz, uint64_t stall_us);

    // Position 0 is at `now_us` (the stream starts, or without a device the clock does).
    void start(uint64_t now_us);

    // Device thread, as a callback begins, with the position up to which the stream has been
    // rendered: the position to render from, later than `rendered` after a stall.
    int64_t callback(uint64_t now_us, int64_t rendered);

    // The stream's position at `now_us`; never less than an earlier reading.
    int64_t read(uint64_t now_us);

  private:
    int64_t since(uint64_t from_us, uint64_t to_us) const;

    uint32_t rate_hz_;
    uint64_t stall_us_;
    int64_t callback_pos_ = 0; // the position the last callback started at...
    uint64_t callback_us_ = 0; // ...and when it ran
    int64_t floor_ = 0;        // the highest reading so far
};

} // namespace host
