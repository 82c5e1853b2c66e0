// Demo files: a seed and the keys that enter the keyboard buffer, tick by tick.
//
//   kel-demo 1
//   seed 4660
//   # row ZOE7 4 5000
//   40 Space
//   41 Right
//
// Lines starting with # are comments; "# row NAME LEVEL SCORE" says which row of the
// high-score table the recorded game earned.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct DemoKey {
    uint64_t tick = 0;
    uint8_t ascii = 0; // 0 for an extended key
    uint8_t scan = 0;
};

constexpr int kRowNameChars = 10;

// A row of the high-score table: ten name characters (0 a blank), the level and the score.
struct ScoreRow {
    std::array<uint16_t, kRowNameChars> name{};
    int16_t level = 0;
    int32_t score = 0;
    bool operator==(const ScoreRow&) const = default;
};

// A name as one word: A-Z, 0-9 and - as they are, a blank as '.', trailing blanks left
// out, an all-blank name as "."; empty when the name holds a character outside those.
std::string name_word(const std::array<uint16_t, kRowNameChars>& name);
// The name a word stands for: 1 to 10 of A-Z, 0-9, '-' and '.', padded with blanks.
bool name_from_word(std::string_view word, std::array<uint16_t, kRowNameChars>& name);
// "NAME LEVEL SCORE" as the comment line and the replays' index write it, and back.
std::string row_words(const ScoreRow& row);
bool row_from_words(std::string_view text, ScoreRow& row);
// How a player reads a row: "ZOE7, level 4, 5000 points".
std::string describe_row(const ScoreRow& row);

struct Demo {
    uint32_t seed = 0;
    std::vector<DemoKey> keys;   // ticks never go down
    std::optional<ScoreRow> row; // from a "# row" comment
};

// The largest demo file read: days of play, at a few bytes for each key.
constexpr size_t kMaxDemoBytes = 64 * 1024 * 1024;

// Parses demo text. On failure returns false with `error` naming the line.
bool parse_demo(std::string_view text, Demo& demo, std::string& error);
bool load_demo(const std::string& path, Demo& demo, std::string& error);
// The text of a demo, its row's comment line included; keys without a name are left out.
std::string format_demo(const Demo& demo);

// The demo name of a key ("Space", "Right", "q"), or empty when it has none.
std::string key_name(uint8_t ascii, uint8_t scan);
// The key a demo name stands for; false for an unknown name.
bool key_from_name(std::string_view name, uint8_t& ascii, uint8_t& scan);

// Writes a demo as it goes, flushed after every line.
class DemoRecorder {
  public:
    ~DemoRecorder();
    bool open(const std::string& path, uint32_t seed);
    void key(uint64_t tick, uint8_t ascii, uint8_t scan);
    void close();
    // False once a line could not be written (the file is then closed); error() says why.
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

  private:
    void check();

    std::FILE* file_ = nullptr;
    std::string error_;
};

} // namespace host
