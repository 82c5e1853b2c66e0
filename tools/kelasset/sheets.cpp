// PNG sheets of the data files for editing, and previews of the game's screens.
#include "kelasset.h"

#include <algorithm>
#include <cstdio>

namespace kelasset {

namespace {

constexpr uint8_t kGutter = 8; // dark grey between the cells of a sheet

// Where picture n sits on its sheet.
struct SheetLayout {
    const PictureKind* kind;
    int columns, gap;
    const char* file;
    int width() const { return columns * (kind->width + gap) + gap; }
    int rows() const { return int((kind->labels.size() + columns - 1) / columns); }
    int height() const { return rows() * (kind->height + gap) + gap; }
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

std::vector<Rgb> to_png_palette(const std::array<Rgb, kPaletteEntries>& dac) {
    std::vector<Rgb> out;
    for (const Rgb& c : dac) out.push_back({to_8bit(c.r), to_8bit(c.g), to_8bit(c.b)});
    return out;
}

IndexedImage draw_sheet(const SheetLayout& layout, const std::vector<Bytes>& pictures,
                        const std::array<Rgb, kPaletteEntries>& dac) {
    IndexedImage sheet{layout.width(), layout.height(), {}, to_png_palette(dac)};
    sheet.pixels.assign(size_t(sheet.width) * sheet.height, kGutter);
    const PictureKind& k = *layout.kind;
    for (size_t n = 0; n < pictures.size(); ++n)
        for (int y = 0; y < k.height; ++y)
            for (int x = 0; x < k.width; ++x)
                sheet.pixels[size_t(layout.y(n) + y) * sheet.width + layout.x(n) + x] =
                    pictures[n][size_t(y) * k.width + x];
    return sheet;
}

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

struct GameData {
    std::vector<Bytes> blocks, glyphs;
    std::array<Rgb, kPaletteEntries> palette{};
    ScoreTable scores;
};

GameData load_data(const fs::path& data, bool with_scores) {
    GameData d;
    d.blocks = decode_pictures(read_file(data / "plate.kel"), block_kind(), "plate.kel");
    d.glyphs = decode_pictures(read_file(data / "alpha.kel"), glyph_kind(), "alpha.kel");
    d.palette = decode_palette(read_file(data / "plate.plt"), "plate.plt");
    if (with_scores) d.scores = decode_scores(read_file(data / "hiscores.kel"), "hiscores.kel");
    return d;
}

// ---- a small model of the game's screen, enough to judge the art ------------------------

struct Screen {
    Bytes page = Bytes(320 * 200, 0);
    std::array<Rgb, kPaletteEntries> dac{};
    const GameData* data = nullptr;

    void fill(int x1, int y1, int x2, int y2, uint8_t c) {
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) page[size_t(y) * 320 + x] = c;
    }
    // Sprite: zero bytes transparent; image: zero bytes painted.
    void blit(int x0, int y0, int w, int h, const Bytes& img, bool sprite) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t v = img[size_t(y) * w + x];
                if (v || !sprite) page[size_t(y0 + y) * 320 + x0 + x] = v;
            }
    }
    void text(uint8_t c, int x, int y, const std::string& s) {
        for (size_t k = 0; k < s.size(); ++k) {
            int cx = x + 10 * int(k);
            char ch = s[k];
            const Bytes* g = nullptr;
            if (ch >= '0' && ch <= '9')
                g = &data->glyphs[size_t(26 + ch - '0')];
            else if (ch >= 'A' && ch <= 'Z')
                g = &data->glyphs[size_t(ch - 'A')];
            else if (ch == '-')
                fill(cx + 1, y + 5, cx + 8, y + 5, c);
            else if (ch != ' ')
                return;
            if (!g) continue;
            for (int r = 0; r < 10; ++r)
                for (int col = 0; col < 10; ++col)
                    if ((*g)[size_t(r) * 10 + col]) page[size_t(y + r) * 320 + cx + col] = c;
        }
    }
    // A word in two colours, even and odd letters, as the table screen draws its words.
    void text2(uint8_t even, uint8_t odd, int x, int y, const std::string& s) {
        for (size_t k = 0; k < s.size(); ++k)
            text(k % 2 ? odd : even, x + 10 * int(k), y, s.substr(k, 1));
    }
    void digits(int x, int y, const std::string& s) {
        for (size_t k = 0; k < s.size(); ++k)
            blit(x + 10 * int(k), y, 10, 10, data->glyphs[size_t(26 + s[k] - '0')], true);
    }
};

// The palette animation after `ticks` steps: rotated bands, the pulsing pair, and the
// wandering colour laid into 161..223, with the two background rectangles painting their
// trails into the zero pixels of the page.
void animate(Screen& s, std::array<Rgb, kPaletteEntries>& table, int ticks) {
    int ramp_a = 63, dir = 0;
    int walk[3] = {0, 0, 0};
    int cycle = 161;
    unsigned seed = 12345;
    auto rnd = [&] {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) & 0x7FFF);
    };
    struct Rect {
        int x, y, d;
    } rects[2] = {{37, 120, 3}, {260, 30, 1}};
    for (int t = 0; t < ticks; ++t) {
        std::rotate(table.begin() + 224, table.begin() + 233, table.begin() + 234);
        std::rotate(table.begin() + 240, table.begin() + 249, table.begin() + 250);
        if (ramp_a == 63 && dir == 0) dir = 1;
        if (ramp_a == 0 && dir == 1) dir = 0;
        ramp_a += dir == 0 ? 1 : -1;
        for (int& c : walk) {
            c += rnd() % 2 == 0 ? rnd() % 4 + 1 : -(rnd() % 4 + 1);
            c = std::clamp(c, 5, 31);
        }
        for (int i = 224; i < 250; ++i) s.dac[i] = table[i];
        s.dac[250] = {uint8_t(ramp_a), uint8_t(ramp_a), 0};
        s.dac[251] = {uint8_t(63 - ramp_a), uint8_t(63 - ramp_a), 0};
        s.dac[cycle] = {uint8_t(walk[0]), uint8_t(walk[1]), uint8_t(walk[2])};
        for (Rect& r : rects) {
            for (int y = r.y; y <= r.y + 10; ++y)
                for (int x = r.x; x <= r.x + 10; ++x)
                    if (x >= 0 && x < 320 && y >= 0 && y < 200 && !s.page[size_t(y) * 320 + x])
                        s.page[size_t(y) * 320 + x] = uint8_t(cycle);
            int dx = r.d == 0 || r.d == 3 ? 2 : -2, dy = r.d < 2 ? 2 : -2;
            r.x += dx;
            r.y += dy;
            static const int turn[4][2] = {{1, 3}, {0, 2}, {3, 1}, {2, 0}};
            bool first = r.d == 0 || r.d == 3 ? r.x + 10 > 315 : r.x < 4;
            bool second = r.d < 2 ? r.y + 10 > 195 : r.y < 4;
            int d = r.d;
            if (first) r.d = turn[d][0];
            if (second) r.d = turn[d][1];
        }
        if (++cycle == 224) cycle = 161;
    }
}

void draw_play(Screen& s, int ticks) {
    const GameData& d = *s.data;
    s.dac[15] = {0, 0, 0};
    s.dac[151] = {50, 9, 9};
    s.fill(105, 0, 109, 199, 5);
    s.fill(210, 0, 214, 199, 5);
    s.fill(34, 9, 86, 20, 14);
    s.fill(244, 9, 296, 20, 14);
    s.fill(49, 24, 70, 35, 14);
    s.fill(234, 24, 306, 35, 14);
    s.fill(49, 49, 70, 70, 14);
    s.fill(224, 59, 316, 70, 14);
    s.fill(239, 99, 301, 110, 14);
    s.text(15, 225, 60, "ESC-PAUSE");
    s.text(15, 240, 100, "Q-QUIT");
    s.text(15, 35, 10, "LEVEL");
    s.text(15, 245, 10, "SCORE");
    s.digits(50, 25, "07");
    s.digits(235, 25, "0012850");
    // A settled heap with every colour, one block falling and one in the preview.
    static const char* well[10] = {".....", ".....", "..3..", ".....", ".....",
                                   "....2", "1...0", "40.35", "22514", "01253"};
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 5; ++c)
            if (well[r][c] != '.')
                s.blit(110 + 20 * c, 20 * r, 20, 20, d.blocks[size_t(well[r][c] - '0')], true);
    s.blit(50, 50, 20, 20, d.blocks[4], true);
    std::array<Rgb, kPaletteEntries> table = d.palette;
    animate(s, table, ticks);
}

void draw_table(Screen& s) {
    const ScoreTable& t = s.data->scores;
    s.dac[15] = {63, 63, 63};
    s.text2(15, 7, 115, 0, "HIGH SCORES");
    s.text2(13, 5, 20, 15, "NAME");
    s.text2(12, 4, 140, 15, "LEVEL");
    s.text2(10, 2, 210, 15, "SCORE");
    for (int i = 0; i < int(t.rows.size()); ++i) {
        int y = 35 + 10 * i;
        s.text2(13, 5, 20, y, t.rows[size_t(i)].name);
        std::string level = std::to_string(t.rows[size_t(i)].level);
        s.text(12, 140, y, level.substr(0, 1));
        s.text(4, 150, y, level.substr(1));
        char score[16];
        std::snprintf(score, sizeof score, "%07d", int(t.rows[size_t(i)].score % 10000000));
        s.text2(10, 2, 210, y, score);
    }
    s.text2(11, 3, 85, 160, "ENTER YOUR NAME");
}

void draw_title(Screen& s) {
    // The word KEL in 3 x 5 boxes of 20 x 20 cells, drawn with zero bytes painted.
    static const char* logo[5] = {"#.#.###.#..", "##..#...#..", "#...##..#..", "##..#...#..",
                                  "#.#.###.###"};
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 11; ++c)
            if (logo[r][c] == '#')
                s.blit(60 + 20 * c, 30 + 20 * r, 20, 20, s.data->blocks[1], false);
    s.dac[15] = {63, 63, 63};
    s.text(15, 150, 140, "NEO");
}

} // namespace

void export_sheets(const fs::path& data, const fs::path& out) {
    GameData d = load_data(data, false);
    std::error_code ec;
    fs::create_directories(out, ec);
    if (ec) throw Error("cannot create " + out.string() + ": " + ec.message());
    write_png(out / block_sheet().file, draw_sheet(block_sheet(), d.blocks, d.palette));
    write_png(out / glyph_sheet().file, draw_sheet(glyph_sheet(), d.glyphs, d.palette));
    IndexedImage swatches{kPaletteSheetSide, kPaletteSheetSide, {}, to_png_palette(d.palette)};
    for (int y = 0; y < kPaletteSheetSide; ++y)
        for (int x = 0; x < kPaletteSheetSide; ++x)
            swatches.pixels.push_back(uint8_t((y / kSwatch) * 16 + x / kSwatch));
    write_png(out / "palette.png", swatches);
}

std::string import_sheet(const fs::path& sheet_path, const fs::path& assets) {
    IndexedImage sheet = read_png(sheet_path);
    const std::string name = sheet_path.filename().string();
    if (sheet.width == kPaletteSheetSide && sheet.height == kPaletteSheetSide) {
        if (sheet.palette8.size() != kPaletteEntries)
            throw Error(name + " has " + std::to_string(sheet.palette8.size()) +
                        " palette entries; a palette sheet has 256");
        fs::path path = assets / "palette.txt";
        Palette pal = parse_palette(read_text(path), "palette.txt");
        for (int i = 0; i < kPaletteEntries; ++i) {
            const Rgb& c = sheet.palette8[size_t(i)];
            pal.entry[size_t(i)] = {to_6bit(c.r), to_6bit(c.g), to_6bit(c.b)};
        }
        write_text(path, format_palette(pal));
        return "palette.txt";
    }
    for (const SheetLayout* layout : {&block_sheet(), &glyph_sheet()}) {
        if (sheet.width != layout->width() || sheet.height != layout->height()) continue;
        const PictureKind& kind = *layout->kind;
        const char* source = &kind == &block_kind() ? "blocks.txt" : "font.txt";
        fs::path path = assets / source;
        PictureSet set = parse_pictures(read_text(path), kind, source);
        std::vector<Bytes> pictures = cut_sheet(*layout, sheet);
        replace_pixels(set, pictures, kind);
        check_text_stream(encode_pictures(set, kind), kind);
        write_text(path, format_pictures(set, kind));
        return source;
    }
    char sizes[160];
    std::snprintf(sizes, sizeof sizes,
                  "%dx%d; a block sheet is %dx%d, a glyph sheet %dx%d, a palette sheet %dx%d",
                  sheet.width, sheet.height, block_sheet().width(), block_sheet().height(),
                  glyph_sheet().width(), glyph_sheet().height(), kPaletteSheetSide,
                  kPaletteSheetSide);
    throw Error(name + " is " + sizes);
}

IndexedImage preview(const fs::path& data, const std::string& screen, int ticks, int scale) {
    if (scale < 1 || scale > 8) throw Error("the scale is 1 to 8");
    if (ticks < 0 || ticks > 100000) throw Error("ticks are 0 to 100000");
    GameData d = load_data(data, screen == "table");
    Screen s;
    s.data = &d;
    s.dac = d.palette;
    if (screen == "play")
        draw_play(s, ticks);
    else if (screen == "table")
        draw_table(s);
    else if (screen == "title")
        draw_title(s);
    else
        throw Error("unknown screen '" + screen + "'; choose play, table or title");
    IndexedImage out{320 * scale, 200 * scale, {}, to_png_palette(s.dac)};
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.pixels.push_back(s.page[size_t(y / scale) * 320 + x / scale]);
    return out;
}

} // namespace kelasset
