// What every host does the same way: keys from a demo and from the host, the recorder,
// the trace, snapshots, the WAV file, the tick limit, and the replay kept of a game that
// enters the table (or the check of a watched one). A host derives from Session and adds
// its own picture, sound device, input and pacing.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "machine/machine.h"
#include "platform/host/demo.h"
#include "platform/host/options.h"
#include "platform/host/replays.h"
#include "platform/host/speaker_synth.h"
#include "platform/host/wav_writer.h"

namespace host {

// The machine's calls that keep the run's record (trace, recording, WAV, snapshots, tick
// limit) are final: a host adds its own work in the protected hooks, which have nothing to
// pass on.
// The exit status of a run whose output (trace, demo recording, WAV, snapshot) could not be
// written whole, whatever the game's own status was.
constexpr int kOutputFailedStatus = 3;

class Session : public pc::Host {
  public:
    explicit Session(const Options& options);
    ~Session() override;

    // Reads the demo, checks every output's place (its folder is there and can be written,
    // and it is none of the game's data files, whose folders the machine must know by now),
    // opens the recorder, trace and WAV file, then the host's own devices. False with
    // `error` set on failure: nothing has run yet.
    bool open(std::string& error);
    // Seeds the machine's time of day (from --seed, the demo or the real clock).
    void prepare(pc::Machine& m);

    void begin_tick(pc::Machine& m) final;
    void end_tick(pc::Machine& m) final;
    // Headless runs end here once the demo has no more keys to give; a host with keys of its
    // own decides otherwise.
    void key_starved(pc::Machine& m) override;
    // Standard output; a host may show the message its own way instead.
    void console_write(pc::Machine& m, const char* text) override;
    [[noreturn]] void exit_process(pc::Machine& m, int status) final;
    void on_mode_set(pc::Machine& m, uint8_t mode) final;
    void on_speaker(pc::Machine& m, uint32_t divisor) final;
    void on_key_read(pc::Machine& m, uint8_t code) final;
    void on_file_written(pc::Machine& m, const char* name) final;
    // Says on standard error where the game looked, before the game's own message.
    void on_file_unreadable(pc::Machine& m, const char* name, const char* why) override;

    // A signal (hang-up, quit, and where no one else takes them, interrupt and terminate)
    // asked the game to end. The handler only notes it; the game's own way out is taken at
    // the next tick, as when the player closes the window. A second such signal ends the
    // process at once.
    static bool quit_signalled();

    const Options& options() const { return options_; }
    bool demo_has_more_keys() const { return demo_next_ < demo_.keys.size(); }
    // Ends the run from the host's side (trace "stop"), exit status 0.
    [[noreturn]] void stop(pc::Machine& m, const char* reason);
    // The game's own way out (restore text mode, save the table, exit), for a host whose
    // player closes the window. Set by main, which knows the game; hosts call it from a wait
    // through quit_for_player.
    std::function<void()> on_quit_request;
    // The row of this game's own entry in the table being saved, or -1; asked as each save of
    // the high-score table completes. Set by main, which knows the game; a session without it
    // keeps no replay (and a watched one sees no entry).
    std::function<int()> own_entry_row;
    // Plays the replay of `plan` instead of a demo, on a private copy of the table that the
    // plan gives, keeps no replay, and ends saying whether the game earned the row again
    // (status 0) or not (status 1). Call before open.
    void watch(const WatchPlan& plan);

  protected:
    // The player closed the window: the game's own way out, from within one of its waits.
    [[noreturn]] void quit_for_player(pc::Machine& m);
    // Enters a key from the host's own input (recorded when recording). False if dropped.
    bool enter_key(pc::Machine& m, uint8_t ascii, uint8_t scan);
    // Host hooks. open_devices runs at the end of open. poll_input runs at the start of
    // every tick, after the demo's keys; present and pace at its end, after snapshots and
    // sound.
    virtual bool open_devices(std::string& error) {
        (void)error;
        return true;
    }
    virtual void poll_input(pc::Machine& m) { (void)m; }
    virtual void present(pc::Machine& m) { (void)m; }
    virtual void pace(pc::Machine& m) { (void)m; }
    // Sound of one ended tick, already rendered for the WAV file; hosts with a device
    // queue the state for their own synthesis.
    virtual void speaker_tick(pc::Machine& m, const pc::SpeakerState& state) {
        (void)m, (void)state;
    }
    // The game read a key code, or wrote a data file; both are already in the trace.
    virtual void key_read(pc::Machine& m, uint8_t code) { (void)m, (void)code; }
    virtual void file_written(pc::Machine& m, const char* name) { (void)m, (void)name; }
    // A save of the table changed the replays beside it (for a host whose storage keeps its
    // own copy of the files); called within the save, under the table's lock.
    virtual void replays_changed(pc::Machine& m, const ReplayReport& report) {
        (void)m, (void)report;
    }
    // Called once before the process ends, after the trace is closed.
    virtual void shutdown() {}
    // How the process finally ends; tests replace it with a throw.
    [[noreturn]] virtual void end_process(int status);

    void record(pc::Machine& m, uint8_t ascii, uint8_t scan);
    void trace(pc::Machine& m, const char* event, const std::string& fields);
    void write_snapshot(pc::Machine& m, const std::string& path);
    // The player's screenshot: the picture, each pixel enlarged to x_factor x y_factor, as
    // the first free kel-NNNN.png of `folder` (made if it is not there), always a file made
    // new (never through a name that is taken, a link included). Returns its path, or empty
    // with `why` set when none could be made.
    std::string save_screenshot(pc::Machine& m, const std::string& folder, int x_factor,
                                int y_factor, std::string& why);
    void finish(pc::Machine& m);
    // An output could not be written: one line on standard error, and the run's status
    // becomes kOutputFailedStatus.
    void output_failed(const std::string& path, const std::string& why);
    // The status the process ends with when the game or the host asks for `status`: a
    // watched run's says whether its replay matched.
    int final_status(int status) const;

    Options options_;
    Demo demo_;
    size_t demo_next_ = 0;
    DemoRecorder recorder_;
    std::FILE* trace_ = nullptr;
    WavWriter wav_;
    SpeakerSynth wav_synth_;
    bool finished_ = false;
    bool finished_snapshots_taken_ = false; // the ending tick's snapshots are written
    bool output_failed_ = false;
    bool recorder_reported_ = false, wav_reported_ = false;

  private:
    void table_saved(pc::Machine& m);
    void report_watch();

    Demo played_; // this run's seed and every key that entered the buffer, for its replay
    ReplayKeeper keeper_;
    struct Watch {
        WatchPlan plan;
        std::string folder;             // the private copy of the table
        std::optional<ScoreRow> result; // the entry the watched game saved
        bool played_out = false;        // the game ended by itself, or waited after the last key
        bool stopped_by_player = false; // the window was closed
    };
    std::unique_ptr<Watch> watch_;
};

// Thrown by a Session whose end_process is set to throw (tests run many games in one
// process).
struct ProcessExit {
    int status;
};

} // namespace host
