// Scratch data folders and page inspection shared by the data-file, table and title tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/assets.h"
#include "display/page.h"
#include "support/test_machine.h"

namespace scores_test {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

inline Bytes read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const fs::path& p, const Bytes& b) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A folder of its own for one test, holding a copy of the built data files; the game may
// write into it freely. Removed when the test ends.
class ScratchData {
  public:
    explicit ScratchData(const std::string& name) {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::path(testing::TempDir()) /
               ("kel-" + name + "-" + (info ? std::string(info->name()) : "x"));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        for (const char* f : {"plate.kel", "plate.plt", "alpha.kel", "hiscores.kel"})
            fs::copy_file(fs::path(test::built_data_dir()) / f, dir_ / f);
    }
    ~ScratchData() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    ScratchData(const ScratchData&) = delete;
    ScratchData& operator=(const ScratchData&) = delete;

    const fs::path& dir() const { return dir_; }
    fs::path operator/(const char* name) const { return dir_ / name; }

  private:
    fs::path dir_;
};

// What one 10x10 cell of a page shows: the character whose glyph mask its ink matches
// (a hyphen for the 8-pixel dash), and the one ink colour. ' ' for a cell without ink,
// '?' for ink that matches nothing or is not of one colour.
struct CellText {
    char ch = ' ';
    int ink = 0;
    bool operator==(const CellText&) const = default;
};

inline CellText cell_text(const uint8_t* page, int x, int y, uint8_t background = 0) {
    int ink = -1;
    bool mixed = false;
    bool mask[100] = {};
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c) {
            const uint8_t v = page[kel::kPageWidth * (y + r) + x + c];
            if (v == background) continue;
            mask[10 * r + c] = true;
            if (ink < 0) ink = v;
            if (v != ink) mixed = true;
        }
    if (ink < 0) return {};
    if (mixed) return {'?', ink};
    bool dash = true;
    for (int k = 0; k < 100; ++k) dash &= mask[k] == (k / 10 == 5 && k % 10 >= 1 && k % 10 <= 8);
    if (dash) return {'-', ink};
    for (int g = 0; g < kel::kGlyphCount; ++g) {
        bool same = true;
        for (int k = 0; k < 100 && same; ++k) same = mask[k] == (kel::glyphs[g][k] != 0);
        if (same) return {char(g < 26 ? 'A' + g : '0' + g - 26), ink};
    }
    return {'?', ink};
}

// The characters of `n` cells from (x, y), and their inks.
inline std::string cells_text(const uint8_t* page, int x, int y, int n, uint8_t background = 0) {
    std::string s;
    for (int k = 0; k < n; ++k) s += cell_text(page, x + 10 * k, y, background).ch;
    return s;
}
inline std::vector<int> cells_ink(const uint8_t* page, int x, int y, int n,
                                  uint8_t background = 0) {
    std::vector<int> v;
    for (int k = 0; k < n; ++k) v.push_back(cell_text(page, x + 10 * k, y, background).ink);
    return v;
}

} // namespace scores_test
