// Build tool: writes the game's icon as an indexed PNG, for installation and for the web
// page. A size larger than the icon scales it by the largest whole factor that fits and
// centres it on its own background, so that its pixels stay sharp.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/desktop/icon.h"
#include "platform/host/png_writer.h"

namespace {

constexpr int kLargestSize = 1024;

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make_icon OUT.png [SIZE]\n");
        return 2;
    }
    int size = argc == 3 ? std::atoi(argv[2]) : desktop::kIconSize;
    if (size < desktop::kIconSize || size > kLargestSize) {
        std::fprintf(stderr, "make_icon: SIZE is %d to %d\n", desktop::kIconSize, kLargestSize);
        return 2;
    }
    static desktop::Icon icon;
    desktop::draw_icon(icon);
    const int scale = size / desktop::kIconSize;
    const int margin = (size - scale * desktop::kIconSize) / 2;
    std::vector<uint8_t> pixels(size_t(size) * size, 0); // 0 is the icon's background
    for (int y = 0; y < scale * desktop::kIconSize; ++y)
        for (int x = 0; x < scale * desktop::kIconSize; ++x)
            pixels[size_t(y + margin) * size + size_t(x + margin)] =
                icon.pixels[(y / scale) * desktop::kIconSize + x / scale];
    std::string why;
    if (!host::write_indexed_png(argv[1], pixels.data(), size, size, icon.palette, why)) {
        std::fprintf(stderr, "make_icon: cannot write %s: %s\n", argv[1], why.c_str());
        return 1;
    }
    return 0;
}
