// Demo files: parsing, key names, and the recorder.
#include "platform/host/demo.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

#include "machine/os_files.h"
#include "platform/host/printable.h"

namespace host {

namespace {

// Turns demo text into a Demo and back, and records one live. Reading and writing share the key
// table, through key_from_name and key_name, and the row words, so a written line parses again.
// The recorder must be opened first, which writes the header and the seed; each key then adds a
// line. A failed write closes the file and keeps the reason, and later keys are ignored until the
// next open.
struct NamedKey {
    const char* name;
    uint8_t ascii;
    uint8_t scan;
};

// Named keys with the BIOS codes they produce.
constexpr NamedKey kNamedKeys[] = {
    {"Esc", 27, 0x01},   {"Enter", 13, 0x1C}, {"Backspace", 8, 0x0E}, {"Tab", 9, 0x0F},
    {"Space", 32, 0x39}, {"Up", 0, 72},       {"Down", 0, 80},        {"Left", 0, 75},
    {"Right", 0, 77},    {"PageUp", 0, 73},   {"PageDown", 0, 81},    {"Home", 0, 71},
    {"End", 0, 79},      {"Insert", 0, 82},   {"Delete", 0, 83},      {"F1", 0, 59},
    {"F2", 0, 60},       {"F3", 0, 61},       {"F4", 0, 62},          {"F5", 0, 63},
    {"F6", 0, 64},       {"F7", 0, 65},       {"F8", 0, 66},          {"F9", 0, 67},
    {"F10", 0, 68},
};

// Nineteen digits always fit in 64 bits. The end check refuses a number with anything after it,
// such as "12x".
bool parse_number(std::string_view text, uint64_t& value) {
    if (text.empty() || text.size() > 19) return false;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size();
}

// Twelve characters are enough for the longest 32-bit value, "-2147483648" with its 11. `value`
// may already be overwritten when the range check fails.
bool parse_signed(std::string_view text, int64_t lowest, int64_t highest, int64_t& value) {
    if (text.empty() || text.size() > 12) return false;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size() && value >= lowest &&
           value <= highest;
}

// "TICK NAME\n", or empty for a key that has no name.
std::string key_line(uint64_t tick, uint8_t ascii, uint8_t scan) {
    std::string name = key_name(ascii, scan);
    if (name.empty()) return {};
    return std::to_string(tick) + " " + name + "\n";
}

constexpr std::string_view kRowComment = "# row ";

// The carriage return goes from the end only, which is where files with CRLF line ends leave one.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

} // namespace

// An A, a blank and a B followed by blanks give "A.B". The trimming stops at one character, so an
// all-blank name stays "." and differs from the empty string that means a refused character.
std::string name_word(const std::array<uint16_t, kRowNameChars>& name) {
    std::string word;
    for (uint16_t ch : name) {
        if (ch == 0)
            word += '.';
        else if ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-')
            word += char(ch);
        else
            return {};
    }
    while (word.size() > 1 && word.back() == '.') word.pop_back();
    return word;
}

// A dot skips its place and leaves the zero that fill() put there. A bad character returns with
// `name` partly filled, which is why row_from_words reads into a row of its own.
bool name_from_word(std::string_view word, std::array<uint16_t, kRowNameChars>& name) {
    if (word.empty() || word.size() > size_t(kRowNameChars)) return false;
    name.fill(0);
    for (size_t k = 0; k < word.size(); ++k) {
        const char c = word[k];
        if (c == '.') continue;
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) return false;
        name[k] = uint16_t(c);
    }
    return true;
}

// A name that name_word refuses leaves only two words on the line, and row_from_words turns that
// down for want of a score.
std::string row_words(const ScoreRow& row) {
    return name_word(row.name) + " " + std::to_string(row.level) + " " + std::to_string(row.score);
}

bool row_from_words(std::string_view text, ScoreRow& row) {
    std::string_view words[3];
    // Once the text runs out, the words left over are empty and fail the checks below; a fourth
    // word is caught as text still remaining.
    for (std::string_view& w : words) {
        text = trim(text);
        const size_t space = text.find_first_of(" \t");
        w = text.substr(0, space);
        text = space == std::string_view::npos ? std::string_view() : text.substr(space);
    }
    int64_t level = 0, score = 0;
    ScoreRow r;
    if (!trim(text).empty() || !name_from_word(words[0], r.name) ||
        !parse_signed(words[1], std::numeric_limits<int16_t>::min(),
                      std::numeric_limits<int16_t>::max(), level) ||
        !parse_signed(words[2], std::numeric_limits<int32_t>::min(),
                      std::numeric_limits<int32_t>::max(), score))
        return false;
    r.level = int16_t(level);
    r.score = int32_t(score);
    row = r;
    return true;
}

std::string describe_row(const ScoreRow& row) {
    std::string name;
    // Unlike name_word this refuses nothing: a character outside visible ASCII shows as a space,
    // and the blanks at the end are then cut.
    for (uint16_t ch : row.name) name += ch > 32 && ch < 127 ? char(ch) : ' ';
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name.empty()) name = "(no name)";
    return name + ", level " + std::to_string(row.level) + ", " + std::to_string(row.score) +
           " points";
}

bool key_from_name(std::string_view name, uint8_t& ascii, uint8_t& scan) {
    for (const NamedKey& k : kNamedKeys) {
        if (name == k.name) {
            ascii = k.ascii;
            scan = k.scan;
            return true;
        }
    }
    // A plain character carries no scan code in a demo, so it is read back with 0. A space is not
    // accepted here, only its name from the table.
    if (name.size() == 1 && name[0] > 32 && name[0] < 127) {
        ascii = uint8_t(name[0]);
        scan = 0;
        return true;
    }
    return false;
}

std::string key_name(uint8_t ascii, uint8_t scan) {
    // A nonzero ASCII code decides alone, so 13 is "Enter" whatever its scan code. Extended keys
    // all have ASCII 0 and are told apart by the scan code.
    for (const NamedKey& k : kNamedKeys)
        if (ascii == k.ascii && (ascii != 0 || scan == k.scan)) return k.name;
    if (ascii > 32 && ascii < 127) return std::string(1, char(ascii));
    return {};
}

// Walks the lines through three stages: header, seed, keys. `demo` is reset first, and after a
// failure it holds what was read before the bad line.
bool parse_demo(std::string_view text, Demo& demo, std::string& error) {
    demo = Demo{};
    int line_no = 0;
    int stage = 0; // 0: header, 1: seed, 2: keys
    uint64_t last_tick = 0;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view raw = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        ++line_no;
        std::string_view line = trim(raw);
        auto fail = [&](const std::string& what) {
            error = "demo line " + std::to_string(line_no) + ": " + what;
            return false;
        };
        // This must come before comments are skipped, as a row line is one. The first row that
        // parses is kept, at any stage; a malformed one is passed over like other comments.
        if (line.substr(0, kRowComment.size()) == kRowComment && !demo.row) {
            ScoreRow row;
            if (row_from_words(line.substr(kRowComment.size()), row)) demo.row = row;
        }
        if (line.empty() || line.front() == '#') continue;
        if (stage == 0) {
            if (line != "kel-demo 1") return fail("expected \"kel-demo 1\"");
            stage = 1;
            continue;
        }
        if (stage == 1) {
            uint64_t seed = 0;
            // parse_number accepts values beyond 32 bits, so the range is checked here, before the
            // cast below could cut the seed short.
            if (line.substr(0, 5) != "seed " || !parse_number(trim(line.substr(5)), seed) ||
                seed > 0xFFFFFFFFull)
                return fail("expected \"seed N\" with N from 0 to 4294967295");
            demo.seed = uint32_t(seed);
            stage = 2;
            continue;
        }
        size_t space = line.find(' ');
        if (space == std::string_view::npos) return fail("expected \"TICK KEY\"");
        uint64_t tick = 0;
        if (!parse_number(line.substr(0, space), tick) || tick > (1ull << 40))
            return fail("not a tick number: " + printable(line.substr(0, space)));
        // Equal ticks pass, since several keys may enter the buffer in one tick.
        if (tick < last_tick) return fail("ticks go down");
        std::string_view name = trim(line.substr(space + 1));
        DemoKey key;
        key.tick = tick;
        if (!key_from_name(name, key.ascii, key.scan))
            return fail("unknown key: " + printable(name));
        demo.keys.push_back(key);
        last_tick = tick;
    }
    // Only the header and the seed are required: a demo without keys is valid.
    if (stage < 2) {
        error =
            stage == 0 ? "demo: empty file, expected \"kel-demo 1\"" : "demo: no \"seed N\" line";
        return false;
    }
    return true;
}

bool load_demo(const std::string& path, Demo& demo, std::string& error) {
    // A FIFO or a device would never end (or never begin): only a regular file is a demo.
    std::string why, all;
    if (!os::read_regular_file(path, kMaxDemoBytes, all, why)) {
        error = "cannot read demo " + printable(path, kShownPathBytes) + ": " + why;
        return false;
    }
    if (!parse_demo(all, demo, error)) {
        error = printable(path, kShownPathBytes) + ": " + error;
        return false;
    }
    return true;
}

std::string format_demo(const Demo& demo) {
    std::string text = "kel-demo 1\nseed " + std::to_string(demo.seed) + "\n";
    if (demo.row) text += std::string(kRowComment) + row_words(*demo.row) + "\n";
    for (const DemoKey& k : demo.keys) text += key_line(k.tick, k.ascii, k.scan);
    return text;
}

DemoRecorder::~DemoRecorder() {
    close();
}

// Ends any earlier recording first. check() closes the file when the header cannot be written, so
// the pointer tells whether recording really began.
bool DemoRecorder::open(const std::string& path, uint32_t seed) {
    close();
    error_.clear();
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        error_ = std::strerror(errno);
        return false;
    }
    std::fprintf(file_, "kel-demo 1\nseed %u\n", seed);
    check();
    return file_ != nullptr;
}

void DemoRecorder::key(uint64_t tick, uint8_t ascii, uint8_t scan) {
    if (!file_) return;
    const std::string line = key_line(tick, ascii, scan);
    if (line.empty()) return; // a key that demos cannot name is not recorded
    std::fputs(line.c_str(), file_);
    check();
}

// Flushing here shows a failure at the line that caused it. errno is cleared first so that a stale
// value is not reported, and the reason is taken before fclose can change it. The file must be
// open, which both callers ensure.
void DemoRecorder::check() {
    errno = 0;
    if (std::fflush(file_) == 0 && !std::ferror(file_)) return;
    error_ = errno ? std::strerror(errno) : "the file took no more";
    std::fclose(file_);
    file_ = nullptr;
}

void DemoRecorder::close() {
    if (!file_) return;
    errno = 0;
    // Closing can itself report a failed write, but an earlier error is kept. The pointer is
    // cleared either way, because the stream is gone after fclose even when it fails.
    if (std::fclose(file_) != 0 && error_.empty())
        error_ = errno ? std::strerror(errno) : "the file could not be closed";
    file_ = nullptr;
}

} // namespace host
