// The random generator: the C standard's sample generator, so that every compiler deals
// the same blocks from the same seed.
#pragma once

#include <cstdint>

namespace kel {

constexpr int kRandMax = 32767;
void srand(uint32_t seed);
int rand(); // 0..32767
uint32_t rand_state();
void set_rand_state(uint32_t next);

} // namespace kel
