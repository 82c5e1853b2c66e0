// The test host.
#include "support/test_machine.h"

#include <memory>

#include "game/state.h"

namespace test {

namespace {
// Replaced by each fresh_machine() call, after which references to the earlier host no longer
// hold. Null until the first call, so host() must come after it.
std::unique_ptr<TestHost> g_host;
} // namespace

// Delivers what has fallen due, late entries included, in the order queued and not sorted by tick:
// at tick 10, a key queued for 9 goes in before one queued afterwards for 5.
void TestHost::begin_tick(pc::Machine& m) {
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->tick <= m.tick()) {
            m.push_key(it->ascii, it->scan);
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = actions_.begin(); it != actions_.end();) {
        if (it->first <= m.tick()) {
            auto action = std::move(it->second);
            // Taken off the list before it runs, so an action that throws does not come up again.
            it = actions_.erase(it);
            action();
        } else {
            ++it;
        }
    }
}

void TestHost::end_tick(pc::Machine& m) {
    tick_ends.push_back(m.tick());
    if (m.tick() >= tick_limit) throw TickLimit{};
}

void TestHost::key_starved(pc::Machine& m) {
    (void)m;
    // A key queued for a later tick holds the exception back, and the game waits on for it.
    if (throw_when_starved && pending_.empty()) throw KeyStarved{};
}

void TestHost::console_write(pc::Machine& m, const char* text) {
    (void)m;
    console += text;
}

void TestHost::exit_process(pc::Machine& m, int status) {
    (void)m;
    throw Exit{status};
}

void TestHost::on_mode_set(pc::Machine& m, uint8_t mode) {
    (void)m;
    modes.push_back(mode);
}

void TestHost::on_speaker(pc::Machine& m, uint32_t divisor) {
    speaker.push_back({m.tick(), divisor});
}

void TestHost::on_key_read(pc::Machine& m, uint8_t code) {
    (void)m;
    keys_read.push_back(code);
}

void TestHost::on_file_written(pc::Machine& m, const char* name) {
    (void)m;
    files_written.push_back(name);
    file_events.push_back(std::string("write ") + name);
}

void TestHost::begin_file_update(pc::Machine& m, const char* name) {
    file_events.push_back(std::string("begin ") + name);
    pc::Host::begin_file_update(m, name);
}

void TestHost::end_file_update(pc::Machine& m, const char* name) {
    file_events.push_back(std::string("end ") + name);
    pc::Host::end_file_update(m, name);
}

void TestHost::key_at(uint64_t tick, uint8_t ascii, uint8_t scan) {
    pending_.push_back({tick, ascii, scan});
    // The current tick may have begun already, so a key that is due goes in at once; any actions
    // that are due run with it.
    if (tick <= pc::machine().tick()) begin_tick(pc::machine());
}

void TestHost::at(uint64_t tick, std::function<void()> action) {
    actions_.push_back({tick, std::move(action)});
}

void TestHost::text_at(uint64_t tick, const std::string& text) {
    for (char c : text) key_at(tick, uint8_t(c));
}

std::vector<std::pair<int, uint64_t>> TestHost::tones() const {
    std::vector<std::pair<int, uint64_t>> out;
    for (size_t i = 0; i < speaker.size(); ++i) {
        if (speaker[i].divisor == 0) continue;
        // A tone lasts until the next event, stop or not: a start at tick 10 and a stop at 14 give
        // 4 ticks. The last event has nothing to end it and counts 0.
        uint64_t end = i + 1 < speaker.size() ? speaker[i + 1].tick : speaker[i].tick;
        out.push_back({int(pc::kPitInputHz / speaker[i].divisor), end - speaker[i].tick});
    }
    return out;
}

std::string built_data_dir() {
    return std::string(KEL_BINARY_DIR) + "/data-dist";
}

TestHost& fresh_machine(const std::string& data_dir) {
    g_host = std::make_unique<TestHost>();
    pc::Machine& m = pc::machine();
    m.attach(g_host.get());
    m.reset();
    m.set_data_dir(data_dir.empty() ? built_data_dir() : data_dir);
    kel::reset_all_state();
    m.start();
    return *g_host;
}

TestHost& host() {
    return *g_host;
}

} // namespace test
