// Indexed-colour PNG in, and out through the game's own snapshot writer. libpng reports
// errors by longjmp, so every libpng call sits in a small function that sets its own jump
// point and holds no object with a destructor; the buffers live in the callers.
#include "kelasset.h"

#include <csetjmp>
#include <cstdio>
#include <png.h>

#include "platform/host/png_writer.h"

namespace kelasset {

namespace {

// Reads indexed PNG files into palette indices and writes DAC pictures out. read_png runs the
// whole sequence: signature, header, colour type, rows, then a range check on the pixels. A
// Session carries the file, the libpng handles and the error text through those steps. The pixel
// buffer can be sized only once read_header has the dimensions, which is why header and rows are
// read by separate functions.
constexpr int kMaxSide = 4096;

struct Session {
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[256] = "";
};

// libpng requires that an error handler does not return. The text is saved in the Session first,
// cut to fit, because the jump to the latest setjmp point carries only a number.
void on_error(png_structp png, png_const_charp msg) {
    auto* s = static_cast<Session*>(png_get_error_ptr(png));
    std::snprintf(s->message, sizeof s->message, "%s", msg ? msg : "libpng error");
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

struct Header {
    png_uint_32 width = 0, height = 0;
    int depth = 0, color_type = 0;
    // Points into memory owned by libpng, so it is good only until the read struct is destroyed.
    png_colorp plte = nullptr;
    int plte_count = 0;
};

bool read_header(Session& s, Header& h) {
    // An error in any call below comes back here with a nonzero value. read_rows needs a jump
    // point of its own, since this one dies when the function returns.
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_init_io(s.png, s.file);
    // Makes libpng refuse larger pictures while it reads the header, before read_png allocates any
    // pixels.
    png_set_user_limits(s.png, kMaxSide, kMaxSide);
    png_read_info(s.png, s.info);
    png_get_IHDR(s.png, s.info, &h.width, &h.height, &h.depth, &h.color_type, nullptr, nullptr,
                 nullptr);
    if (h.color_type == PNG_COLOR_TYPE_PALETTE) {
        png_get_PLTE(s.png, s.info, &h.plte, &h.plte_count);
        // Spreads pixels of 1, 2 or 4 bits to a byte each. A row 10 pixels wide at 4 bits is 5
        // bytes in the file but must fill 10 here, as row_pointers steps by width.
        if (h.depth < 8) png_set_packing(s.png);
        png_set_interlace_handling(s.png);
        // Must follow the packing and interlace settings, as it puts them into force for the rows.
        png_read_update_info(s.png, s.info);
    }
    return true;
}

bool read_rows(Session& s, png_bytepp rows) {
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_read_image(s.png, rows);
    png_read_end(s.png, nullptr);
    return true;
}

// The pointers lead into pixels, so that buffer must not be resized while they are in use.
std::vector<png_bytep> row_pointers(Bytes& pixels, int width, int height) {
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) rows[size_t(y)] = pixels.data() + size_t(y) * size_t(width);
    return rows;
}

} // namespace

uint8_t to_6bit(uint8_t component) {
    // Adding 127 before the division rounds to the nearest step: 128 gives 8191 / 255 = 32, and
    // 255 gives 63. The sum is done in int, so it can't overflow a byte.
    return uint8_t((component * 63 + 127) / 255);
}

void write_png(const fs::path& path, const DacImage& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != size_t(image.width) * size_t(image.height))
        throw Error("internal: malformed image for " + path.string());
    uint8_t dac[kPaletteEntries][3];
    for (size_t i = 0; i < image.dac.size(); ++i) {
        const Rgb& c = image.dac[i];
        if (c.r > 63 || c.g > 63 || c.b > 63) throw Error("internal: a DAC value above 63");
        dac[i][0] = c.r;
        dac[i][1] = c.g;
        dac[i][2] = c.b;
    }
    std::string why;
    if (!host::write_indexed_png(path.string(), image.pixels.data(), image.width, image.height, dac,
                                 why))
        throw Error("cannot write " + path.string() + ": " + why);
}

IndexedImage read_png(const fs::path& path) {
    const std::string name = path.filename().string();
    Session s;
    s.file = std::fopen(path.string().c_str(), "rb");
    if (!s.file) throw Error("cannot open " + path.string());
    unsigned char sig[8] = {};
    if (std::fread(sig, 1, 8, s.file) != 8 || png_sig_cmp(sig, 0, 8) != 0) {
        std::fclose(s.file);
        throw Error(name + " is not a PNG file");
    }
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, on_error, on_warning);
    s.info = s.png ? png_create_info_struct(s.png) : nullptr;
    // Each way out after this point must call close once, before it throws.
    auto close = [&] {
        png_destroy_read_struct(&s.png, &s.info, nullptr);
        std::fclose(s.file);
    };
    Header h;
    // The signature check has already consumed these 8 bytes, so libpng must be told not to look
    // for them.
    if (s.info) png_set_sig_bytes(s.png, 8);
    if (!s.info || !read_header(s, h)) {
        std::string why = s.message;
        close();
        throw Error(name + " is not a readable PNG: " + why);
    }
    if (h.color_type != PNG_COLOR_TYPE_PALETTE) {
        close();
        throw Error(name + " is not an indexed-colour PNG; save it with a palette (indexed "
                           "mode) so that every pixel keeps its palette index");
    }
    IndexedImage image;
    image.width = int(h.width);
    image.height = int(h.height);
    for (int i = 0; i < h.plte_count; ++i)
        image.palette8.push_back({h.plte[i].red, h.plte[i].green, h.plte[i].blue});
    image.pixels.assign(size_t(h.width) * h.height, 0);
    std::vector<png_bytep> rows = row_pointers(image.pixels, image.width, image.height);
    bool ok = read_rows(s, rows.data());
    std::string why = s.message;
    close();
    if (!ok) throw Error(name + " is damaged: " + why);
    // A file may hold indices its palette doesn't define. With 16 entries, 15 passes and 16 is
    // refused.
    for (uint8_t p : image.pixels)
        if (p >= image.palette8.size())
            throw Error(name + " has a pixel of index " + std::to_string(p) +
                        " beyond its palette of " + std::to_string(image.palette8.size()));
    return image;
}

} // namespace kelasset
