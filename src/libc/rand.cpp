// The C standard's sample rand/srand, 32-bit state.
#include "libc/rand.h"

namespace kel {

namespace {
uint32_t g_next = 1;
} // namespace

void srand(uint32_t seed) {
    g_next = seed;
}

int rand() {
    g_next = g_next * 1103515245u + 12345u;
    return int((g_next / 65536u) % 32768u);
}

uint32_t rand_state() {
    return g_next;
}
void set_rand_state(uint32_t next) {
    g_next = next;
}

} // namespace kel
