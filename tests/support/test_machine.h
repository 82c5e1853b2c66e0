// A host for tests that drive game routines directly: keys queued by tick, every event
// recorded, and the end of the program turned into an exception.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "machine/machine.h"

namespace test {

struct Exit {
    int status;
};
struct TickLimit {};
struct KeyStarved {};

struct SpeakerEvent {
    uint64_t tick;
    uint32_t divisor; // 0: stopped
};

class TestHost : public pc::Host {
  public:
    void begin_tick(pc::Machine& m) override;
    void end_tick(pc::Machine& m) override;
    void key_starved(pc::Machine& m) override;
    void console_write(pc::Machine& m, const char* text) override;
    [[noreturn]] void exit_process(pc::Machine& m, int status) override;
    void on_mode_set(pc::Machine& m, uint8_t mode) override;
    void on_speaker(pc::Machine& m, uint32_t divisor) override;
    void on_key_read(pc::Machine& m, uint8_t code) override;
    void on_file_written(pc::Machine& m, const char* name) override;
    void begin_file_update(pc::Machine& m, const char* name) override;
    void end_file_update(pc::Machine& m, const char* name) override;

    // Keys entering the buffer at the start of `tick` (ascii 0: extended, `scan` its code).
    void key_at(uint64_t tick, uint8_t ascii, uint8_t scan = 0);
    void text_at(uint64_t tick, const std::string& text);
    // Runs `action` as `tick` begins, after that tick's keys: what happens meanwhile outside
    // the game (another copy of it saving its table, say).
    void at(uint64_t tick, std::function<void()> action);

    uint64_t tick_limit = 1'000'000;
    bool throw_when_starved = true;
    std::string console;
    std::vector<uint8_t> modes;
    std::vector<SpeakerEvent> speaker;
    std::vector<uint8_t> keys_read;
    std::vector<std::string> files_written;
    // "begin NAME", "write NAME" and "end NAME", in order: writes within their updates.
    std::vector<std::string> file_events;
    std::vector<uint64_t> tick_ends; // ticks that ended

    // Tones as (tone_hz, ticks sounded), from the speaker events.
    std::vector<std::pair<int, uint64_t>> tones() const;

  private:
    struct Pending {
        uint64_t tick;
        uint8_t ascii, scan;
    };
    std::vector<Pending> pending_;
    std::vector<std::pair<uint64_t, std::function<void()>>> actions_;
};

// Powers the machine on with a fresh TestHost, resets every game static, and points the
// data folder at `data_dir` (default: the pristine data files the build made).
TestHost& fresh_machine(const std::string& data_dir = "");
TestHost& host();
std::string built_data_dir();

} // namespace test
