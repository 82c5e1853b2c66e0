// The four data files the game reads: plate.kel, plate.plt, alpha.kel and hiscores.kel.
#include "kelasset.h"

#include <fstream>
#include <iterator>

namespace kelasset {

namespace {

void put16(Bytes& out, uint16_t v) {
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t(v >> 8));
}

void put32(Bytes& out, uint32_t v) {
    put16(out, uint16_t(v & 0xFFFF));
    put16(out, uint16_t(v >> 16));
}

uint16_t get16(const Bytes& in, size_t at) {
    return uint16_t(in[at] | (in[at + 1] << 8));
}

uint32_t get32(const Bytes& in, size_t at) {
    return uint32_t(get16(in, at)) | (uint32_t(get16(in, at + 2)) << 16);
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
    Bytes out;
    put16(out, table.header_word);
    put16(out, table.next_color);
    for (const ScoreRow& row : table.rows) {
        for (int k = 0; k < kNameChars; ++k) {
            uint16_t c = k < int(row.name.size()) ? uint8_t(row.name[k]) : 0;
            put16(out, uint16_t(c + kNameOffset));
        }
        put16(out, uint16_t(int16_t(row.level)));
        put32(out, uint32_t(row.score));
    }
    return out;
}

std::vector<Bytes> decode_pictures(const Bytes& file, const PictureKind& kind,
                                   const std::string& origin) {
    size_t each = picture_bytes(kind);
    need_size(file, 2 + kind.labels.size() * each, origin);
    std::vector<Bytes> out;
    for (size_t n = 0; n < kind.labels.size(); ++n) {
        auto from = file.begin() + std::ptrdiff_t(2 + n * each);
        out.emplace_back(from, from + std::ptrdiff_t(each));
    }
    return out;
}

std::array<Rgb, kPaletteEntries> decode_palette(const Bytes& file, const std::string& origin) {
    need_size(file, kPaletteFileBytes, origin);
    std::array<Rgb, kPaletteEntries> out{};
    for (int i = 0; i < kPaletteEntries; ++i) {
        uint16_t c[3];
        for (int k = 0; k < 3; ++k) {
            c[k] = get16(file, size_t(6 * i + 2 * k));
            if (c[k] > 63)
                throw Error(origin + ": entry " + std::to_string(i) + " has the value " +
                            std::to_string(c[k]) + "; DAC values are 0 to 63");
        }
        out[i] = {uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2])};
    }
    return out;
}

ScoreTable decode_scores(const Bytes& file, const std::string& origin) {
    need_size(file, kScoreFileBytes, origin);
    ScoreTable table;
    table.header_word = get16(file, 0);
    table.next_color = get16(file, 2);
    for (int i = 0; i < kScoreRows; ++i) {
        size_t at = 4 + 26 * size_t(i);
        ScoreRow row;
        for (int k = 0; k < kNameChars; ++k) {
            uint16_t c = uint16_t(get16(file, at + 2 * k) - kNameOffset);
            row.name += c >= 32 && c < 127 ? char(c) : ' ';
        }
        while (!row.name.empty() && row.name.back() == ' ') row.name.pop_back();
        row.level = int16_t(get16(file, at + 20));
        row.score = int32_t(get32(file, at + 22));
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
