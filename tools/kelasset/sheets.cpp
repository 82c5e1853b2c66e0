// PNG sheets of the data files for editing, in the game's palette.
#include "kelasset.h"

#include <cstdio>

namespace kelasset {

namespace {

// Draws the game's pictures and palette as PNG sheets and reads an edited sheet back into its text
// source. draw_sheet and cut_sheet share the arithmetic of SheetLayout, so a picture is cut from
// exactly where it was drawn. import_sheet tells the sheets apart by pixel size alone, so the
// three sizes must stay different. Export starts from the binary data files, while import needs
// the existing text, whose headers, titles and legends it keeps.
constexpr uint8_t kGutter = 8; // dark grey between the cells of a sheet

// Where picture n sits on its sheet.
struct SheetLayout {
    const PictureKind* kind;
    int columns, gap;
    const char* file;
    // Each column brings the gap on its left, and the last term adds the one at the right edge.
    int width() const { return columns * (kind->width + gap) + gap; }
    // Rounds up so that a part-filled row counts: 36 glyphs in 12 columns give 47 / 12 = 3 rows.
    int rows() const { return int((kind->labels.size() + columns - 1) / columns); }
    int height() const { return rows() * (kind->height + gap) + gap; }
    // Glyph 13 falls in column 1 of row 1, as 13 % 12 and 13 / 12 are both 1.
    int x(size_t n) const { return gap + int(n % columns) * (kind->width + gap); }
    int y(size_t n) const { return gap + int(n / columns) * (kind->height + gap); }
};

const SheetLayout& block_sheet() {
    static const SheetLayout layout{&block_kind(), 6, 2, "blocks.png"};
    return layout;
}

const SheetLayout& glyph_sheet() {
    static const SheetLayout layout{&glyph_kind(), 12, 1, "glyphs.png"};
    return layout;
}

constexpr int kSwatch = 8; // palette.png: 16 x 16 swatches of 8 x 8 pixels
constexpr int kPaletteSheetSide = 16 * kSwatch;

DacImage draw_sheet(const SheetLayout& layout, const std::vector<Bytes>& pictures,
                    const std::array<Rgb, kPaletteEntries>& dac) {
    DacImage sheet{layout.width(), layout.height(), {}, dac};
    // Fills the whole sheet first; whatever the cells don't cover stays as gutter.
    sheet.pixels.assign(size_t(sheet.width) * sheet.height, kGutter);
    const PictureKind& k = *layout.kind;
    for (size_t n = 0; n < pictures.size(); ++n)
        for (int y = 0; y < k.height; ++y)
            for (int x = 0; x < k.width; ++x)
                sheet.pixels[size_t(layout.y(n) + y) * sheet.width + layout.x(n) + x] =
                    pictures[n][size_t(y) * k.width + x];
    return sheet;
}

// Reads only the cells, in label order, so anything painted in the gutter is dropped.
std::vector<Bytes> cut_sheet(const SheetLayout& layout, const IndexedImage& sheet) {
    const PictureKind& k = *layout.kind;
    std::vector<Bytes> out;
    for (size_t n = 0; n < k.labels.size(); ++n) {
        Bytes p;
        for (int y = 0; y < k.height; ++y)
            for (int x = 0; x < k.width; ++x)
                p.push_back(sheet.pixels[size_t(layout.y(n) + y) * sheet.width + layout.x(n) + x]);
        out.push_back(std::move(p));
    }
    return out;
}

} // namespace

void export_sheets(const fs::path& data, const fs::path& out) {
    // All three files are decoded before anything is written, so a bad one leaves no partial
    // export.
    const std::vector<Bytes> blocks =
        decode_pictures(read_file(data / "plate.kel"), block_kind(), "plate.kel");
    const std::vector<Bytes> glyphs =
        decode_pictures(read_file(data / "alpha.kel"), glyph_kind(), "alpha.kel");
    const std::array<Rgb, kPaletteEntries> palette =
        decode_palette(read_file(data / "plate.plt"), "plate.plt");
    std::error_code ec;
    fs::create_directories(out, ec);
    if (ec) throw Error("cannot create " + out.string() + ": " + ec.message());
    write_png(out / block_sheet().file, draw_sheet(block_sheet(), blocks, palette));
    write_png(out / glyph_sheet().file, draw_sheet(glyph_sheet(), glyphs, palette));
    DacImage swatches{kPaletteSheetSide, kPaletteSheetSide, {}, palette};
    for (int y = 0; y < kPaletteSheetSide; ++y)
        for (int x = 0; x < kPaletteSheetSide; ++x)
            swatches.pixels.push_back(uint8_t((y / kSwatch) * 16 + x / kSwatch));
    write_png(out / "palette.png", swatches);
}

std::string import_sheet(const fs::path& sheet_path, const fs::path& assets) {
    IndexedImage sheet = read_png(sheet_path);
    const std::string name = sheet_path.filename().string();
    // Only the PNG's palette matters here, not its pixels: changing a palette entry changes the
    // game colour, while repainting a swatch does nothing.
    if (sheet.width == kPaletteSheetSide && sheet.height == kPaletteSheetSide) {
        if (sheet.palette8.size() != kPaletteEntries)
            throw Error(name + " has " + std::to_string(sheet.palette8.size()) +
                        " palette entries; a palette sheet has 256");
        fs::path path = assets / "palette.txt";
        // Parsed first so that the header and the role comments outlive the new colours.
        Palette pal = parse_palette(read_text(path), "palette.txt");
        for (int i = 0; i < kPaletteEntries; ++i) {
            const Rgb& c = sheet.palette8[size_t(i)];
            pal.entry[size_t(i)] = {to_6bit(c.r), to_6bit(c.g), to_6bit(c.b)};
        }
        write_text(path, format_palette(pal));
        return "palette.txt";
    }
    // For picture sheets it is the other way round: the indices count and the PNG's palette is
    // ignored.
    for (const SheetLayout* layout : {&block_sheet(), &glyph_sheet()}) {
        if (sheet.width != layout->width() || sheet.height != layout->height()) continue;
        const PictureKind& kind = *layout->kind;
        // Comparing addresses works because block_kind returns the same static object on each
        // call.
        const char* source = &kind == &block_kind() ? "blocks.txt" : "font.txt";
        fs::path path = assets / source;
        PictureSet set = parse_pictures(read_text(path), kind, source);
        std::vector<Bytes> pictures = cut_sheet(*layout, sheet);
        replace_pixels(set, pictures, kind);
        // Encoding and checking come before the write, so an Error from either leaves the source
        // file as it was.
        check_text_stream(encode_pictures(set, kind), kind);
        write_text(path, format_pictures(set, kind));
        return source;
    }
    // Reached only when no known sheet size matched.
    char sizes[160];
    std::snprintf(sizes, sizeof sizes,
                  "%dx%d; a block sheet is %dx%d, a glyph sheet %dx%d, a palette sheet %dx%d",
                  sheet.width, sheet.height, block_sheet().width(), block_sheet().height(),
                  glyph_sheet().width(), glyph_sheet().height(), kPaletteSheetSide,
                  kPaletteSheetSide);
    throw Error(name + " is " + sizes);
}

} // namespace kelasset
