// The desktop host's clocks.
#include "platform/desktop/wall_clock.h"

#include <SDL.h>

#include <ctime>

namespace desktop {

// Wall time is the distance from a counter reading kept by the first call, whichever thread makes
// it; CPU time is read afresh from the system's process clock.
uint64_t wall_us() {
    static const uint64_t counts_per_s = SDL_GetPerformanceFrequency();
    static const uint64_t origin = SDL_GetPerformanceCounter();
    return counts_to_us(SDL_GetPerformanceCounter() - origin, counts_per_s);
}

double process_cpu_s() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

} // namespace desktop
