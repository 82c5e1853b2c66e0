// Build tool: writes the game's icon as an indexed PNG, for installation and for the web
// page, or as a Windows icon file (kel.exe's) when the name ends in .ico. A size larger
// than the icon scales it by the largest whole factor that fits and centres it on its own
// background, so that its pixels stay sharp.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "platform/desktop/icon.h"
#include "platform/host/png_writer.h"

namespace {

constexpr int kLargestSize = 1024;

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// One 32-bit image in the icon file's own bitmap form, which every Windows reads: the
// header, the rows bottom-up in blue, green, red, alpha, then the (empty) mask.
bool write_ico(const char* path, const desktop::Icon& icon, std::string& why) {
    constexpr int n = desktop::kIconSize;
    constexpr uint32_t kMaskRowBytes = (n + 31) / 32 * 4;
    constexpr uint32_t kImageBytes = 40 + n * n * 4 + kMaskRowBytes * n;
    std::vector<uint8_t> out;
    put16(out, 0); // icon directory: reserved, type 1 (icon), one image
    put16(out, 1);
    put16(out, 1);
    out.push_back(uint8_t(n)); // its entry: size, no palette, one plane, 32 bits
    out.push_back(uint8_t(n));
    out.push_back(0);
    out.push_back(0);
    put16(out, 1);
    put16(out, 32);
    put32(out, kImageBytes);
    put32(out, 6 + 16);
    put32(out, 40); // bitmap header; the height counts the image and its mask
    put32(out, n);
    put32(out, 2 * n);
    put16(out, 1);
    put16(out, 32);
    for (int i = 0; i < 6; ++i) put32(out, 0);
    for (int y = n - 1; y >= 0; --y) {
        for (int x = 0; x < n; ++x) {
            const uint8_t* c = icon.palette[icon.pixels[y * n + x]];
            out.push_back(pc::dac_to_8bit(c[2]));
            out.push_back(pc::dac_to_8bit(c[1]));
            out.push_back(pc::dac_to_8bit(c[0]));
            out.push_back(0xFF);
        }
    }
    out.resize(out.size() + kMaskRowBytes * n, 0);
    std::FILE* f = std::fopen(path, "wb");
    bool ok = f && std::fwrite(out.data(), 1, out.size(), f) == out.size();
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) why = std::strerror(errno);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make_icon OUT.png [SIZE] | OUT.ico\n");
        return 2;
    }
    int size = argc == 3 ? std::atoi(argv[2]) : desktop::kIconSize;
    if (size < desktop::kIconSize || size > kLargestSize) {
        std::fprintf(stderr, "make_icon: SIZE is %d to %d\n", desktop::kIconSize, kLargestSize);
        return 2;
    }
    static desktop::Icon icon;
    desktop::draw_icon(icon);
    std::string why;
    const std::string out = argv[1];
    if (out.size() > 4 && out.compare(out.size() - 4, 4, ".ico") == 0) {
        if (write_ico(argv[1], icon, why)) return 0;
        std::fprintf(stderr, "make_icon: cannot write %s: %s\n", argv[1], why.c_str());
        return 1;
    }
    const int scale = size / desktop::kIconSize;
    const int margin = (size - scale * desktop::kIconSize) / 2;
    std::vector<uint8_t> pixels(size_t(size) * size, 0); // 0 is the icon's background
    for (int y = 0; y < scale * desktop::kIconSize; ++y)
        for (int x = 0; x < scale * desktop::kIconSize; ++x)
            pixels[size_t(y + margin) * size + size_t(x + margin)] =
                icon.pixels[(y / scale) * desktop::kIconSize + x / scale];
    if (!host::write_indexed_png(argv[1], pixels.data(), size, size, icon.palette, why)) {
        std::fprintf(stderr, "make_icon: cannot write %s: %s\n", argv[1], why.c_str());
        return 1;
    }
    return 0;
}
