// Build tool: writes the game's icon as an indexed PNG for installation.
#include <cstdio>
#include <string>

#include "platform/desktop/icon.h"
#include "platform/host/png_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icon OUT.png\n");
        return 2;
    }
    static desktop::Icon icon;
    desktop::draw_icon(icon);
    std::string why;
    if (!host::write_indexed_png(argv[1], icon.pixels, desktop::kIconSize, desktop::kIconSize,
                                 icon.palette, why)) {
        std::fprintf(stderr, "make_icon: cannot write %s: %s\n", argv[1], why.c_str());
        return 1;
    }
    return 0;
}
