// Shared pieces of the fuzz targets: buffers fenced with canary bytes, the data files in
// memory or in a private folder, what a DOS stream delivers, and the container format that
// packs a seed, the four data files and a stream of keys into one fuzz input.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "machine/machine.h"

namespace fuzz {

// A buffer of `size` bytes with canary bytes on both sides, so that a write just outside
// the span shows even where ASan cannot see it (inside one allocation).
class Fenced {
  public:
    static constexpr size_t kFence = 64;
    static constexpr uint8_t kCanary = 0xA5;
    explicit Fenced(size_t size, uint8_t fill = 0)
        : size_(size), storage_(size + 2 * kFence, kCanary) {
        std::memset(data(), fill, size);
    }
    uint8_t* data() { return storage_.data() + kFence; }
    size_t size() const { return size_; }
    bool fences_intact() const {
        for (size_t i = 0; i < kFence; ++i)
            if (storage_[i] != kCanary || storage_[kFence + size_ + i] != kCanary) return false;
        return true;
    }

  private:
    size_t size_;
    std::vector<uint8_t> storage_;
};

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}
#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) ::fuzz::fail(#cond);                                                          \
    } while (0)

// What DOS delivers of `file` into a buffer of `capacity` bytes: in binary mode the bytes as
// they are; in text mode CR LF as LF, up to the first Ctrl-Z. Written apart from the file
// services, as the specification they are checked against.
inline std::vector<uint8_t> dos_read(const std::vector<uint8_t>& file, size_t capacity, bool text) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < file.size() && out.size() < capacity; ++i) {
        if (text && file[i] == 26) break;
        if (text && file[i] == 13 && i + 1 < file.size() && file[i + 1] == 10) ++i;
        out.push_back(file[i]);
    }
    return out;
}

// The data files, held in memory for the whole run: the readers go their whole way (the
// file service, its text stream, the decoding) without touching the disk.
inline pc::MemoryFiles& memory_files() {
    static pc::MemoryFiles files;
    static const bool powered_on = [] {
        pc::Machine& m = pc::machine();
        m.reset();
        m.set_memory_files(&files);
        return true;
    }();
    (void)powered_on;
    return files;
}

// A folder of this process's own under the temporary directory, made once.
inline const std::string& scratch_dir() {
    static const std::string dir = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/kel-fuzz-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back(0);
        if (!mkdtemp(buf.data())) fail("cannot make a scratch folder");
        return std::string(buf.data());
    }();
    return dir;
}

inline void write_file(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) fail("cannot write a scratch file");
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

// The container of the whole-program target:
//   u16 seed, then five sections, each a u16 length and that many bytes:
//   plate.kel, plate.plt, alpha.kel, hiscores.kel, keys.
// A length of 0xFFFF leaves the file out altogether. Sections cut short by the end of the
// input keep what they have; missing sections are empty files (keys: none).
// Keys are byte pairs: ticks to wait after the previous key (0..255), then a key choice.
struct Container {
    uint16_t seed = 0;
    struct File {
        bool present = true;
        std::vector<uint8_t> bytes;
    } files[4];
    std::vector<uint8_t> keys;
};

constexpr uint16_t kAbsent = 0xFFFF;
inline const char* const kDataFiles[4] = {"plate.kel", "plate.plt", "alpha.kel", "hiscores.kel"};

inline Container parse_container(const uint8_t* data, size_t size) {
    Container c;
    size_t at = 0;
    auto u16 = [&](uint16_t& v) {
        if (at + 2 > size) return false;
        v = uint16_t(data[at] | (data[at + 1] << 8));
        at += 2;
        return true;
    };
    u16(c.seed);
    for (int s = 0; s < 5; ++s) {
        uint16_t len = 0;
        if (!u16(len)) break;
        if (len == kAbsent && s < 4) {
            c.files[s].present = false;
            continue;
        }
        size_t n = std::min<size_t>(len, size - at);
        std::vector<uint8_t>& out = s < 4 ? c.files[s].bytes : c.keys;
        out.assign(data + at, data + at + n);
        at += n;
    }
    return c;
}

inline std::vector<uint8_t> build_container(const Container& c) {
    std::vector<uint8_t> out;
    auto u16 = [&](size_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    u16(c.seed);
    for (const Container::File& f : c.files) {
        if (!f.present) {
            u16(kAbsent);
            continue;
        }
        u16(f.bytes.size());
        out.insert(out.end(), f.bytes.begin(), f.bytes.end());
    }
    u16(c.keys.size());
    out.insert(out.end(), c.keys.begin(), c.keys.end());
    return out;
}

} // namespace fuzz
