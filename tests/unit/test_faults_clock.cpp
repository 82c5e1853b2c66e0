// Faults of a long run: the millisecond clock is 32 bits wide and wraps after about 24.8
// days. A game left in its attract loop that long must go on alternating the title and the
// table with the same pace, not spin at one instant of virtual time for ever.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/pc/machine.h"
#include "sound/sound.h"

namespace {

struct TooLong {};

// Just a clock: no events, no keys; a wait of more than `limit` ticks is a fault.
class ClockHost : public pc::Host {
  public:
    uint64_t limit = ~uint64_t(0);
    void begin_tick(pc::Machine&) override {}
    void end_tick(pc::Machine& m) override {
        if (m.tick() >= limit) throw TooLong{};
    }
    void console_write(pc::Machine&, const char*) override {}
    [[noreturn]] void exit_process(pc::Machine&, int) override { throw TooLong{}; }
};

// Lets the clock run until it reads at least `ms`.
void run_clock_to(pc::Machine& m, int64_t ms) {
    while (int64_t(m.clock_ms()) >= 0 && int64_t(m.clock_ms()) < ms) m.wait_tick();
}

class ClockWrap : public ::testing::TestWithParam<int32_t> {};

// The attract loop's wait of 5000 ms, started this many ms before the clock wraps.
TEST_P(ClockWrap, WaitForAKeyLastsItsTimeAcrossTheWrap) {
    ClockHost host;
    pc::Machine& m = pc::machine();
    m.attach(&host);
    m.reset();
    m.start();
    run_clock_to(m, int64_t(INT32_MAX) - GetParam());
    const uint64_t start = m.tick();
    host.limit = start + 200; // 5000 ms is 92 ticks; far more is a fault too
    ASSERT_EQ(kel::wait_key(5000), 0);
    const uint64_t ticks = m.tick() - start;
    // 5000 ms of clock steps of 50 or 60 ms: 91 or 92 ticks.
    EXPECT_GE(ticks, 90u);
    EXPECT_LE(ticks, 93u);
    m.attach(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Faults, ClockWrap, ::testing::Values(4990, 60));

} // namespace
