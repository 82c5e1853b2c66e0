// The browser host: the picture on a canvas, the speaker through Web Audio, keys from the
// page, the high scores in the browser's storage, and ticks paced to the wall clock. The
// game's waits end in pace(), the one place where the page gets the browser back.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/host/session.h"
#include "platform/host/tick_schedule.h"

namespace web {

// What the page's address asks for beyond the shared command line.
struct PageSettings {
    std::optional<uint64_t> pause_tick; // hold the picture once this tick has ended
    int speed = 1;                      // times real time, for tests
};

class WebHost : public host::Session {
  public:
    WebHost(const host::Options& options, const PageSettings& settings);
    ~WebHost() override;

    // Queues a key for the start of the next tick; false when the game has no such key.
    bool queue_key(std::string_view name);
    void set_hidden(bool hidden) { hidden_ = hidden; }

  protected:
    void poll_input(pc::Machine& m) override;
    void present(pc::Machine& m) override;
    void pace(pc::Machine& m) override;
    void speaker_tick(pc::Machine& m, const pc::SpeakerState& state) override;
    void file_written(pc::Machine& m, const char* name) override;
    [[noreturn]] void end_process(int status) override;

  private:
    PageSettings settings_;
    // Keys typed since the tick began, as BIOS entries (scan << 8 | ascii).
    static constexpr int kQueueSlots = 64;
    uint16_t queued_[kQueueSlots] = {};
    int queued_count_ = 0;
    bool hidden_ = false;
    host::TickSchedule schedule_; // in microseconds of the page's clock
    double last_yield_ms_ = 0;
    // Made once the page knows the audio device's rate (after the first key or click).
    std::unique_ptr<host::SpeakerSynth> synth_;
    uint32_t synth_rate_hz_ = 0;
};

} // namespace web
