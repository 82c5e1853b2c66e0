// The editable text sources: palette.txt, blocks.txt, font.txt and hiscores.txt.
#include "kelasset.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>

namespace kelasset {

namespace {

// Parses the editable sources into palettes, picture sets and score tables, and turns the first
// two back into text. Each parser walks the lines from raw_lines, throws at the first bad one with
// its number, and checks at the end that nothing is missing. Pictures are held as palette indices,
// and legend characters matter only in the text, so after an import replace_pixels must give each
// index a character before format_pictures looks it up. Headers, titles, palette roles and legend
// comments survive parsing and formatting; other comments are dropped.
std::vector<std::string> labels_of(std::initializer_list<std::pair<char, char>> ranges) {
    std::vector<std::string> out;
    for (auto [from, to] : ranges)
        for (char c = from; c <= to; ++c) out.emplace_back(1, c);
    return out;
}

// A line of a source file, split at the first '#' that starts a comment.
struct Line {
    // Counted from 1, for error messages.
    int number;
    std::string text;    // without the comment, trimmed
    std::string comment; // after "#", trimmed
    std::string raw;
};

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    // A blank string must leave here, as substr would throw if given npos as its start.
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Keeps blank lines as empty strings, because the parsers number lines by counting these. Carriage
// returns are dropped, so both styles of line ending read alike.
std::vector<std::string> raw_lines(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (c == '\n') {
            out.push_back(cur);
            cur.clear();
        } else if (c != '\r') {
            cur += c;
        }
    }
    // A last line without a newline still counts, and a final newline adds no empty line.
    if (!cur.empty()) out.push_back(cur);
    return out;
}

Line split_comment(int number, const std::string& raw) {
    size_t hash = raw.find('#');
    // With no '#', hash is npos and substr takes the whole line.
    Line line{number, trim(raw.substr(0, hash)), "", raw};
    if (hash != std::string::npos) line.comment = trim(raw.substr(hash + 1));
    return line;
}

std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

[[noreturn]] void fail(const std::string& origin, int line, const std::string& what) {
    throw Error(origin + ":" + std::to_string(line) + ": " + what);
}

// Takes decimal or 0x hexadecimal and gives a value only if the whole string was used. "0x1F" is
// 31, while "12a", "+5", "0x" and a value too big for long give nothing.
std::optional<long> to_number(const std::string& s) {
    long value = 0;
    int base = 10;
    const char* b = s.data();
    const char* e = s.data() + s.size();
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        // from_chars does not accept a 0x prefix, so it is stepped over by hand.
        b += 2;
    }
    if (b == e) return std::nullopt;
    auto [p, ec] = std::from_chars(b, e, value, base);
    if (ec != std::errc() || p != e) return std::nullopt;
    return value;
}

// Both ends of the range are allowed. Text that isn't a number and a number out of range end in
// the same message.
long number_in(const std::string& s, long lo, long hi, const std::string& what,
               const std::string& origin, int line) {
    auto v = to_number(s);
    if (!v || *v < lo || *v > hi)
        fail(origin, line,
             what + " must be a number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                 ", not '" + s + "'");
    return *v;
}

bool printable_key(char c) {
    // '|' is kept out because it closes picture rows. Bytes above 127 fail whether char is signed
    // or not: they are either negative or too large.
    return c > ' ' && c < 127 && c != '|';
}

// "common C N # comment" or "key C N # comment". The key character may itself be '#', so
// this line is taken apart by position rather than by split_comment.
Key parse_key(const std::string& raw, size_t keyword_len, const std::string& origin, int line) {
    // raw may be indented, so the keyword is found first and then skipped by its length. For
    // "common # 12 # dark" the character is '#', and the tail " 12 # dark" is then split safely
    // into index 12 and the comment "dark".
    std::string rest = raw.substr(raw.find_first_not_of(" \t") + keyword_len);
    size_t at = rest.find_first_not_of(" \t");
    if (at == std::string::npos || at == 0)
        fail(origin, line, "expected a legend character and a palette index");
    Key key;
    key.ch = rest[at];
    // The character must stand alone, so "key ab 5" is refused.
    if (!printable_key(key.ch) ||
        (at + 1 < rest.size() && rest[at + 1] != ' ' && rest[at + 1] != '\t'))
        fail(origin, line, "a legend character is one printable character other than '|'");
    Line tail = split_comment(line, rest.substr(at + 1));
    auto w = words(tail.text);
    if (w.size() != 1) fail(origin, line, "expected one palette index after the character");
    key.index = int(number_in(w[0], 0, 255, "a palette index", origin, line));
    key.comment = tail.comment;
    return key;
}

// The word must be followed by a blank or the end of the text, so "keys" is not taken for "key".
bool starts_with_word(const std::string& text, const std::string& word) {
    return text.compare(0, word.size(), word) == 0 &&
           (text.size() == word.size() || text[word.size()] == ' ' || text[word.size()] == '\t');
}

// The result points into the vector and is good only until keys grows.
const Key* find_key(const std::vector<Key>& keys, char ch) {
    for (const Key& k : keys)
        if (k.ch == ch) return &k;
    return nullptr;
}

void append_key_line(std::string& out, const char* keyword, const Key& k) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s %c %3d", keyword, k.ch, k.index);
    out += buf;
    // The comment is added to the string directly, so its length is not bound by buf.
    if (!k.comment.empty()) out += "  # " + k.comment;
    out += '\n';
}

void append_header(std::string& out, const std::vector<std::string>& header) {
    for (const std::string& h : header) out += h + '\n';
    // The parsers skip this blank line, so repeated imports do not pile up more of them.
    if (!header.empty()) out += '\n';
}

} // namespace

// There is one static instance for the whole run. Sheet layouts keep its address and import_sheet
// compares it, so it must be passed by reference and not copied.
const PictureKind& block_kind() {
    static const PictureKind kind{"block",    kBlockSize, kBlockSize, labels_of({{'0', '5'}}),
                                  kBlockLead, "block"};
    return kind;
}

// The labels run A to Z and then 0 to 9, which is also the order parse_pictures demands of the
// pictures in the file.
const PictureKind& glyph_kind() {
    static const PictureKind kind{
        "glyph", kGlyphSize, kGlyphSize, labels_of({{'A', 'Z'}, {'0', '9'}}), kGlyphLead, "glyph"};
    return kind;
}

// ---- palette.txt ---------------------------------------------------------------------------

Palette parse_palette(const std::string& text, const std::string& origin) {
    Palette pal;
    // Holds the line on which each index was given. Zero can stand for "not yet" because lines are
    // counted from 1.
    std::array<int, kPaletteEntries> seen_at{};
    bool body = false;
    int number = 0;
    for (const std::string& raw : raw_lines(text)) {
        Line line = split_comment(++number, raw);
        if (line.text.empty()) {
            // Keeps comment lines that come before the first entry. Later ones are skipped, as
            // Palette has a place only for a header and for the role on each entry's line.
            if (!body && !trim(raw).empty()) pal.header.push_back(raw);
            continue;
        }
        body = true;
        auto w = words(line.text);
        // The role comment is already cut off, so just the four numbers are counted.
        if (w.size() != 4) fail(origin, number, "expected 'index R G B  # role'");
        int i = int(number_in(w[0], 0, 255, "the index", origin, number));
        if (seen_at[i])
            fail(origin, number,
                 "entry " + w[0] + " is already given on line " + std::to_string(seen_at[i]));
        seen_at[i] = number;
        uint8_t rgb[3];
        for (int c = 0; c < 3; ++c)
            rgb[c] = uint8_t(number_in(w[1 + c], 0, 63, "a DAC value", origin, number));
        pal.entry[i] = {rgb[0], rgb[1], rgb[2]};
        pal.role[i] = line.comment;
    }
    // Entries may come in any order, so gaps can be found only after the last line.
    for (int i = 0; i < kPaletteEntries; ++i)
        if (!seen_at[i])
            throw Error(origin + ": entry " + std::to_string(i) +
                        " is missing; all 256 entries must be given");
    return pal;
}

// Writes the entries by index, whatever order the source had them in.
std::string format_palette(const Palette& pal) {
    std::string out;
    append_header(out, pal.header);
    for (int i = 0; i < kPaletteEntries; ++i) {
        char buf[48];
        const Rgb& e = pal.entry[i];
        std::snprintf(buf, sizeof buf, "%3d %2d %2d %2d", i, e.r, e.g, e.b);
        out += buf;
        if (!pal.role[i].empty()) out += "  # " + pal.role[i];
        out += '\n';
    }
    return out;
}

// ---- blocks.txt, font.txt ----------------------------------------------------------------

PictureSet parse_pictures(const std::string& text, const PictureKind& kind,
                          const std::string& origin) {
    PictureSet set;
    // Points at the last picture in the set, or is null before the first heading.
    Picture* cur = nullptr;
    int rows = 0;
    int number = 0;
    // Catches a picture with too few rows, which shows only when the next heading or the end of
    // the file arrives; the error therefore names that line. Too many rows are caught at the row
    // itself.
    auto finish = [&](int at) {
        if (cur && rows != kind.height)
            fail(origin, at,
                 std::string(kind.what) + " " + cur->label + " has " + std::to_string(rows) +
                     " rows; it needs " + std::to_string(kind.height));
    };
    for (const std::string& raw : raw_lines(text)) {
        ++number;
        std::string t = trim(raw);
        if (t.empty()) continue;
        // Rows are recognised before any comment handling, because '#' may be a legend character
        // inside them.
        if (t[0] == '|') {
            if (!cur)
                fail(origin, number,
                     std::string("picture row before any '") + kind.keyword + "' line");
            if (rows == kind.height)
                fail(origin, number,
                     std::string(kind.what) + " " + cur->label + " has more than " +
                         std::to_string(kind.height) + " rows");
            // The two extra characters are the bars: a picture 8 wide needs lines of 10.
            if (int(t.size()) != kind.width + 2 || t.back() != '|')
                fail(origin, number,
                     "a row is '|', " + std::to_string(kind.width) + " legend characters and '|'");
            for (int x = 0; x < kind.width; ++x) {
                char ch = t[1 + x];
                // At most one legend can match, since a character already in either one is refused
                // when its line is read.
                const Key* k = find_key(cur->keys, ch);
                if (!k) k = find_key(set.common, ch);
                if (!k)
                    fail(origin, number,
                         std::string("'") + ch + "' at column " + std::to_string(x) +
                             " is not in the legend of " + kind.what + " " + cur->label);
                cur->pixels.push_back(uint8_t(k->index));
            }
            ++rows;
            continue;
        }
        if (t[0] == '#') {
            // Comment lines count as header only until the first legend line or picture.
            if (!cur && set.common.empty()) set.header.push_back(raw);
            continue;
        }
        if (starts_with_word(t, "common")) {
            // With the common legend complete before any picture, each later 'key' line can be
            // checked against all of it.
            if (cur) fail(origin, number, "'common' legend lines go before the first picture");
            Key k = parse_key(raw, 6, origin, number);
            if (find_key(set.common, k.ch))
                fail(origin, number, std::string("'") + k.ch + "' is already in the legend");
            set.common.push_back(k);
        } else if (starts_with_word(t, "key")) {
            // Rows become indices as they are read, so a key must be known before the first row
            // that uses it.
            if (!cur || rows > 0)
                fail(origin, number, "'key' lines go right after their picture's heading");
            Key k = parse_key(raw, 3, origin, number);
            if (find_key(set.common, k.ch) || find_key(cur->keys, k.ch))
                fail(origin, number, std::string("'") + k.ch + "' is already in the legend");
            cur->keys.push_back(k);
        } else if (starts_with_word(t, kind.keyword)) {
            finish(number);
            auto w = words(t);
            // The number of pictures so far is also the position of the next label. It is compared
            // with the size first, so that labels[n] below stays in range.
            size_t n = set.pictures.size();
            if (n == kind.labels.size())
                fail(origin, number, "more pictures than the " + std::to_string(n) + " expected");
            if (w.size() < 2 || w[1] != kind.labels[n])
                fail(origin, number,
                     std::string("expected '") + kind.keyword + " " + kind.labels[n] + "' next");
            Picture p;
            p.label = w[1];
            // The search starts past the keyword so that a label can't match inside it. In "block
            // 3 Red" the label is at 6, so the title is taken from 7 and trimmed to "Red". The
            // line is not split at '#', so one here belongs to the title.
            size_t after = t.find(w[1], std::string(kind.keyword).size()) + w[1].size();
            p.title = trim(t.substr(after));
            set.pictures.push_back(std::move(p));
            // Set again for each picture because push_back may move the whole vector.
            cur = &set.pictures.back();
            rows = 0;
        } else {
            fail(origin, number,
                 std::string("expected 'common', '") + kind.keyword +
                     "', 'key' or a picture row '|...|'");
        }
    }
    // The last picture has no heading after it, so its rows are checked here.
    finish(number);
    if (set.pictures.size() != kind.labels.size())
        throw Error(origin + ": " + std::to_string(set.pictures.size()) +
                    " pictures; the file needs " + std::to_string(kind.labels.size()) + " (" +
                    kind.keyword + " " + kind.labels.front() + " to " + kind.labels.back() + ")");
    return set;
}

std::string format_pictures(const PictureSet& set, const PictureKind& kind) {
    std::string out;
    append_header(out, set.header);
    for (const Key& k : set.common) append_key_line(out, "common", k);
    for (const Picture& p : set.pictures) {
        out += '\n';
        out += std::string(kind.keyword) + " " + p.label;
        if (!p.title.empty()) out += " " + p.title;
        out += '\n';
        for (const Key& k : p.keys) append_key_line(out, "key", k);
        // Maps an index back to the character to draw. Among common entries with the same index
        // the first stays, and a picture's own key replaces it. With common '.' for 0 and key 'x'
        // for 0, zeros are written as 'x' and still read back as 0.
        std::map<int, char> char_of;
        for (const Key& k : set.common) char_of.emplace(k.index, k.ch);
        for (const Key& k : p.keys) char_of.insert_or_assign(k.index, k.ch);
        for (int y = 0; y < kind.height; ++y) {
            out += '|';
            // at throws for an index without a character. Parsed pixels come from the legend and
            // imported ones pass through replace_pixels, so both have one.
            for (int x = 0; x < kind.width; ++x) out += char_of.at(p.pixels[y * kind.width + x]);
            out += "|\n";
        }
    }
    return out;
}

// pixels must hold one entry for each picture, in the same order as the set. Existing keys stay
// even if no pixel uses them any more.
void replace_pixels(PictureSet& set, const std::vector<Bytes>& pixels, const PictureKind& kind) {
    // Candidates for new keys, tried from the left. '|' is absent because it would close a row.
    static const std::string pool = "123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0"
                                    "!$%&*+-=?@^~:;<>()[]{}/\\,_'\"`#.";
    for (size_t n = 0; n < set.pictures.size(); ++n) {
        Picture& p = set.pictures[n];
        p.pixels = pixels[n];
        // A picture's own key wins over the common legend, as in format_pictures.
        auto covered = [&](int index) {
            for (const Key& k : p.keys)
                if (k.index == index) return true;
            for (const Key& k : set.common)
                if (k.index == index) return true;
            return false;
        };
        // A key added for one pixel covers the later pixels of the same index, so each new index
        // costs one character. The character is free in both legends, which lets the written file
        // pass the parser's duplicate check.
        for (uint8_t index : p.pixels) {
            if (covered(index)) continue;
            auto free = std::find_if(pool.begin(), pool.end(), [&](char c) {
                return !find_key(p.keys, c) && !find_key(set.common, c);
            });
            if (free == pool.end())
                throw Error(std::string(kind.what) + " " + p.label +
                            " uses more palette indices than the legend has characters");
            p.keys.push_back({*free, index, "added by import"});
        }
    }
}

// ---- hiscores.txt ----------------------------------------------------------------------

ScoreTable parse_scores(const std::string& text, const std::string& origin) {
    ScoreTable table;
    // A flag is needed because 0 is a valid header word. The 'next' line has no such check, so the
    // table keeps its initial colour without one.
    bool have_header = false;
    int number = 0;
    for (const std::string& raw : raw_lines(text)) {
        Line line = split_comment(++number, raw);
        auto w = words(line.text);
        // Blank lines and lines with only a comment have no words left.
        if (w.empty()) continue;
        // The word count is part of each test, so a known keyword with missing or extra fields
        // ends in the general message below.
        if (w[0] == "header" && w.size() == 2) {
            table.header_word =
                uint16_t(number_in(w[1], 0, 0xFFFF, "the header word", origin, number));
            have_header = true;
        } else if (w[0] == "next" && w.size() == 2) {
            table.next_color = uint16_t(number_in(w[1], 0, 5, "the next colour", origin, number));
        } else if (w[0] == "row" && w.size() == 4) {
            // An eleventh row is refused at its own line; too few rows show only after the loop.
            if (table.rows.size() == kScoreRows) fail(origin, number, "the table has ten rows");
            ScoreRow row;
            row.name = w[1];
            // No test for an empty name is needed, as words never yields an empty string.
            bool good = row.name.size() <= kNameChars &&
                        std::all_of(row.name.begin(), row.name.end(), [](char c) {
                            return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
                        });
            if (!good)
                fail(origin, number, "a name is 1 to 10 of A-Z, 0-9 and '-', not '" + w[1] + "'");
            row.level = int(number_in(w[2], 0, 999, "the level", origin, number));
            row.score = int32_t(number_in(w[3], 0, 9999999, "the score", origin, number));
            // Equal scores pass, so 500, 500, 300 is accepted while 500, 600 is not. The first row
            // has nothing above it to compare with.
            if (!table.rows.empty() && row.score > table.rows.back().score)
                fail(origin, number,
                     "scores go from the best down; this one is higher than the row above");
            table.rows.push_back(row);
        } else {
            fail(origin, number, "expected 'header WORD', 'next COLOUR' or 'row NAME LEVEL SCORE'");
        }
    }
    if (!have_header) throw Error(origin + ": no 'header' line");
    if (table.rows.size() != kScoreRows)
        throw Error(origin + ": " + std::to_string(table.rows.size()) +
                    " rows; the table has exactly ten");
    return table;
}

} // namespace kelasset
