// Fuzz target for the whole program: the four data files and the keys come from the input
// (see the container in fuzz_support.h), and the game runs headless from its first line
// for up to a few hundred ticks. It must end only the ways the game ends (a missing file
// with its message, the player's quit, the end of the table) or by the host's tick limit
// or lack of keys, and leave nothing in its folder but its four files.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/hiscores.h"
#include "fuzz_support.h"
#include "game/game.h"
#include "game/state.h"
#include "machine/dosfile.h"
#include "machine/machine.h"
#include "platform/host/session.h"

namespace {

constexpr uint64_t kTickLimit = 800;

class FuzzSession : public host::Session {
  public:
    FuzzSession(const host::Options& options, host::Demo demo) : Session(options) {
        demo_ = std::move(demo);
    }
    void console_write(pc::Machine& m, const char* text) override {
        (void)m;
        console += text;
    }
    std::string console;

  protected:
    [[noreturn]] void end_process(int status) override { throw host::ProcessExit{status}; }
};

// The keys a player can press: every printable character and every named key.
std::vector<host::DemoKey> key_set() {
    std::vector<host::DemoKey> keys;
    const char* named[] = {"Esc",  "Enter",  "Backspace", "Tab",    "Space",    "Up",
                           "Down", "Left",   "Right",     "PageUp", "PageDown", "Home",
                           "End",  "Insert", "Delete",    "F1",     "F10"};
    for (const char* name : named) {
        host::DemoKey k;
        host::key_from_name(name, k.ascii, k.scan);
        keys.push_back(k);
    }
    for (int c = 33; c < 127; ++c) keys.push_back({0, uint8_t(c), 0});
    return keys;
}

std::vector<std::string> folder_entries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<host::DemoKey> keys = key_set();
    const fuzz::Container c = fuzz::parse_container(data, size);
    const std::string& dir = fuzz::scratch_dir();
    for (const std::string& name : folder_entries(dir)) std::remove((dir + "/" + name).c_str());
    int first_absent = -1;
    for (int f = 0; f < 4; ++f) {
        if (c.files[f].present)
            fuzz::write_file(dir + "/" + fuzz::kDataFiles[f], c.files[f].bytes.data(),
                             c.files[f].bytes.size());
        else if (first_absent < 0)
            first_absent = f;
    }

    host::Demo demo;
    uint64_t tick = 0;
    for (size_t i = 0; i + 1 < c.keys.size(); i += 2) {
        tick += c.keys[i];
        host::DemoKey k = keys[c.keys[i + 1] % keys.size()];
        k.tick = tick;
        demo.keys.push_back(k);
    }
    host::Options options;
    options.headless = true;
    options.seed = c.seed;
    options.tick_limit = kTickLimit;
    FuzzSession session(options, std::move(demo));

    pc::Machine& m = pc::machine();
    m.attach(&session);
    m.reset();
    m.set_data_dir(dir);
    kel::reset_all_state();
    pc::file_faults() = {};
    session.prepare(m);
    int status = -1;
    try {
        m.start();
        kel::game_main();
    } catch (const host::ProcessExit& e) {
        status = e.status;
    }
    m.attach(nullptr);

    FUZZ_CHECK(status == 0 || status == 1);
    FUZZ_CHECK(m.tick() <= kTickLimit);
    FUZZ_CHECK(m.interrupts_enabled());
    static const char* const kMessages[4] = {
        "\aFile PLATE.KEL not found!", "\aFile PLATE.PLT not found!", "\aFile ALPHA.KEL not found!",
        "\aFile HISCORES.KEL not found!"};
    if (first_absent >= 0) {
        // The first missing file ends the program at start-up with its message.
        FUZZ_CHECK(status == 1 && session.console == kMessages[first_absent]);
    } else {
        FUZZ_CHECK(session.console.empty());
    }
    // The folder holds the four files (those that were there) and nothing half-written.
    for (const std::string& name : folder_entries(dir)) {
        bool known = false;
        for (const char* f : fuzz::kDataFiles) known = known || name == f;
        FUZZ_CHECK(known);
    }
    struct stat st {};
    if (first_absent < 0 && stat((dir + "/hiscores.kel").c_str(), &st) == 0 && status == 1)
        FUZZ_CHECK(st.st_size == kel::kHighScoreFileBytes);
    return 0;
}
