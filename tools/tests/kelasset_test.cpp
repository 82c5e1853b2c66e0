// Tests of kelasset: the data files it builds, the sheets it exports and imports, its
// previews (the game's own pictures), and what it refuses.
#include "kelasset.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <tuple>

#include "machine/machine.h"

namespace {

using namespace kelasset;

// A scratch copy of the art sources and a data directory, fresh for every test.
class Workspace : public ::testing::Test {
  protected:
    fs::path root, assets, data;
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        root = fs::path(::testing::TempDir()) / ("kelasset_" + name);
        fs::remove_all(root);
        assets = root / "assets";
        data = root / "data";
        fs::create_directories(assets);
        for (const char* f : {"palette.txt", "blocks.txt", "font.txt", "hiscores.txt"})
            fs::copy_file(fs::path(KEL_ASSETS_DIR) / f, assets / f);
    }
    void TearDown() override { fs::remove_all(root); }

    void edit(const char* file, const std::function<void(std::string&)>& change) {
        std::string text = read_text(assets / file);
        change(text);
        write_text(assets / file, text);
    }
    // Paints pixels into a freshly exported sheet and returns the sheet's path.
    template <class... P> fs::path paint(const char* sheet, P... pixels) {
        export_sheets(data, root / "sheets");
        DacImage img = in_dac(read_png(root / "sheets" / sheet));
        for (auto [x, y, index] : {pixels...}) img.pixels[size_t(y) * img.width + x] = index;
        write_png(root / "sheets" / sheet, img);
        return root / "sheets" / sheet;
    }
    // A sheet as read, back in the game's palette.
    static DacImage in_dac(const IndexedImage& img) {
        DacImage out{img.width, img.height, img.pixels, {}};
        for (size_t i = 0; i < img.palette8.size() && i < out.dac.size(); ++i)
            out.dac[i] = {to_6bit(img.palette8[i].r), to_6bit(img.palette8[i].g),
                          to_6bit(img.palette8[i].b)};
        return out;
    }
};

std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

// Where pixel (px, py) of block or glyph n sits on its exported sheet.
struct SheetPixel {
    const char* sheet;
    int x, y;
    size_t file_offset; // in plate.kel or alpha.kel
};
SheetPixel sheet_pixel(bool glyph, int n, int px, int py) {
    if (glyph)
        return {"glyphs.png", 1 + (n % 12) * 11 + px, 1 + (n / 12) * 11 + py,
                2 + size_t(n) * 100 + size_t(py) * 10 + px};
    return {"blocks.png", 2 + n * 22 + px, 2 + py, 2 + size_t(n) * 400 + size_t(py) * 20 + px};
}

uint16_t word_at(const Bytes& b, size_t at) {
    return uint16_t(b[at] | (b[at + 1] << 8));
}

// ---- building -----------------------------------------------------------------------

TEST_F(Workspace, BuildWritesTheLayoutsTheGameReads) {
    build(assets, data, false);
    Bytes plate = read_file(data / "plate.kel");
    Bytes alpha = read_file(data / "alpha.kel");
    Bytes plt = read_file(data / "plate.plt");
    Bytes hs = read_file(data / "hiscores.kel");
    ASSERT_EQ(plate.size(), 2u + 6 * 400);
    ASSERT_EQ(alpha.size(), 2u + 36 * 100);
    ASSERT_EQ(plt.size(), 1536u);
    ASSERT_EQ(hs.size(), 264u);
    EXPECT_EQ(std::string(plate.begin(), plate.begin() + 2), "KB");
    EXPECT_EQ(std::string(alpha.begin(), alpha.begin() + 2), "KA");

    // The palette file holds palette.txt's entries as three little-endian words each.
    Palette pal = parse_palette(read_text(assets / "palette.txt"), "palette.txt");
    for (int i : {0, 5, 14, 151, 224, 250, 255}) {
        EXPECT_EQ(word_at(plt, 6 * i), pal.entry[i].r) << i;
        EXPECT_EQ(word_at(plt, 6 * i + 2), pal.entry[i].g) << i;
        EXPECT_EQ(word_at(plt, 6 * i + 4), pal.entry[i].b) << i;
    }
    EXPECT_EQ(pal.entry[151], (Rgb{50, 9, 9}));

    // Digit and letter ink is 151, so that the panel's sprites come out dark red.
    for (size_t i = 2; i < alpha.size(); ++i) EXPECT_TRUE(alpha[i] == 0 || alpha[i] == 151) << i;
}

TEST(Scores, FileRowsCarryTheNameOffsetAndLittleEndianNumbers) {
    ScoreTable t{0x4B31, 3, {}};
    t.rows.push_back({"AZ09", 12, 50000});
    for (int i = 1; i < kScoreRows; ++i) t.rows.push_back({"", 0, 0});
    Bytes b = encode_scores(t);
    ASSERT_EQ(b.size(), 264u);
    EXPECT_EQ(word_at(b, 0), 0x4B31);
    EXPECT_EQ(word_at(b, 2), 3);
    const uint16_t name[10] = {'A' + 0x4B45, 'Z' + 0x4B45, '0' + 0x4B45, '9' + 0x4B45, 0x4B45,
                               0x4B45,       0x4B45,       0x4B45,       0x4B45,       0x4B45};
    for (int k = 0; k < 10; ++k) EXPECT_EQ(word_at(b, 4 + 2 * k), name[k]) << k;
    EXPECT_EQ(word_at(b, 24), 12);
    EXPECT_EQ(word_at(b, 26) | (word_at(b, 28) << 16), 50000);
    EXPECT_EQ(word_at(b, 4 + 26), 0x4B45); // row 1, a blank name
    ScoreTable back = decode_scores(b, "hiscores.kel");
    EXPECT_EQ(back.rows, t.rows);
    EXPECT_EQ(back.header_word, 0x4B31);
}

TEST_F(Workspace, DefaultTableIsTenPlausibleRowsBestFirst) {
    build(assets, data, false);
    ScoreTable t = decode_scores(read_file(data / "hiscores.kel"), "hiscores.kel");
    ASSERT_EQ(t.rows.size(), 10u);
    for (size_t i = 0; i < t.rows.size(); ++i) {
        EXPECT_FALSE(t.rows[i].name.empty());
        EXPECT_GT(t.rows[i].level, 0);
        if (i == 0) continue;
        EXPECT_LE(t.rows[i].score, t.rows[i - 1].score);
        EXPECT_LE(t.rows[i].level, t.rows[i - 1].level);
    }
}

TEST_F(Workspace, ARebuildKeepsThePlayersScoresUnlessForced) {
    build(assets, data, false);
    Bytes played = read_file(data / "hiscores.kel");
    played[30] ^= 0x55; // as if a game had written a new row
    write_file(data / "hiscores.kel", played);
    edit("hiscores.txt", [](std::string& t) { t.replace(t.find("NOVA"), 4, "LUNA"); });

    BuildReport again = build(assets, data, false);
    EXPECT_FALSE(again.wrote_scores);
    EXPECT_EQ(read_file(data / "hiscores.kel"), played);

    // The command line the build system runs behaves the same.
    std::string cmd = std::string(KELASSET_EXE) + " build --assets " + assets.string() + " --out " +
                      data.string() + " > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(read_file(data / "hiscores.kel"), played);

    build(assets, data, true);
    ScoreTable t = decode_scores(read_file(data / "hiscores.kel"), "hiscores.kel");
    EXPECT_EQ(t.rows[0].name, "LUNA");
}

// ---- sheets -------------------------------------------------------------------------

TEST_F(Workspace, ExportImportRoundTripIsLossless) {
    build(assets, data, false);
    export_sheets(data, root / "sheets");
    std::map<std::string, std::string> before;
    for (const char* f : {"palette.txt", "blocks.txt", "font.txt"})
        before[f] = read_text(assets / f);
    for (const char* sheet : {"blocks.png", "glyphs.png", "palette.png"})
        import_sheet(root / "sheets" / sheet, assets);
    for (auto& [f, text] : before) EXPECT_EQ(read_text(assets / f), text) << f;

    fs::path again = root / "again";
    build(assets, again, false);
    for (const char* f : {"plate.kel", "plate.plt", "alpha.kel"})
        EXPECT_EQ(read_file(again / f), read_file(data / f)) << f;
}

TEST_F(Workspace, ImportedPixelsReachTheDataFile) {
    build(assets, data, false);
    // Index 77 is not in block 3's legend, so the import has to add a key for it.
    SheetPixel b = sheet_pixel(false, 3, 4, 6);
    import_sheet(paint(b.sheet, std::tuple{b.x, b.y, 77}), assets);
    // Pixel (9, 9) of glyph Q, blank so far.
    SheetPixel g = sheet_pixel(true, 'Q' - 'A', 9, 9);
    import_sheet(paint(g.sheet, std::tuple{g.x, g.y, 151}), assets);
    build(assets, data, false);
    EXPECT_EQ(read_file(data / "plate.kel")[b.file_offset], 77);
    EXPECT_EQ(read_file(data / "alpha.kel")[g.file_offset], 151);
    PictureSet set = parse_pictures(read_text(assets / "blocks.txt"), block_kind(), "blocks.txt");
    int keys77 = 0;
    for (const Key& k : set.pictures[3].keys) keys77 += k.index == 77;
    EXPECT_EQ(keys77, 1);
}

TEST_F(Workspace, SourcesAreKeptInTheFormTheImportWrites) {
    // If these differ, the first import of a sheet rewrites the whole file.
    EXPECT_EQ(format_pictures(parse_pictures(read_text(assets / "blocks.txt"), block_kind(), "b"),
                              block_kind()),
              read_text(assets / "blocks.txt"));
    EXPECT_EQ(format_pictures(parse_pictures(read_text(assets / "font.txt"), glyph_kind(), "f"),
                              glyph_kind()),
              read_text(assets / "font.txt"));
    EXPECT_EQ(format_palette(parse_palette(read_text(assets / "palette.txt"), "p")),
              read_text(assets / "palette.txt"));
}

// ---- colours --------------------------------------------------------------------------

TEST_F(Workspace, SheetsShowThePaletteAsTheGameDoesAndImportItBackExactly) {
    build(assets, data, false);
    export_sheets(data, root / "sheets");
    const std::array<Rgb, kPaletteEntries> dac = decode_palette(read_file(data / "plate.plt"), "p");
    for (const char* sheet : {"blocks.png", "glyphs.png", "palette.png"}) {
        const IndexedImage img = read_png(root / "sheets" / sheet);
        ASSERT_EQ(img.palette8.size(), size_t(kPaletteEntries)) << sheet;
        for (size_t i = 0; i < dac.size(); ++i)
            ASSERT_EQ(img.palette8[i], (Rgb{pc::dac_to_8bit(dac[i].r), pc::dac_to_8bit(dac[i].g),
                                            pc::dac_to_8bit(dac[i].b)}))
                << sheet << " entry " << i;
    }
    // Every level the game shows comes back as itself.
    for (int v = 0; v < 64; ++v) EXPECT_EQ(to_6bit(pc::dac_to_8bit(uint8_t(v))), v) << v;
}

// ---- previews ---------------------------------------------------------------------------

std::string run_kel(const std::string& args) {
    const int raw = std::system((std::string(KEL_EXE) + " " + args + " >/dev/null 2>&1").c_str());
    return WIFEXITED(raw) ? "exit " + std::to_string(WEXITSTATUS(raw)) : "killed";
}

TEST_F(Workspace, PreviewsAreThePicturesTheGameShows) {
    // A row of the table that the game draws its own way: a dash and a lower-case letter
    // (which it leaves blank) in the name, a level of three digits, a score wider than its
    // column.
    edit("hiscores.txt", [](std::string& t) { t.replace(t.find("row NOVA"), 8, "row NO-VA"); });
    build(assets, data, false);
    Bytes scores = read_file(data / "hiscores.kel");
    const uint16_t z = uint16_t('z' + kel::name_offset);
    scores[4 + 2 * 5] = uint8_t(z);
    scores[4 + 2 * 5 + 1] = uint8_t(z >> 8);
    scores[4 + 20] = 123;      // row 0's level
    scores[4 + 22 + 3] = 0x40; // row 0's score, above a billion
    write_file(data / "hiscores.kel", scores);

    struct Case {
        const char* screen;
        int ticks;
    };
    for (const Case& c : {Case{"title", 0}, Case{"table", 0}, Case{"table", 50}, Case{"play", 0},
                          Case{"play", 70}}) {
        SCOPED_TRACE(std::string(c.screen) + " +" + std::to_string(c.ticks));
        const PreviewMoment moment = preview_moment(c.screen, c.ticks);
        write_text(root / "moment.demo", moment.demo);
        const fs::path snap = root / "snapshot.png";
        ASSERT_EQ(run_kel("--headless --data-dir " + data.string() + " --play " +
                          (root / "moment.demo").string() + " --ticks " +
                          std::to_string(moment.tick) + " --snapshot " +
                          std::to_string(moment.tick) + ":" + snap.string()),
                  "exit 0");
        const IndexedImage game = read_png(snap);

        write_png(root / "preview.png", preview(data, c.screen, c.ticks, 1));
        EXPECT_EQ(read_png(root / "preview.png"), game);

        const DacImage big = preview(data, c.screen, c.ticks, 3);
        ASSERT_EQ(big.width, 960);
        for (int y = 0; y < big.height; y += 7)
            for (int x = 0; x < big.width; x += 5)
                ASSERT_EQ(big.pixels[size_t(y) * 960 + size_t(x)],
                          game.pixels[size_t(y / 3) * 320 + size_t(x / 3)])
                    << x << "," << y;
    }
    // And once through the command line.
    const std::string cmd = std::string(KELASSET_EXE) + " preview --data " + data.string() +
                            " --screen table --scale 1 --out " + (root / "cli.png").string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(read_png(root / "cli.png").pixels,
              (write_png(root / "api.png", preview(data, "table", 0, 1)),
               read_png(root / "api.png").pixels));
}

TEST_F(Workspace, APreviewLeavesTheDataFolderAsItWas) {
    build(assets, data, false);
    std::map<std::string, Bytes> before;
    for (const auto& e : fs::directory_iterator(data))
        before[e.path().filename().string()] = read_file(e.path());
    // The play moment's game is over, its table waiting for a name, long before this.
    const std::string why = error_of([&] { preview(data, "play", 5000, 1); });
    EXPECT_NE(why.find("the game ended at tick"), std::string::npos) << why;
    preview(data, "title", 0, 1);
    std::map<std::string, Bytes> after;
    for (const auto& e : fs::directory_iterator(data))
        after[e.path().filename().string()] = read_file(e.path());
    EXPECT_EQ(after, before);
}

// ---- the DOS text stream -------------------------------------------------------------

struct StreamCase {
    bool glyph;
    int n, px, py;    // a picture and pixel ...
    uint8_t value;    // ... set to this
    int n2, px2, py2; // a second pixel, or n2 = -1
    uint8_t value2;
    const char* names; // what the refusal must name
};

void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.names;
}

class TextStream : public Workspace, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(TextStream, ImportAndBuildRefuseBytesATextStreamWouldChange) {
    const StreamCase& c = GetParam();
    build(assets, data, false);
    SheetPixel p1 = sheet_pixel(c.glyph, c.n, c.px, c.py);
    SheetPixel p2 = c.n2 < 0 ? p1 : sheet_pixel(c.glyph, c.n2, c.px2, c.py2);
    fs::path sheet = paint(p1.sheet, std::tuple{p1.x, p1.y, int(c.value)},
                           std::tuple{p2.x, p2.y, int(c.n2 < 0 ? c.value : c.value2)});
    const char* source = c.glyph ? "font.txt" : "blocks.txt";
    const PictureKind& kind = c.glyph ? glyph_kind() : block_kind();
    std::string before = read_text(assets / source);

    std::string why = error_of([&] { import_sheet(sheet, assets); });
    EXPECT_NE(why.find(c.names), std::string::npos) << why;
    EXPECT_EQ(read_text(assets / source), before); // nothing half-imported

    // The same bytes typed into the text source are refused by the build.
    Bytes bytes = encode_pictures(parse_pictures(before, kind, source), kind);
    bytes[p1.file_offset] = c.value;
    if (c.n2 >= 0) bytes[p2.file_offset] = c.value2;
    why = error_of([&] { check_text_stream(bytes, kind); });
    EXPECT_NE(why.find(c.names), std::string::npos) << why;
}

INSTANTIATE_TEST_SUITE_P(Cases, TextStream,
                         ::testing::Values(
                             // Ctrl-Z in the middle of block 2.
                             StreamCase{false, 2, 5, 7, 26, -1, 0, 0, 0, "block 2 pixel (5,7)"},
                             // CR at the end of a row of block 0, LF at the start of the next.
                             StreamCase{false, 0, 19, 3, 13, 0, 0, 4, 10, "block 0 pixel (19,3)"},
                             // CR as the last byte of block 4, LF as the first of block 5.
                             StreamCase{false, 4, 19, 19, 13, 5, 0, 0, 10, "block 5 pixel (0,0)"},
                             // CR as the last byte of glyph Z, LF as the first of glyph 0.
                             StreamCase{true, 25, 9, 9, 13, 26, 0, 0, 10, "glyph Z pixel (9,9)"},
                             StreamCase{true, 5, 3, 3, 26, -1, 0, 0, 0, "glyph F pixel (3,3)"}));

TEST(TextStreamOrder, LineFeedBeforeCarriageReturnIsHarmless) {
    Bytes bytes(kBlockFileBytes, 40);
    bytes[0] = 'K';
    bytes[1] = 'B';
    bytes[100] = 10;
    bytes[101] = 13;
    bytes.back() = 13; // a CR with nothing after it is read as it is
    EXPECT_NO_THROW(check_text_stream(bytes, block_kind()));
}

// ---- bad input ---------------------------------------------------------------------

struct BadSource {
    const char* file;
    const char* find;    // replaced ...
    const char* replace; // ... by this
    const char* message; // part of the refusal
};

void PrintTo(const BadSource& c, std::ostream* os) {
    *os << c.file << " with '" << c.replace << "'";
}

class BadSources : public Workspace, public ::testing::WithParamInterface<BadSource> {};

TEST_P(BadSources, BuildRefusesWithTheReasonAndWritesNothing) {
    const BadSource& c = GetParam();
    edit(c.file, [&](std::string& t) {
        size_t at = t.find(c.find);
        ASSERT_NE(at, std::string::npos) << c.find;
        t.replace(at, std::string(c.find).size(), c.replace);
    });
    std::string why = error_of([&] { build(assets, data, false); });
    EXPECT_NE(why.find(c.message), std::string::npos) << why;
    EXPECT_FALSE(fs::exists(data / "plate.kel"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadSources,
    ::testing::Values(
        BadSource{"palette.txt", "\n 14 ", "\n 13 ", "entry 13 is already given"},
        BadSource{"palette.txt", "\n 14 63", "\n 14 64", "palette.txt:"},
        BadSource{"palette.txt", "\n255 ", "\n#255 ", "entry 255 is missing"},
        BadSource{"blocks.txt", "\nblock 5", "\nblock 6", "expected 'block 5'"},
        BadSource{"blocks.txt", "|..2222", "|..22!2", "'!' at column 4"},
        BadSource{"blocks.txt", "|..2222", "|..222", "a row is '|', 20"},
        BadSource{"blocks.txt", "common .   0", "common |   0", "one printable character"},
        BadSource{"font.txt", "\nglyph 9\n|.#######..|\n", "\nglyph 9\n", "glyph 9 has 9 rows"},
        BadSource{"font.txt", "common # 151", "common # 256", "a palette index"},
        BadSource{"hiscores.txt", "row NOVA", "row nova", "a name is 1 to 10"},
        BadSource{"hiscores.txt", "row VEGA        2  2000", "row VEGA        2  9000",
                  "higher than the row above"},
        BadSource{"hiscores.txt", "row VEGA", "# VEGA", "rows; the table has exactly ten"},
        BadSource{"hiscores.txt", "header 0x4B31", "header 0x14B31", "the header word"}));

// Writes a small RGB PNG, the kind a paint program saves when told nothing.
void write_rgb_png(const fs::path& path, int w, int h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(w);
    image.height = png_uint_32(h);
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> px(size_t(w) * h * 3, 90);
    ASSERT_TRUE(png_image_write_to_file(&image, path.string().c_str(), 0, px.data(), 0, nullptr));
}

TEST_F(Workspace, ImportRefusesSheetsItCannotTrust) {
    build(assets, data, false);
    export_sheets(data, root / "sheets");
    fs::path bad = root / "bad.png";

    write_rgb_png(bad, 134, 24);
    EXPECT_NE(error_of([&] { import_sheet(bad, assets); }).find("not an indexed-colour PNG"),
              std::string::npos);

    write_text(bad, "GIF89a, not a PNG at all");
    EXPECT_NE(error_of([&] { import_sheet(bad, assets); }).find("not a PNG"), std::string::npos);

    DacImage odd = in_dac(read_png(root / "sheets" / "blocks.png"));
    odd.width -= 1;
    odd.pixels.resize(size_t(odd.width) * odd.height);
    write_png(bad, odd);
    EXPECT_NE(error_of([&] { import_sheet(bad, assets); }).find("133x24"), std::string::npos);

    // Every truncation and many single-byte corruptions of a good sheet: each is either read
    // or refused with an Error, and the sources only change for one that reads.
    Bytes good = read_file(root / "sheets" / "glyphs.png");
    for (size_t cut = 0; cut < good.size(); cut += 7) {
        write_file(bad, Bytes(good.begin(), good.begin() + std::ptrdiff_t(cut)));
        EXPECT_THROW(import_sheet(bad, assets), Error) << cut;
    }
    for (size_t at = 8; at < good.size(); ++at) {
        Bytes damaged = good;
        damaged[at] ^= 0xA5;
        write_file(bad, damaged);
        try {
            import_sheet(bad, assets);
        } catch (const Error&) {
        }
    }
    EXPECT_EQ(
        parse_pictures(read_text(assets / "font.txt"), glyph_kind(), "font.txt").pictures.size(),
        36u);
}

TEST_F(Workspace, AnyLineDroppedOrDoubledIsReadOrRefused) {
    // Whatever an editor leaves behind, the readers either take it or throw an Error; they
    // never crash and never throw anything else.
    struct Source {
        const char* file;
        std::function<void(const std::string&)> parse;
    };
    const Source sources[] = {
        {"palette.txt", [](const std::string& t) { parse_palette(t, "palette.txt"); }},
        {"blocks.txt", [](const std::string& t) { parse_pictures(t, block_kind(), "b"); }},
        {"font.txt", [](const std::string& t) { parse_pictures(t, glyph_kind(), "f"); }},
        {"hiscores.txt", [](const std::string& t) { parse_scores(t, "hiscores.txt"); }},
    };
    for (const Source& src : sources) {
        std::string text = read_text(assets / src.file);
        int refused = 0;
        for (size_t at = 0, next; at < text.size(); at = next) {
            next = text.find('\n', at) + 1;
            if (next == 0) next = text.size();
            std::string line = text.substr(at, next - at);
            for (const std::string& edited : {text.substr(0, at) + text.substr(next),
                                              text.substr(0, next) + line + text.substr(next),
                                              text.substr(0, at + line.size() / 2)}) {
                try {
                    src.parse(edited);
                } catch (const Error&) {
                    ++refused;
                }
            }
        }
        EXPECT_GT(refused, 0) << src.file;
    }
}

struct ShortData {
    const char* file;
    size_t keep;         // bytes left of it
    const char* message; // part of the refusal
};

void PrintTo(const ShortData& c, std::ostream* os) {
    *os << c.file << " of " << c.keep;
}

class ShortDataFiles : public Workspace, public ::testing::WithParamInterface<ShortData> {};

TEST_P(ShortDataFiles, ExportAndPreviewRefuseThem) {
    const ShortData& c = GetParam();
    build(assets, data, false);
    Bytes b = read_file(data / c.file);
    b.resize(c.keep);
    write_file(data / c.file, b);
    // Export does not look at the high scores; the table preview does.
    std::string why = error_of([&] { export_sheets(data, root / "sheets"); });
    if (std::string(c.file) == "hiscores.kel") {
        EXPECT_EQ(why, "(no error)");
    } else {
        EXPECT_NE(why.find(c.message), std::string::npos) << why;
    }
    why = error_of([&] { preview(data, "table", 0, 1); });
    EXPECT_NE(why.find(c.message), std::string::npos) << why;
}

INSTANTIATE_TEST_SUITE_P(Cases, ShortDataFiles,
                         ::testing::Values(ShortData{"plate.kel", 2401, "plate.kel is 2401 bytes"},
                                           ShortData{"alpha.kel", 0, "alpha.kel is 0 bytes"},
                                           ShortData{"plate.plt", 1530, "plate.plt is 1530"},
                                           ShortData{"hiscores.kel", 263, "hiscores.kel is 263"}));

TEST(CommandLine, ExitStatusTellsSuccessFromRefusal) {
    struct Case {
        std::string args;
        int status;
    };
    std::string none = fs::path(::testing::TempDir()) / "kelasset_no_such_dir";
    const Case cases[] = {
        {"", 2},
        {"frobnicate", 2},
        {"build --assets " + none + " --out " + none, 1},
        {"export --out " + none, 1},
        {"preview --data " + none + " --out x.png --scale many", 1},
    };
    for (const Case& c : cases) {
        std::string cmd = std::string(KELASSET_EXE) + " " + c.args + " > /dev/null 2>&1";
        int raw = std::system(cmd.c_str());
        EXPECT_EQ(WEXITSTATUS(raw), c.status) << c.args;
    }
}

} // namespace
