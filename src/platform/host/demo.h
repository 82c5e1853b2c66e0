// Demo files: a seed and the keys that enter the keyboard buffer, tick by tick.
//
//   kel-demo 1
//   seed 4660
//   40 Space
//   41 Right
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct DemoKey {
    uint64_t tick = 0;
    uint8_t ascii = 0; // 0 for an extended key
    uint8_t scan = 0;
};

struct Demo {
    uint32_t seed = 0;
    std::vector<DemoKey> keys; // ticks never go down
};

// Parses demo text. On failure returns false with `error` naming the line.
bool parse_demo(std::string_view text, Demo& demo, std::string& error);
bool load_demo(const std::string& path, Demo& demo, std::string& error);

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
