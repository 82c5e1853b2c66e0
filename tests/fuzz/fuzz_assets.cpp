// Fuzz target for one asset reader, chosen at build time (KEL_FUZZ_READER: 1 block images,
// 2 palette, 3 glyphs), run the game's whole way from its data file (held in memory): any
// bytes at all fill exactly the bytes of the record that the file delivers as DOS reads it,
// leave the rest as it was, and touch no other record.
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "data/assets.h"
#include "fuzz_support.h"

namespace {

// What each reader is expected to do: record byte k takes delivered byte k + skip.
struct Reader {
    const char* file;
    bool text;
    size_t record_bytes;
    size_t file_bytes; // what the reader asks for
    size_t skip;       // lead bytes
    void (*read)();
    size_t offset; // of its record in the snapshot of all three
};

Reader reader() {
#if KEL_FUZZ_READER == 1
    return {"plate.kel",
            true,
            sizeof kel::block_images,
            kel::kBlockFileBytes,
            kel::kLeadBytes,
            kel::read_block_images,
            0};
#elif KEL_FUZZ_READER == 2
    // The palette record is the file image: little-endian words, as this machine stores them.
    static_assert(std::endian::native == std::endian::little);
    return {"plate.plt",
            false,
            sizeof kel::palette,
            kel::kPaletteFileBytes,
            0,
            kel::read_palette_file,
            sizeof kel::block_images};
#else
    return {"alpha.kel",
            true,
            sizeof kel::glyphs,
            kel::kGlyphFileBytes,
            kel::kLeadBytes,
            kel::read_glyphs,
            sizeof kel::block_images + sizeof kel::palette};
#endif
}

constexpr size_t kAllBytes = sizeof kel::block_images + sizeof kel::palette + sizeof kel::glyphs;

// Every asset record, to check that a reader writes only its own.
void snapshot_all(uint8_t* all) {
    std::memcpy(all, kel::block_images, sizeof kel::block_images);
    std::memcpy(all + sizeof kel::block_images, &kel::palette, sizeof kel::palette);
    std::memcpy(all + sizeof kel::block_images + sizeof kel::palette, kel::glyphs,
                sizeof kel::glyphs);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Reader r = reader();
    // Records start with a fill that no file byte is likely to match everywhere, so that a
    // byte the reader should have left alone shows when it is changed.
    std::memset(kel::block_images, 0x5A, sizeof kel::block_images);
    std::memset(&kel::palette, 0x3C, sizeof kel::palette);
    std::memset(kel::glyphs, 0x69, sizeof kel::glyphs);
    static uint8_t expected[kAllBytes], after[kAllBytes];
    snapshot_all(expected);

    const std::vector<uint8_t> file(data, data + size);
    fuzz::memory_files().put(r.file, file.data(), file.size());
    r.read();

    const std::vector<uint8_t> delivered = fuzz::dos_read(file, r.file_bytes, r.text);
    if (delivered.size() > r.skip)
        std::memcpy(expected + r.offset, delivered.data() + r.skip,
                    std::min(delivered.size() - r.skip, r.record_bytes));
    snapshot_all(after);
    FUZZ_CHECK(std::memcmp(after, expected, kAllBytes) == 0);
    return 0;
}
