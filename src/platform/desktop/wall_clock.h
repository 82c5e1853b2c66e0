// The desktop host's clocks: wall time from SDL's performance counter, and the process's CPU
// time for the benchmark's figures.
#pragma once

#include <cstdint>

namespace desktop {

constexpr uint64_t kUsPerS = 1000000;

// `counts` of a counter that runs at `counts_per_s`, in microseconds: in whole seconds and the
// rest, so that a nanosecond counter does not overflow after five hours.
constexpr uint64_t counts_to_us(uint64_t counts, uint64_t counts_per_s) {
    return counts / counts_per_s * kUsPerS + counts % counts_per_s * kUsPerS / counts_per_s;
}

// Microseconds since the first call.
uint64_t wall_us();
// Seconds of CPU time the process has used.
double process_cpu_s();

} // namespace desktop
