// Virtual time against wall time: how many ticks of the game the headless machine runs in
// a second, in the attract loop and through a whole game. `kel_bench --one-game` plays the
// whole game once and nothing else, for counting its instructions under callgrind.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "game/game.h"
#include "game/state.h"
#include "machine/machine.h"

namespace {

struct RunEnded {};

// A host that enters a key at given ticks and ends the run at a tick limit or when the
// game waits for a key that will never come.
class BenchHost : public pc::Host {
  public:
    uint64_t limit = 0;
    uint64_t start_key_tick = 0; // 0: no key at all
    void begin_tick(pc::Machine& m) override {
        if (start_key_tick && m.tick() == start_key_tick) m.push_key(' ', 0x39);
    }
    void end_tick(pc::Machine& m) override {
        if (m.tick() >= limit) throw RunEnded{};
    }
    void key_starved(pc::Machine&) override { throw RunEnded{}; }
    void console_write(pc::Machine&, const char*) override {}
    [[noreturn]] void exit_process(pc::Machine&, int) override { throw RunEnded{}; }
};

uint64_t run_once(BenchHost& host) {
    pc::Machine& m = pc::machine();
    m.attach(&host);
    m.reset();
    m.set_data_dir(std::string(KEL_BINARY_DIR) + "/data-dist");
    m.set_time_of_day_s(4660);
    kel::reset_all_state();
    m.start();
    try {
        kel::game_main();
    } catch (const RunEnded&) {
    }
    return m.tick();
}

void BM_AttractLoop(benchmark::State& state) {
    BenchHost host;
    host.limit = uint64_t(state.range(0));
    uint64_t ticks = 0;
    for (auto _ : state) ticks += run_once(host);
    state.counters["ticks_per_s"] = benchmark::Counter(double(ticks), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AttractLoop)->Arg(100000)->Unit(benchmark::kMillisecond);

// A whole game: started from the title, left alone until the well is full.
BenchHost whole_game_host() {
    BenchHost host;
    host.limit = 1000000;
    host.start_key_tick = 700;
    return host;
}

void BM_WholeGame(benchmark::State& state) {
    BenchHost host = whole_game_host();
    uint64_t ticks = 0;
    for (auto _ : state) ticks += run_once(host);
    state.counters["ticks_per_s"] = benchmark::Counter(double(ticks), benchmark::Counter::kIsRate);
    state.counters["ticks"] = double(ticks) / double(state.iterations());
}
BENCHMARK(BM_WholeGame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && !std::strcmp(argv[1], "--one-game")) {
        BenchHost host = whole_game_host();
        std::printf("%llu ticks\n", static_cast<unsigned long long>(run_once(host)));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
