// Fuzz target for one asset reader, chosen at build time (KEL_FUZZ_READER: 1 block images,
// 2 palette, 3 glyphs): any bytes at all fill exactly the bytes the record has room for,
// leave the rest as it was, and touch no other record.
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "data/assets.h"
#include "fuzz_support.h"

namespace {

// What each reader is expected to do with `size` delivered bytes: record byte k takes file
// byte k + skip, for k below the record's size.
struct Reader {
    size_t record_bytes;
    size_t skip; // lead bytes
    void (*load)(const uint8_t*, int);
};

Reader reader() {
#if KEL_FUZZ_READER == 1
    return {sizeof kel::block_images, kel::kLeadBytes, kel::load_block_images};
#elif KEL_FUZZ_READER == 2
    // The palette record is the file image: little-endian words, as this machine stores them.
    static_assert(std::endian::native == std::endian::little);
    return {sizeof kel::palette, 0, kel::load_palette_table};
#else
    return {sizeof kel::glyphs, kel::kLeadBytes, kel::load_glyphs};
#endif
}

// Every asset record, to check that a reader writes only its own.
std::vector<uint8_t> snapshot_all() {
    std::vector<uint8_t> all;
    auto add = [&](const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        all.insert(all.end(), b, b + n);
    };
    add(kel::block_images, sizeof kel::block_images);
    add(&kel::palette, sizeof kel::palette);
    add(kel::glyphs, sizeof kel::glyphs);
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader r = reader();
    // Records start with a fill that no file byte is likely to match everywhere, so that a
    // byte the reader should have left alone shows when it is changed.
    std::memset(kel::block_images, 0x5A, sizeof kel::block_images);
    std::memset(&kel::palette, 0x3C, sizeof kel::palette);
    std::memset(kel::glyphs, 0x69, sizeof kel::glyphs);
    std::vector<uint8_t> before = snapshot_all();

    // The bytes as a file delivered them, in an allocation of exactly that size.
    std::vector<uint8_t> bytes(data, data + size);
    const int n = size > 1 << 20 ? 1 << 20 : int(size);
    r.load(bytes.data(), n);

    std::vector<uint8_t> after = snapshot_all();
    // Offsets of this reader's record inside the snapshot.
    size_t base = 0;
#if KEL_FUZZ_READER == 2
    base = sizeof kel::block_images;
#elif KEL_FUZZ_READER == 3
    base = sizeof kel::block_images + sizeof kel::palette;
#endif
    for (size_t i = 0; i < after.size(); ++i) {
        if (i < base || i >= base + r.record_bytes) {
            FUZZ_CHECK(after[i] == before[i]);
            continue;
        }
        const size_t k = i - base;
        const size_t from = k + r.skip;
        if (from < size_t(n))
            FUZZ_CHECK(after[i] == bytes[from]);
        else
            FUZZ_CHECK(after[i] == before[i]);
    }
    return 0;
}
