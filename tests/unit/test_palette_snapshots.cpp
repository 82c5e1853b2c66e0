// The palette animation as the headless host shows it: every snapshot's palette holds all
// the DAC writes of one animation tick together (ramps, bands and wandering colour of the
// same tick), one tick further each clock step while a block falls.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "support/test_machine.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The 6-bit DAC components behind the PLTE chunk of an indexed PNG (empty if none).
std::vector<std::array<int, 3>> png_palette(const fs::path& p) {
    const std::string b = slurp(p);
    std::vector<std::array<int, 3>> out;
    for (size_t i = 8; i + 8 <= b.size();) {
        const uint32_t n = uint32_t(uint8_t(b[i])) << 24 | uint32_t(uint8_t(b[i + 1])) << 16 |
                           uint32_t(uint8_t(b[i + 2])) << 8 | uint32_t(uint8_t(b[i + 3]));
        if (b.compare(i + 4, 4, "PLTE") == 0 && i + 8 + n <= b.size()) {
            for (uint32_t k = 0; k + 2 < n; k += 3)
                out.push_back({uint8_t(b[i + 8 + k]) >> 2, uint8_t(b[i + 9 + k]) >> 2,
                               uint8_t(b[i + 10 + k]) >> 2});
            return out;
        }
        i += 12 + n;
    }
    return out;
}

TEST(PaletteSnapshots, EachShowsAllTheWritesOfOneAnimationTick) {
    const fs::path dir = fs::path(testing::TempDir()) / "kel-palette-snapshots";
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* f : {"plate.kel", "plate.plt", "alpha.kel", "hiscores.kel"})
        fs::copy_file(fs::path(test::built_data_dir()) / f, dir / f);
    // The first block of the whole-game demo enters at tick 609, after the level's jingle,
    // and its turn animates at the end of that tick and of every tick after it (the ramp
    // tells the count unambiguously up to 63).
    const int first = 609, last = 665;
    std::string cmd = "cd '" + dir.string() + "' && '" + KEL_EXE +
                      "' --headless --ticks 670 --data-dir . --play '" + KEL_SOURCE_DIR +
                      "/tests/demos/full-game.demo'";
    for (int t = first; t <= last; ++t)
        cmd += " --snapshot " + std::to_string(t) + ":s" + std::to_string(t) + ".png";
    ASSERT_EQ(std::system((cmd + " >out.txt 2>&1").c_str()), 0);

    const std::string plt = slurp(dir / "plate.plt");
    ASSERT_EQ(plt.size(), 1536u);
    auto file_entry = [&plt](int i) {
        std::array<int, 3> rgb;
        for (int c = 0; c < 3; ++c)
            rgb[c] = uint8_t(plt[6 * i + 2 * c]) | uint8_t(plt[6 * i + 2 * c + 1]) << 8;
        return rgb;
    };

    int previous = -1, steps_seen = 0;
    for (int t = first; t <= last; ++t) {
        SCOPED_TRACE(t);
        const auto pal = png_palette(dir / ("s" + std::to_string(t) + ".png"));
        ASSERT_EQ(pal.size(), 256u);
        // The ramp tells how many ticks have run (below 64 in this window).
        const int n = 63 - pal[250][0];
        ASSERT_EQ(pal[250], (std::array<int, 3>{63 - n, 63 - n, 0}));
        ASSERT_EQ(pal[251], (std::array<int, 3>{n, n, 0}));
        for (int k = 0; k < 10; ++k) {
            const int from = ((k - n) % 10 + 10) % 10;
            ASSERT_EQ(pal[224 + k], file_entry(224 + from)) << "band A, tick " << n;
            ASSERT_EQ(pal[240 + k], file_entry(240 + from)) << "band B, tick " << n;
        }
        if (n > 0) {
            for (int v : pal[160 + n]) {
                ASSERT_GE(v, 5);
                ASSERT_LE(v, 31);
            }
        }
        for (int i = 161 + n; i <= 223; ++i) ASSERT_EQ(pal[i], file_entry(i)) << "not yet " << i;
        if (previous >= 0) {
            ASSERT_GE(n, previous);
            ASSERT_LE(n, previous + 1) << "at most one animation tick per clock step";
            steps_seen += n - previous;
        }
        previous = n;
    }
    EXPECT_EQ(steps_seen, last - first);
    EXPECT_EQ(previous, 1 + last - first);
}

} // namespace
