// kelasset: builds the game's data files from the editable art sources under assets/,
// exports them as indexed PNG sheets and imports edited sheets back, and shows the game's
// screens with them. It reads and writes the data files with the game's own code and takes
// its previews from the game itself, running on the virtual PC.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/assets.h"
#include "data/hiscores.h"

namespace kelasset {

namespace fs = std::filesystem;

// Every refusal (bad text, bad PNG, a byte the DOS text stream would eat) is one of these,
// with a message that names the file, line, block or pixel at fault.
class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// ---- what the game reads ----------------------------------------------------------------

constexpr int kBlockSize = 20;
constexpr int kBlockCount = 6;
constexpr int kGlyphSize = 10;
constexpr int kGlyphCount = kel::kGlyphCount; // A..Z, then 0..9
constexpr int kPaletteEntries = 256;
constexpr int kScoreRows = kel::kHighScoreRows;
constexpr int kNameChars = kel::kNameChars;

constexpr char kBlockLead[2] = {'K', 'B'};
constexpr char kGlyphLead[2] = {'K', 'A'};
constexpr size_t kBlockFileBytes = kel::kBlockFileBytes;
constexpr size_t kGlyphFileBytes = kel::kGlyphFileBytes;
constexpr size_t kPaletteFileBytes = kel::kPaletteFileBytes;
constexpr size_t kScoreFileBytes = kel::kHighScoreFileBytes;
static_assert(kBlockSize * kBlockSize == kel::kBlockImageBytes);
static_assert(kGlyphSize * kGlyphSize == kel::kGlyphBytes);

using Bytes = std::vector<uint8_t>;

// ---- the art sources ----------------------------------------------------------------------

struct Rgb {
    uint8_t r = 0, g = 0, b = 0; // VGA DAC intensities, 0..63
    bool operator==(const Rgb&) const = default;
};

struct Palette {
    std::vector<std::string> header; // comment lines at the top, kept verbatim
    std::array<Rgb, kPaletteEntries> entry{};
    std::array<std::string, kPaletteEntries> role{};
};

// One legend entry: a character of the picture grids standing for a palette index.
struct Key {
    char ch = '.';
    int index = 0;
    std::string comment;
};

struct Picture {
    std::string label; // "0".."5" for blocks, "A".."Z", "0".."9" for glyphs
    std::string title; // free text after the label
    std::vector<Key> keys;
    Bytes pixels; // row by row
};

// Which kind of picture file: blocks.txt or font.txt.
struct PictureKind {
    const char* keyword; // "block" or "glyph"
    int width, height;
    std::vector<std::string> labels; // in file order, all required
    const char* lead;                // the two lead bytes of the data file
    const char* what;                // "block" or "glyph", for messages
};
const PictureKind& block_kind();
const PictureKind& glyph_kind();

struct PictureSet {
    std::vector<std::string> header;
    std::vector<Key> common; // legend shared by every picture
    std::vector<Picture> pictures;
};

struct ScoreRow {
    std::string name; // up to 10 of A..Z, 0..9, '-'
    int level = 0;
    int32_t score = 0;
    bool operator==(const ScoreRow&) const = default;
};

struct ScoreTable {
    uint16_t header_word = 0;
    uint16_t next_color = 0;
    std::vector<ScoreRow> rows;
};

// ---- text sources (source_text.cpp) ----------------------------------------------------

// `origin` names the source in messages ("blocks.txt").
Palette parse_palette(const std::string& text, const std::string& origin);
std::string format_palette(const Palette& palette);
PictureSet parse_pictures(const std::string& text, const PictureKind& kind,
                          const std::string& origin);
std::string format_pictures(const PictureSet& set, const PictureKind& kind);
ScoreTable parse_scores(const std::string& text, const std::string& origin);

// Replaces the pixels of every picture in `set`, keeping its legend where it still fits and
// adding keys for indices it lacks. Refuses when a picture needs more characters than exist.
void replace_pixels(PictureSet& set, const std::vector<Bytes>& pixels, const PictureKind& kind);

// ---- data files (data_files.cpp) --------------------------------------------------------
// The game has no writer of plate.kel, alpha.kel and plate.plt; the tool's are checked
// against the game's readers. The rest goes through the game's own code.

Bytes encode_pictures(const PictureSet& set, const PictureKind& kind);
Bytes encode_palette(const Palette& palette);
Bytes encode_scores(const ScoreTable& table);
// Throws if `bytes` (a whole .kel file) holds a byte 26 or a 13 directly before a 10, naming
// the picture and pixel.
void check_text_stream(const Bytes& bytes, const PictureKind& kind);

// Refuse (Error) a file too short for its records, and a palette value above 63.
std::vector<Bytes> decode_pictures(const Bytes& file, const PictureKind& kind,
                                   const std::string& origin);
std::array<Rgb, kPaletteEntries> decode_palette(const Bytes& file, const std::string& origin);
ScoreTable decode_scores(const Bytes& file, const std::string& origin);

Bytes read_file(const fs::path& path);
std::string read_text(const fs::path& path);
void write_file(const fs::path& path, const Bytes& bytes);
void write_text(const fs::path& path, const std::string& text);

struct BuildReport {
    bool wrote_scores = false;
};
// Reads assets/{palette,blocks,font,hiscores}.txt and writes plate.kel, plate.plt, alpha.kel
// into `out`, and hiscores.kel only when `out` has none yet (or `force_scores`).
BuildReport build(const fs::path& assets, const fs::path& out, bool force_scores);

// ---- PNG (png_io.cpp) -------------------------------------------------------------------

struct IndexedImage {
    int width = 0, height = 0;
    Bytes pixels;              // one palette index per pixel
    std::vector<Rgb> palette8; // 8-bit components as stored in the PNG
    bool operator==(const IndexedImage&) const = default;
};
// Reads any PNG; refuses (Error) whatever is not an indexed-colour image.
IndexedImage read_png(const fs::path& path);

// A picture as the game's display holds one: palette indices and the 256 DAC entries
// (0..63) their colours come from.
struct DacImage {
    int width = 0, height = 0;
    Bytes pixels;
    std::array<Rgb, kPaletteEntries> dac{};
    bool operator==(const DacImage&) const = default;
};
// Written by the game's own snapshot writer, the DAC widened to 8 bits as the game's hosts
// show it (pc::dac_to_8bit).
void write_png(const fs::path& path, const DacImage& image);

// The DAC level whose colour an 8-bit PNG component shows; the inverse of pc::dac_to_8bit
// on its 64 levels.
uint8_t to_6bit(uint8_t component);

// ---- sheets and previews (sheets.cpp) ---------------------------------------------------

void export_sheets(const fs::path& data, const fs::path& out);
// Imports blocks.png, glyphs.png or palette.png (told apart by their size) into `assets`.
// Returns the name of the source file it rewrote.
std::string import_sheet(const fs::path& sheet, const fs::path& assets);

// ---- previews (preview.cpp) -------------------------------------------------------------

// The moment of a headless run that a preview shows: a demo from power-on and the tick at
// whose end the picture is taken.
struct PreviewMoment {
    std::string demo; // demo file text
    uint64_t tick = 0;
};
// The moment of `screen` ("title": the logo built; "table": the table of the attract loop;
// "play": a game with a heap of blocks) `ticks` ticks after it first shows.
PreviewMoment preview_moment(const std::string& screen, int ticks);

// What the game shows at that moment with the data files of `data` (all four; none is
// written), scaled up by `scale`.
DacImage preview(const fs::path& data, const std::string& screen, int ticks, int scale);

} // namespace kelasset
