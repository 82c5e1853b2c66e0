// The real-time hosts' pacing against a fake clock: ticks run on time, catch up after a short
// delay, start afresh after a stall or a suspension, and the sound stream skips what a
// stalled device missed; whatever the clock's starting point, across its wrap too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/machine.h"
#include "platform/host/tick_schedule.h"

namespace {

using host::TickSchedule;

// With the PIT's own rate as the clock's units every tick lasts exactly 65536 of them.
constexpr uint32_t kPitUnits = pc::kPitInputHz;
constexpr uint64_t T = pc::kPitTicksPerBiosTick;

enum class Op { Start, Next, Rebase };

struct Ask {
    Op op;
    uint64_t tick, now;
    // Next: what the schedule says. Rebase: `shift` is what it returns.
    bool run = false;
    uint64_t wait = 0;
    bool rebased = false;
    int64_t shift = 0;
};

struct Scenario {
    const char* name;
    std::vector<Ask> asks;
};

const Scenario kScenarios[] = {
    {"on time: wait for each tick, run it when due",
     {{Op::Start, 0, 0},
      {Op::Next, 1, 0, false, T},
      {Op::Next, 1, T - 1, false, 1},
      {Op::Next, 1, T, true},
      {Op::Next, 2, T + 10, false, T - 10},
      {Op::Next, 2, 2 * T + 5, true},
      {Op::Next, 3, 2 * T + 5, false, T - 5}}},
    {"a short delay is caught up, tick after tick, without waiting",
     {{Op::Start, 0, 0},
      {Op::Next, 1, 3 * T, true},
      {Op::Next, 2, 3 * T, true},
      {Op::Next, 3, 3 * T, true},
      {Op::Next, 4, 3 * T, false, T}}},
    {"three ticks behind is still caught up",
     {{Op::Start, 0, 0}, {Op::Next, 1, 4 * T, true}, {Op::Next, 4, 4 * T, true}}},
    {"after a stall the schedule starts afresh instead of racing",
     {{Op::Start, 0, 0},
      {Op::Next, 1, 4 * T + 1, true, 0, true, 3 * T + 1},
      {Op::Next, 2, 4 * T + 1, false, T},
      {Op::Next, 2, 5 * T + 1, true},
      {Op::Next, 3, 100 * T, true, 0, true, 100 * T - (6 * T + 1)},
      {Op::Next, 4, 100 * T, false, T}}},
    {"suspended and resumed: the stopped machine goes on from the moment it resumes",
     {{Op::Start, 0, 7},
      {Op::Next, 10, 10 * T + 7, true},
      {Op::Rebase, 11, 500 * T, false, 0, false, 500 * T - (11 * T + 7)},
      {Op::Next, 11, 500 * T, true},
      {Op::Next, 12, 500 * T, false, T}}},
    {"a suspension shorter than a tick moves the schedule earlier",
     {{Op::Start, 0, 0},
      {Op::Rebase, 1, T / 2, false, 0, false, -int64_t(T / 2)},
      {Op::Next, 2, T / 2, false, T}}},
    {"a clock that runs backwards a little waits the longer",
     {{Op::Start, 0, 1000}, {Op::Next, 1, 990, false, T + 10}}},
};

void play(const Scenario& s, uint64_t offset) {
    SCOPED_TRACE(std::string(s.name) + ", clock from " + std::to_string(offset));
    TickSchedule schedule(kPitUnits);
    EXPECT_FALSE(schedule.started());
    uint64_t rebases = 0;
    for (size_t i = 0; i < s.asks.size(); ++i) {
        const Ask& a = s.asks[i];
        SCOPED_TRACE("ask " + std::to_string(i));
        switch (a.op) {
        case Op::Start:
            schedule.start(a.tick, a.now + offset);
            EXPECT_TRUE(schedule.started());
            EXPECT_EQ(schedule.due(a.tick), a.now + offset);
            break;
        case Op::Rebase:
            EXPECT_EQ(schedule.rebase(a.tick, a.now + offset), a.shift);
            EXPECT_EQ(schedule.due(a.tick), a.now + offset);
            EXPECT_EQ(schedule.due(a.tick - 1), a.now + offset - T) << "the tick before";
            ++rebases;
            break;
        case Op::Next: {
            TickSchedule::Step step = schedule.next(a.tick, a.now + offset);
            EXPECT_EQ(step.run, a.run);
            EXPECT_EQ(step.wait, a.wait);
            EXPECT_EQ(step.rebased, a.rebased);
            EXPECT_EQ(step.shift, a.shift);
            if (step.rebased) {
                ++rebases;
                EXPECT_EQ(schedule.due(a.tick), a.now + offset);
            }
            break;
        }
        }
        EXPECT_EQ(schedule.rebases(), rebases);
    }
}

TEST(TickSchedule, RunsWaitsCatchesUpAndStartsAfreshWhateverTheClocksStart) {
    // From zero, from far on, and from just before a 64-bit clock wraps round to zero, so
    // that every scenario crosses the wrap.
    for (uint64_t offset : {uint64_t(0), uint64_t(1) << 40, 0 - 2 * T - T / 2})
        for (const Scenario& s : kScenarios) play(s, offset);
}

TEST(TickSchedule, TicksAreDueAtTheirOwnSampleWithoutDrift) {
    // Ticks of 2636 or 2637 samples at 48 kHz: the schedule's sum is the exact start sample,
    // however long the run and wherever it was re-based.
    TickSchedule schedule(48000);
    schedule.start(0, 100);
    for (uint64_t t : {1ull, 2ull, 3ull, 1000ull, 1193180ull, 10000000ull})
        EXPECT_EQ(schedule.due(t), 100 + pc::tick_start_sample(t, 48000)) << t;
    TickSchedule::Step s = schedule.next(1000, 100 + pc::tick_start_sample(1000, 48000) + 10000);
    ASSERT_TRUE(s.rebased);
    const uint64_t base = 100 + pc::tick_start_sample(1000, 48000) + 10000;
    for (uint64_t t : {1001ull, 5000ull, 10000000ull})
        EXPECT_EQ(schedule.due(t),
                  base + pc::tick_start_sample(t, 48000) - pc::tick_start_sample(1000, 48000))
            << t;
}

TEST(TickSchedule, AFasterScheduleShortensTicksAndItsStallLimit) {
    // The browser's tests run four times faster, in microseconds.
    TickSchedule schedule(1000000, 4);
    schedule.start(0, 0);
    const uint64_t tick_us = pc::tick_start_us(1); // 54925
    EXPECT_EQ(schedule.next(1, 0).wait, tick_us / 4);
    EXPECT_EQ(schedule.due(4), pc::tick_start_us(4) / 4);
    // Three quick ticks behind is caught up, a little more is not.
    EXPECT_FALSE(schedule.next(1, pc::tick_start_us(4) / 4).rebased);
    TickSchedule::Step s = schedule.next(1, pc::tick_start_us(4) / 4 + 2);
    EXPECT_TRUE(s.run && s.rebased);
}

// --- the sound stream's clock -----------------------------------------------------------

TEST(StreamClock, MovesOnBetweenCallbacksNeverBackwardsAndSkipsAStall) {
    constexpr uint32_t kRate = 48000; // 48 samples a millisecond
    constexpr uint64_t kStallUs = 40000;
    enum class Call { Read, Callback };
    struct Step {
        Call call;
        uint64_t now_us;
        int64_t rendered; // Callback: the stream's own position
        int64_t want;     // Read: the position; Callback: where to render from
    };
    const std::vector<Step> steps = {
        {Call::Read, 0, 0, 0},
        {Call::Read, 2000, 0, 96},
        {Call::Read, 1000, 0, 96}, // a clock read out of order does not go back
        // The device's first call, 5 ms in, has rendered nothing yet: it starts from 0,
        // and the clock, now behind its last reading, holds until it catches up.
        {Call::Callback, 5000, 0, 0},
        {Call::Read, 5000, 0, 96},
        {Call::Read, 8000, 0, 144},
        // Calls every 5 ms for 240 samples: the stream's position is the clock.
        {Call::Callback, 10000, 240, 240},
        {Call::Read, 12500, 0, 360},
        {Call::Callback, 15000, 480, 480},
        // 40 ms late is late but no stall: nothing is skipped.
        {Call::Callback, 15000 + 45000, 720, 720},
        // A device silent for 100 ms has stalled: the stream goes on where the clock is.
        {Call::Callback, 60000 + 100000, 960, 720 + 4800},
        {Call::Read, 160000, 0, 720 + 4800},
        {Call::Read, 165000, 0, 720 + 4800 + 240},
    };
    // From zero and across the wrap of a 64-bit microsecond clock.
    for (uint64_t origin : {uint64_t(0), 0 - uint64_t(50000)}) {
        host::StreamClock clock(kRate, kStallUs);
        clock.start(origin);
        for (size_t i = 0; i < steps.size(); ++i) {
            const Step& s = steps[i];
            int64_t got = s.call == Call::Read ? clock.read(origin + s.now_us)
                                               : clock.callback(origin + s.now_us, s.rendered);
            EXPECT_EQ(got, s.want) << "step " << i << ", clock from " << origin;
        }
    }
}

// SDL's dummy and disk drivers call on time but play a little slower than the wall clock:
// they fall behind by a little at every call, and far behind in the end, but never stall.
TEST(StreamClock, ADeviceThatPlaysSlowIsNeverSkipped) {
    host::StreamClock clock(48000, 40000);
    clock.start(0);
    int64_t rendered = 0;
    for (int call = 1; call <= 2000; ++call) { // 5 ms of sound every 5.6 ms: 89% of real time
        ASSERT_EQ(clock.callback(uint64_t(call) * 5600, rendered), rendered) << "call " << call;
        rendered += 240;
    }
    EXPECT_GT(int64_t(2000) * 5600 * 48 / 1000 - rendered, 48 * 1000) << "more than 1 s behind";
}

TEST(StreamClock, CountsHoursAtTheSampleWithoutOverflow) {
    host::StreamClock clock(48000, 40000);
    clock.start(0);
    const uint64_t day_us = 86400ull * 1000000;
    EXPECT_EQ(clock.read(day_us), int64_t(86400) * 48000);
    EXPECT_EQ(clock.read(1000 * day_us + 1), int64_t(86400) * 48000 * 1000);
}

} // namespace
