// The virtual PC: plain state (frame buffer, DAC, PIT channel 2, speaker gate, BIOS tick
// clock, type-ahead buffer) plus the Host seam through which a host presents it, feeds it
// keys and ends the program. The game reaches it only through pc.h.
#pragma once

#include <cstdint>
#include <string>

#include "machine/memory_files.h"
#include "machine/pc.h"

namespace pc {

class Machine;

// What a host does for the machine. All calls come from the game's one thread.
class Host {
  public:
    virtual ~Host() = default;
    // A tick begins: enter the keys that arrive at its start (Machine::push_key).
    virtual void begin_tick(Machine& m) = 0;
    // The game waits and the current tick ends: present, feed sound, pace to the wall clock.
    virtual void end_tick(Machine& m) = 0;
    // read_key found nothing waiting and is about to wait a tick for a key.
    virtual void key_starved(Machine& m) { (void)m; }
    virtual void console_write(Machine& m, const char* text) = 0;
    [[noreturn]] virtual void exit_process(Machine& m, int status) = 0;
    // Whether the display can show `mode`; a host with no screen refuses the graphics mode,
    // and the mode set then leaves the display as it was.
    virtual bool takes_mode(Machine& m, uint8_t mode) {
        (void)m, (void)mode;
        return true;
    }
    // Events, in the order they happen.
    virtual void on_mode_set(Machine& m, uint8_t mode) { (void)m, (void)mode; }
    // The speaker starts sounding with `divisor`, or changes divisor while sounding; 0: stops.
    virtual void on_speaker(Machine& m, uint32_t divisor) { (void)m, (void)divisor; }
    virtual void on_key_read(Machine& m, uint8_t code) { (void)m, (void)code; }
    virtual void on_file_written(Machine& m, const char* name) { (void)m, (void)name; }
    // The data file `name` could not be read, for `why` (the folder is m.dir_of(name)).
    virtual void on_file_unreadable(Machine& m, const char* name, const char* why) {
        (void)m, (void)name, (void)why;
    }

    // Another copy of the game may share the data files: a second process, a second browser
    // tab. The game reads a data file and writes it back between these two calls (pc.h's
    // lock_data_file and unlock_data_file), and another copy must not come between. The
    // default holds the advisory lock of the file's folder (flock), which every native copy
    // takes; a host whose copies meet elsewhere (browser tabs) puts its own lock here and
    // brings its storage up to date: read it in at the beginning, store it at the end.
    // Calls never nest.
    virtual void begin_file_update(Machine& m, const char* name);
    virtual void end_file_update(Machine& m, const char* name);

  private:
    int folder_lock_ = -1; // the default's lock, held from begin to end
};

struct SpeakerState {
    bool sounding = false;
    uint32_t divisor = kPitLargestDivisor; // 1..65536; the PIT reads a programmed 0 as 65536
    uint32_t tone_hz_x1000() const { return uint32_t(uint64_t(kPitInputHz) * 1000 / divisor); }
};

// The one data file the game writes.
constexpr const char* kScoresFileName = "hiscores.kel";

class Machine {
  public:
    // Power on: text mode, black DAC, silent speaker, empty buffer, tick 0 not yet begun.
    void reset();
    void attach(Host* host) { host_ = host; }
    Host* host() const { return host_; }

    // Starts tick 0 (its keys enter the buffer). Call once before the game runs.
    void start();

    // --- state the hosts read ---
    uint64_t tick() const { return tick_; } // the tick in progress
    uint8_t video_mode() const { return video_mode_; }
    bool graphics_mode() const { return video_mode_ == kModeVga320x200; }
    const uint8_t* frame_buffer() const { return vram_; }
    const uint8_t (*dac() const)[3] { return dac_; }
    SpeakerState speaker() const { return speaker_; }
    bool interrupts_enabled() const { return interrupts_enabled_; }
    // Set whenever the picture (frame buffer, DAC or mode) may have changed; hosts clear it.
    bool picture_dirty = true;

    // --- host input ---
    // Enters a key into the type-ahead buffer; false when the buffer is full (key dropped).
    bool push_key(uint8_t ascii, uint8_t scan);
    int keys_buffered() const { return key_count_ + (pending_scan_ >= 0 ? 1 : 0); }
    void set_time_of_day_s(uint32_t seconds) { time_of_day_s_ = seconds; }
    void set_data_dir(std::string dir) { data_dir_ = std::move(dir); }
    const std::string& data_dir() const { return data_dir_; }
    // The high-score file may live apart from the read-only assets (an installed game keeps
    // it in the player's own folder); empty means beside the assets.
    void set_scores_dir(std::string dir) { scores_dir_ = std::move(dir); }
    // The folder that holds the data file `name`.
    const std::string& dir_of(const char* name) const;
    // Full path of a data file, or empty when `name` is not a plain file name.
    std::string data_path(const char* name) const;
    // Data files in memory instead of the folders above (nullptr: the folders). The files
    // are the caller's and must outlive their use; a reset goes back to the folders, so
    // that no run reads another's files by mistake.
    void set_memory_files(MemoryFiles* files) { memory_files_ = files; }
    MemoryFiles* memory_files() const { return memory_files_; }

    // --- the services behind pc.h ---
    void set_mode(uint8_t mode);
    uint8_t* vram() {
        picture_dirty = true;
        return vram_;
    }
    void out(uint16_t port, uint8_t value);
    void out_string(uint16_t port, const uint8_t* data, int count);
    uint8_t in(uint16_t port);
    void set_interrupts(bool enabled) { interrupts_enabled_ = enabled; }
    int32_t clock_ms() const;
    uint32_t time_of_day_s() const;
    void wait_tick();
    bool key_waiting() const { return pending_scan_ >= 0 || key_count_ > 0; }
    uint8_t read_key();

  private:
    void update_speaker();

    Host* host_ = nullptr;
    uint64_t tick_ = 0;
    uint64_t bios_ticks_ = 0; // counts only while interrupts are enabled
    int32_t clock_ms_ = 0;    // what clock_ms reports for bios_ticks_
    bool interrupts_enabled_ = true;
    uint8_t video_mode_ = kModeText80x25;
    uint8_t vram_[kVramBytes] = {};
    uint8_t dac_[kDacEntries][3] = {};
    uint8_t dac_index_ = 0;
    uint8_t dac_component_ = 0;
    // PIT channel 2, programmed low byte then high byte.
    uint16_t pit_divisor_ = 0;
    uint8_t pit_low_byte_ = 0;
    bool pit_expect_high_ = false;
    uint8_t port61_ = 0;
    SpeakerState speaker_{};
    // Type-ahead buffer of (scan << 8 | ascii) entries.
    uint16_t keys_[kKeyBufferSlots] = {};
    int key_head_ = 0;
    int key_count_ = 0;
    int pending_scan_ = -1; // the scan code of an extended key whose 0 has been read
    uint32_t time_of_day_s_ = 0;
    std::string data_dir_ = ".";
    std::string scores_dir_;
    MemoryFiles* memory_files_ = nullptr;
};

// The one machine the game runs on.
Machine& machine();

// Converts a 6-bit DAC component to 8 bits, the one place colours are widened.
constexpr uint8_t dac_to_8bit(uint8_t v6) {
    return uint8_t(((v6 & 63) << 2) | ((v6 & 63) >> 4));
}

// Start of tick `tick` in audio samples at `sample_rate_hz`, exact in integers.
constexpr uint64_t tick_start_sample(uint64_t tick, uint32_t sample_rate_hz) {
    return tick * kPitTicksPerBiosTick * sample_rate_hz / kPitInputHz;
}
// Start of tick `tick` in microseconds of wall time.
constexpr uint64_t tick_start_us(uint64_t tick) {
    return tick * kPitTicksPerBiosTick * 1000000ull / kPitInputHz;
}

} // namespace pc
