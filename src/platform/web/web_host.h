// The browser host: the picture on a canvas, the speaker through Web Audio, keys from the
// page, the high scores in the browser's storage, and ticks paced to the wall clock. The
// game's waits end in pace(), the one place where the page gets the browser back.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/host/session.h"
#include "platform/host/tick_schedule.h"

namespace web {

// What the page's address asks for beyond the shared command line.
struct PageSettings {
    int speed = 1;     // times real time, for tests
    bool shows = true; // false for a page nobody sees (the check of a replay)
};

class WebHost : public host::Session {
  public:
    WebHost(const host::Options& options, const PageSettings& settings);
    ~WebHost() override;

    // Queues a key for the start of the next tick; false when the game has no such key.
    bool queue_key(std::string_view name);
    void set_hidden(bool hidden) { hidden_ = hidden; }
    // The host whose keys the page's own controls feed (touch, gamepad, letter pad).
    static WebHost* active() { return active_; }

  protected:
    void poll_input(pc::Machine& m) override;
    void present(pc::Machine& m) override;
    void pace(pc::Machine& m) override;
    void speaker_tick(pc::Machine& m, const pc::SpeakerState& state) override;
    void file_written(pc::Machine& m, const char* name) override;
    // The replays beside the table go to the browser's storage with it.
    void replays_changed(pc::Machine& m, const host::ReplayReport& report) override;
    // The table is shared with the page's other tabs: taken under their common lock, read
    // in from the browser's storage first and stored back after.
    void begin_file_update(pc::Machine& m, const char* name) override;
    void end_file_update(pc::Machine& m, const char* name) override;
    [[noreturn]] void end_process(int status) override;

  private:
    // Whether the picture is the table screen asking for a name, which the page answers
    // with its letter pad on a touch screen.
    static bool asks_for_name(const pc::Machine& m);

    static WebHost* active_;

    PageSettings settings_;
    // Keys typed since the tick began, as BIOS entries (scan << 8 | ascii).
    static constexpr int kQueueSlots = 64;
    uint16_t queued_[kQueueSlots] = {};
    int queued_count_ = 0;
    bool hidden_ = false;
    bool asking_name_ = false;
    host::TickSchedule schedule_; // in microseconds of the page's clock
    double last_yield_ms_ = 0;
    // Made once the page knows the audio device's rate (after the first key or click).
    std::unique_ptr<host::SpeakerSynth> synth_;
    uint32_t synth_rate_hz_ = 0;
};

} // namespace web
