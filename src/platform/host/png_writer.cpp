// Indexed PNG output through libpng, made in memory so that a file is written only whole.
#include "platform/host/png_writer.h"

#include <png.h>

#include "machine/machine.h"
#include "machine/os_files.h"

namespace host {

namespace {

// Turns a picture of palette indexes into PNG bytes in memory, then hands the finished bytes to
// the file writer. libpng calls append() for each piece it produces, with the caller's vector as
// its io pointer, and no_flush() because memory needs no flushing.
void append(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

void no_flush(png_structp) {}

} // namespace

bool encode_indexed_png(const uint8_t* pixels, int width, int height, const uint8_t (*dac)[3],
                        std::vector<uint8_t>& out) {
    out.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this setjmp, which then returns nonzero and
    // enters the branch, so both structs are freed on failure too. `out` may then hold the start
    // of a PNG; the result tells.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, append, no_flush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colors[256];
    for (int i = 0; i < 256; ++i) {
        // The DAC's 6-bit levels must be widened, since PNG palette entries have 8 bits.
        colors[i].red = pc::dac_to_8bit(dac[i][0]);
        colors[i].green = pc::dac_to_8bit(dac[i][1]);
        colors[i].blue = pc::dac_to_8bit(dac[i][2]);
    }
    png_set_PLTE(png, info, colors, 256);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(pixels + size_t(y) * size_t(width)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool write_indexed_png(const std::string& path, const uint8_t* pixels, int width, int height,
                       const uint8_t (*dac)[3], std::string& why) {
    std::vector<uint8_t> png;
    // The path is not touched until encoding has succeeded.
    if (!encode_indexed_png(pixels, width, height, dac, png)) {
        why = "the picture could not be encoded";
        return false;
    }
    return os::write_file(path, png.data(), png.size(), why);
}

} // namespace host
