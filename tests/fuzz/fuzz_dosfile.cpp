// Fuzz target for reading a data file the DOS way: the file holds any bytes, and a text
// read delivers exactly what a DOS text stream does (CR LF as LF, nothing from the first
// Ctrl-Z on), a binary read the bytes unchanged, never more than the buffer holds.
//
// Input: one byte choosing the buffer's capacity (times 16, plus 0..15 from the next byte),
// then the file's contents.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "machine/machine.h"

namespace {

std::vector<uint8_t> dos_text(const std::vector<uint8_t>& file, size_t capacity) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < file.size() && out.size() < capacity; ++i) {
        if (file[i] == 26) break;
        if (file[i] == 13 && i + 1 < file.size() && file[i + 1] == 10) ++i;
        out.push_back(file[i]);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t capacity = size_t(data[0]) * 16 + (data[1] & 15);
    std::vector<uint8_t> file(data + 2, data + size);

    pc::Machine& m = pc::machine();
    m.set_data_dir(fuzz::scratch_dir());
    fuzz::write_file(fuzz::scratch_dir() + "/plate.kel", file.data(), file.size());

    for (pc::FileMode mode : {pc::FileMode::Text, pc::FileMode::Binary}) {
        fuzz::Fenced buffer(capacity, 0xEE);
        const int n = pc::read_data_file("plate.kel", buffer.data(), int(capacity), mode);
        FUZZ_CHECK(buffer.fences_intact());
        std::vector<uint8_t> want =
            mode == pc::FileMode::Text
                ? dos_text(file, capacity)
                : std::vector<uint8_t>(file.begin(),
                                       file.begin() + std::min(capacity, file.size()));
        FUZZ_CHECK(n == int(want.size()));
        for (size_t i = 0; i < want.size(); ++i) FUZZ_CHECK(buffer.data()[i] == want[i]);
        for (size_t i = want.size(); i < capacity; ++i) FUZZ_CHECK(buffer.data()[i] == 0xEE);
    }
    return 0;
}
