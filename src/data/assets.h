// The asset files: six 20x20 block images, the 256-entry palette, 36 10x10 glyphs.
#pragma once

#include <cstdint>

namespace kel {

constexpr int kBlockImageBytes = 20 * 20;
constexpr int kGlyphBytes = 10 * 10;
constexpr int kGlyphCount = 36; // A..Z, then 0..9
constexpr int kGlyphDigit0 = 26;
constexpr int kLeadBytes = 2;
constexpr int kPaletteFileBytes = 256 * 6;
constexpr int kBlockFileBytes = kLeadBytes + 6 * kBlockImageBytes;
constexpr int kGlyphFileBytes = kLeadBytes + kGlyphCount * kGlyphBytes;

using BlockImage = uint8_t[kBlockImageBytes];
using Glyph = uint8_t[kGlyphBytes];
struct PaletteTable {
    uint16_t entry[256][3]; // R, G, B, 0..63
};

extern BlockImage block_images[6];
extern Glyph glyphs[kGlyphCount];
extern PaletteTable palette;

// Fill the records from the bytes a file delivered; bytes not delivered keep their value.
void load_block_images(const uint8_t* bytes, int size);
void load_palette_table(const uint8_t* bytes, int size);
void load_glyphs(const uint8_t* bytes, int size);

void read_block_images();
void read_palette_file();
void read_glyphs();
// Prints the message (which starts with its BEL) and ends the program with status 1.
[[noreturn]] void fail_missing_file(const char* message);
void reset_assets();

} // namespace kel
