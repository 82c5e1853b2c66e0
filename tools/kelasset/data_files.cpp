// The four data files the game reads: plate.kel, plate.plt, alpha.kel and hiscores.kel,
// read by the game's own readers and the table written by its own writer.
#include "kelasset.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace kelasset {

namespace {

void put16(Bytes& out, uint16_t v) {
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t(v >> 8));
}

size_t picture_bytes(const PictureKind& kind) {
    return size_t(kind.width) * kind.height;
}

// Names byte `at` of a .kel file: the lead bytes, or a picture and its pixel.
std::string where(size_t at, const PictureKind& kind) {
    if (at < 2) return "lead byte " + std::to_string(at);
    size_t n = (at - 2) / picture_bytes(kind);
    size_t p = (at - 2) % picture_bytes(kind);
    return std::string(kind.what) + " " + kind.labels[n] + " pixel (" +
           std::to_string(p % kind.width) + "," + std::to_string(p / kind.width) + ")";
}

void need_size(const Bytes& file, size_t size, const std::string& origin) {
    if (file.size() < size)
        throw Error(origin + " is " + std::to_string(file.size()) + " bytes; it needs " +
                    std::to_string(size));
}

} // namespace

Bytes encode_pictures(const PictureSet& set, const PictureKind& kind) {
    Bytes out(kind.lead, kind.lead + 2);
    for (const Picture& p : set.pictures) out.insert(out.end(), p.pixels.begin(), p.pixels.end());
    return out;
}

void check_text_stream(const Bytes& bytes, const PictureKind& kind) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == 26)
            throw Error(where(i, kind) +
                        " is palette index 26 (Ctrl-Z), which ends a DOS text stream; "
                        "use another index");
        if (bytes[i] == 13 && i + 1 < bytes.size() && bytes[i + 1] == 10)
            throw Error(where(i, kind) + " is index 13 and " + where(i + 1, kind) +
                        " is index 10; a DOS text stream reads that pair as a single 10; "
                        "change one of them");
    }
}

Bytes encode_palette(const Palette& palette) {
    Bytes out;
    for (const Rgb& e : palette.entry) {
        put16(out, e.r);
        put16(out, e.g);
        put16(out, e.b);
    }
    return out;
}

Bytes encode_scores(const ScoreTable& table) {
    kel::HighScoreTable t;
    t.header_word = table.header_word;
    for (size_t i = 0; i < table.rows.size() && i < size_t(kScoreRows); ++i) {
        const ScoreRow& row = table.rows[i];
        for (size_t k = 0; k < size_t(kNameChars); ++k)
            t.name[i][k] = k < row.name.size() ? uint8_t(row.name[k]) : 0;
        t.level[i] = int16_t(row.level);
        t.score[i] = row.score;
    }
    Bytes out(kScoreFileBytes);
    kel::encode_high_scores(t, table.next_color, out.data());
    return out;
}

std::vector<Bytes> decode_pictures(const Bytes& file, const PictureKind& kind,
                                   const std::string& origin) {
    const size_t each = picture_bytes(kind);
    const size_t count = kind.labels.size();
    need_size(file, 2 + count * each, origin);
    // The game's reader fills its records; the tool copies them out.
    const bool glyphs = &kind == &glyph_kind();
    uint8_t* records = glyphs ? &kel::glyphs[0][0] : &kel::block_images[0][0];
    const int size = int(std::min(file.size(), glyphs ? kGlyphFileBytes : kBlockFileBytes));
    (glyphs ? kel::load_glyphs : kel::load_block_images)(file.data(), size);
    std::vector<Bytes> out;
    for (size_t n = 0; n < count; ++n)
        out.emplace_back(records + n * each, records + (n + 1) * each);
    return out;
}

std::array<Rgb, kPaletteEntries> decode_palette(const Bytes& file, const std::string& origin) {
    need_size(file, kPaletteFileBytes, origin);
    kel::load_palette_table(file.data(), int(kPaletteFileBytes));
    std::array<Rgb, kPaletteEntries> out{};
    for (int i = 0; i < kPaletteEntries; ++i) {
        const uint16_t* c = kel::palette.entry[i];
        for (int k = 0; k < 3; ++k)
            if (c[k] > 63)
                throw Error(origin + ": entry " + std::to_string(i) + " has the value " +
                            std::to_string(c[k]) + "; DAC values are 0 to 63");
        out[size_t(i)] = {uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2])};
    }
    return out;
}

ScoreTable decode_scores(const Bytes& file, const std::string& origin) {
    need_size(file, kScoreFileBytes, origin);
    kel::HighScoreTable t;
    ScoreTable table;
    kel::decode_high_scores(file.data(), int(kScoreFileBytes), t, table.next_color);
    table.header_word = t.header_word;
    for (int i = 0; i < kScoreRows; ++i) {
        ScoreRow row;
        for (uint16_t c : t.name[i]) row.name += c >= 32 && c < 127 ? char(c) : ' ';
        while (!row.name.empty() && row.name.back() == ' ') row.name.pop_back();
        row.level = t.level[i];
        row.score = t.score[i];
        table.rows.push_back(row);
    }
    return table;
}

Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("cannot open " + path.string());
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string read_text(const fs::path& path) {
    Bytes b = read_file(path);
    return std::string(b.begin(), b.end());
}

void write_file(const fs::path& path, const Bytes& bytes) {
    // Write beside the target and rename, so a failed write never leaves half a file.
    fs::path tmp = path;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out.flush()) throw Error("cannot write " + tmp.string());
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec) throw Error("cannot write " + path.string() + ": " + ec.message());
}

void write_text(const fs::path& path, const std::string& text) {
    write_file(path, Bytes(text.begin(), text.end()));
}

BuildReport build(const fs::path& assets, const fs::path& out, bool force_scores) {
    // Parse and check everything before writing anything.
    Palette palette = parse_palette(read_text(assets / "palette.txt"), "palette.txt");
    PictureSet blocks =
        parse_pictures(read_text(assets / "blocks.txt"), block_kind(), "blocks.txt");
    PictureSet font = parse_pictures(read_text(assets / "font.txt"), glyph_kind(), "font.txt");
    ScoreTable scores = parse_scores(read_text(assets / "hiscores.txt"), "hiscores.txt");
    Bytes plate = encode_pictures(blocks, block_kind());
    Bytes alpha = encode_pictures(font, glyph_kind());
    check_text_stream(plate, block_kind());
    check_text_stream(alpha, glyph_kind());

    std::error_code ec;
    fs::create_directories(out, ec);
    if (ec) throw Error("cannot create " + out.string() + ": " + ec.message());
    write_file(out / "plate.kel", plate);
    write_file(out / "plate.plt", encode_palette(palette));
    write_file(out / "alpha.kel", alpha);
    BuildReport report;
    if (force_scores || !fs::exists(out / "hiscores.kel")) {
        write_file(out / "hiscores.kel", encode_scores(scores));
        report.wrote_scores = true;
    }
    return report;
}

} // namespace kelasset
