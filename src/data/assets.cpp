// The asset readers: block images, palette and glyphs, read at start-up. A short file is
// not an error: whatever it does not supply keeps its previous value.
#include "data/assets.h"

#include <algorithm>
#include <cstring>

#include "machine/pc.h"

namespace kel {

BlockImage block_images[6];
Glyph glyphs[kGlyphCount];
PaletteTable palette;

namespace {

// Copies the delivered bytes that follow the lead bytes over `records`.
void load_after_lead(uint8_t* records, int record_bytes, const uint8_t* bytes, int size) {
    int n = std::min(std::max(size - kLeadBytes, 0), record_bytes);
    if (n > 0) std::memcpy(records, bytes + kLeadBytes, size_t(n));
}

} // namespace

void load_block_images(const uint8_t* bytes, int size) {
    load_after_lead(&block_images[0][0], int(sizeof block_images), bytes, size);
}

void load_glyphs(const uint8_t* bytes, int size) {
    load_after_lead(&glyphs[0][0], int(sizeof glyphs), bytes, size);
}

void load_palette_table(const uint8_t* bytes, int size) {
    int n = std::clamp(size, 0, kPaletteFileBytes);
    // The record is the file image: little-endian 16-bit R, G, B per entry.
    for (int k = 0; k < n; ++k) {
        uint16_t& v = (&palette.entry[0][0])[k / 2];
        if (k % 2 == 0)
            v = uint16_t((v & 0xFF00) | bytes[k]);
        else
            v = uint16_t((v & 0x00FF) | (bytes[k] << 8));
    }
}

void fail_missing_file(const char* message) {
    pc::console_write(message);
    pc::exit_process(1);
}

void read_block_images() {
    static uint8_t bytes[kBlockFileBytes];
    int n = pc::read_data_file("plate.kel", bytes, kBlockFileBytes, pc::FileMode::Text);
    if (n < 0) fail_missing_file("\aFile PLATE.KEL not found!");
    load_block_images(bytes, n);
}

void read_palette_file() {
    static uint8_t bytes[kPaletteFileBytes];
    int n = pc::read_data_file("plate.plt", bytes, kPaletteFileBytes, pc::FileMode::Binary);
    if (n < 0) fail_missing_file("\aFile PLATE.PLT not found!");
    load_palette_table(bytes, n);
}

void read_glyphs() {
    static uint8_t bytes[kGlyphFileBytes];
    int n = pc::read_data_file("alpha.kel", bytes, kGlyphFileBytes, pc::FileMode::Text);
    if (n < 0) fail_missing_file("\aFile ALPHA.KEL not found!");
    load_glyphs(bytes, n);
}

void reset_assets() {
    std::memset(block_images, 0, sizeof block_images);
    std::memset(glyphs, 0, sizeof glyphs);
    std::memset(&palette, 0, sizeof palette);
}

} // namespace kel
