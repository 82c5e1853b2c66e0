// Faults of a long run: the millisecond clock is 32 bits wide and wraps after about 24.8
// days. Every wait must last its time across the wrap: the attract loop must not spin at
// one instant for ever, a tone must not hold the game for another 24.8 days, and a falling
// block must not stop in mid-air.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "game/game.h"
#include "game/state.h"
#include "machine/machine.h"
#include "sound/clock.h"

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

// Puts the machine at the first tick whose clock reads at least INT32_MAX - ms_before. The
// 39 million ticks up to a few seconds before the wrap are run once and kept.
void clock_near_wrap(ClockHost& host, int32_t ms_before) {
    static std::optional<pc::Machine> near;
    pc::Machine& m = pc::machine();
    if (!near) {
        m.attach(&host);
        m.reset();
        m.start();
        run_clock_to(m, int64_t(INT32_MAX) - 6000);
        near = m;
    }
    m = *near;
    m.attach(&host);
    run_clock_to(m, int64_t(INT32_MAX) - ms_before);
}

class ClockWrap : public ::testing::TestWithParam<int32_t> {
  protected:
    void TearDown() override { pc::machine().attach(nullptr); }
    ClockHost host;
};

// The attract loop's wait of 5000 ms.
TEST_P(ClockWrap, WaitForAKeyLastsItsTimeAcrossTheWrap) {
    clock_near_wrap(host, 4990 * GetParam() / 100);
    pc::Machine& m = pc::machine();
    const uint64_t start = m.tick();
    host.limit = start + 200; // far more than 5000 ms is a fault too
    ASSERT_EQ(kel::wait_key(5000), 0);
    // 5000 ms in clock steps of 50 or 60 ms: 91 or 92 ticks.
    EXPECT_GE(m.tick() - start, 90u);
    EXPECT_LE(m.tick() - start, 93u);
}

// A delay of 100 ms, as between two steps of the falling title blocks.
TEST_P(ClockWrap, DelayLastsItsTimeAcrossTheWrap) {
    clock_near_wrap(host, 100 * GetParam() / 100);
    pc::Machine& m = pc::machine();
    const uint64_t start = m.tick();
    host.limit = start + 10;
    kel::delay(100);
    EXPECT_GE(m.tick() - start, 1u);
    EXPECT_LE(m.tick() - start, 3u);
}

// One fall interval of level 1 (775 ms): the block falls one row.
TEST_P(ClockWrap, FallIntervalEndsAcrossTheWrap) {
    clock_near_wrap(host, 775 * GetParam() / 100);
    kel::reset_all_state();
    kel::game.column = 2;
    kel::game.row = 3;
    kel::game.cell(2, 3) = 1;
    pc::Machine& m = pc::machine();
    const uint64_t start = m.tick();
    host.limit = start + 30; // 775 ms is 15 ticks
    EXPECT_EQ(kel::run_turn(kel::fall_interval(1)), 0);
    EXPECT_EQ(kel::game.row, 4);
    EXPECT_GE(m.tick() - start, 13u);
}

// Per cent of the wait that lies before the wrap.
INSTANTIATE_TEST_SUITE_P(Faults, ClockWrap, ::testing::Values(99, 50, 5));

} // namespace
