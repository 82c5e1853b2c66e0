// Fuzz target for reading a data file the DOS way (the file held in memory, read by the same
// stream code as a file on disk): the file holds any bytes, and a text read delivers exactly
// what a DOS text stream does (CR LF as LF, nothing from the first Ctrl-Z on), a binary read
// the bytes unchanged, never more than the buffer holds.
//
// Input: one byte choosing the buffer's capacity (times 16, plus 0..15 from the next byte),
// then the file's contents.
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "machine/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t capacity = size_t(data[0]) * 16 + (data[1] & 15);
    const std::vector<uint8_t> file(data + 2, data + size);
    fuzz::memory_files().put("plate.kel", file.data(), file.size());

    for (pc::FileMode mode : {pc::FileMode::Text, pc::FileMode::Binary}) {
        fuzz::Fenced buffer(capacity, 0xEE);
        const int n = pc::read_data_file("plate.kel", buffer.data(), int(capacity), mode);
        FUZZ_CHECK(buffer.fences_intact());
        const std::vector<uint8_t> want =
            fuzz::dos_read(file, capacity, mode == pc::FileMode::Text);
        FUZZ_CHECK(n == int(want.size()));
        FUZZ_CHECK(std::equal(want.begin(), want.end(), buffer.data()));
        for (size_t i = want.size(); i < capacity; ++i) FUZZ_CHECK(buffer.data()[i] == 0xEE);
    }
    return 0;
}
