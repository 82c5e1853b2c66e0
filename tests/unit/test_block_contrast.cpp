// Our palette against the game's background animation: however long a game runs, the
// trails the two rectangles paint stay darker than every block, so the blocks stand out at
// every level. The trails take the wandering colour (each component 5 to 31 of 63) as the
// game animates it; the blocks are ours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "data/assets.h"
#include "display/palette.h"
#include "libc/rand.h"
#include "machine/machine.h"
#include "support/test_machine.h"

namespace {

// CIE lightness L* (0 black .. 100 white) of a DAC colour as the screen shows it (sRGB).
double lightness(const uint8_t rgb6[3]) {
    double lin[3];
    for (int c = 0; c < 3; ++c) {
        const double v = pc::dac_to_8bit(rgb6[c]) / 255.0;
        lin[c] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
    const double y = 0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2];
    const double f = y > 216.0 / 24389 ? std::cbrt(y) : (24389.0 / 27 * y + 16) / 116;
    return 116 * f - 16;
}

// How much lighter than the lightest trail a block's face is, at the least: a step the eye
// sees at once (5 is about the difference of two neighbouring greys of the DAC's 64).
constexpr double kMarginL = 5;

TEST(BlockContrast, TrailsStayDarkerThanEveryBlockAsTheGameAnimates) {
    test::fresh_machine();
    kel::read_palette_file();
    kel::read_block_images();
    kel::load_palette();
    // A block's face is the colour most of its pixels have; its glints come from the bands
    // that the animation rotates.
    int face[6] = {};
    std::vector<int> glints[6];
    for (int k = 0; k < 6; ++k) {
        std::map<int, int> count;
        for (int p = 0; p < 400; ++p) ++count[kel::block_images[k][p]];
        count.erase(0);
        face[k] = std::max_element(count.begin(), count.end(), [](auto& a, auto& b) {
                      return a.second < b.second;
                  })->first;
        for (const auto& [index, n] : count)
            if (index >= 224 && index <= 249) glints[k].push_back(index);
    }
    const auto* dac = pc::machine().dac();
    // Long games from several seeds: the wandering colour reaches every corner of its range.
    double lightest_trail = 0, darkest_block = 100;
    for (uint32_t seed : {1u, 7u, 4660u}) {
        kel::srand(seed);
        for (int tick = 0; tick <= 40000; ++tick) {
            if (tick > 0) kel::animate_palette();
            double trail = 0;
            for (int i = 161; i <= 223; ++i) trail = std::max(trail, lightness(dac[i]));
            for (int k = 0; k < 6; ++k) {
                double block = lightness(dac[face[k]]);
                for (int g : glints[k]) block = std::min(block, lightness(dac[g]));
                darkest_block = std::min(darkest_block, block);
                ASSERT_GE(block, trail + kMarginL) << "block " << k << " against the trails, seed "
                                                   << seed << ", animation tick " << tick;
            }
            lightest_trail = std::max(lightest_trail, trail);
        }
    }
    std::printf("note: trails at most L* %.1f, block faces and glints at least L* %.1f\n",
                lightest_trail, darkest_block);
}

} // namespace
