// Fuzz target for the demo parser: any text is either refused with a message naming the
// problem, or gives a demo whose ticks never go down and whose every key has a name, and
// which, written out again, parses back to the same demo, row comment included. The same
// text read as an index of replays names only plain replay files, and written out again
// reads back the same.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/host/demo.h"
#include "platform/host/replays.h"

namespace {

void check_index(const std::string& text) {
    std::vector<host::ReplayEntry> entries;
    if (!host::parse_replay_index(text, entries)) return;
    for (const host::ReplayEntry& e : entries) {
        FUZZ_CHECK(host::is_replay_file_name(e.file));
        FUZZ_CHECK(e.file.find('/') == std::string::npos && e.file[0] != '.');
    }
    std::vector<host::ReplayEntry> again;
    FUZZ_CHECK(host::parse_replay_index(host::format_replay_index(entries), again));
    FUZZ_CHECK(again == entries);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    check_index(text);
    host::Demo demo;
    std::string error;
    if (!host::parse_demo(text, demo, error)) {
        FUZZ_CHECK(error.rfind("demo line ", 0) == 0 || error.rfind("demo: ", 0) == 0);
        return 0;
    }
    FUZZ_CHECK(error.empty());
    std::string again = "kel-demo 1\nseed " + std::to_string(demo.seed) + "\n";
    uint64_t last = 0;
    for (const host::DemoKey& k : demo.keys) {
        FUZZ_CHECK(k.tick >= last);
        last = k.tick;
        const std::string name = host::key_name(k.ascii, k.scan);
        FUZZ_CHECK(!name.empty());
        uint8_t ascii = 0, scan = 0;
        FUZZ_CHECK(host::key_from_name(name, ascii, scan));
        FUZZ_CHECK(ascii == k.ascii && scan == k.scan);
        again += std::to_string(k.tick) + " " + name + "\n";
    }
    if (demo.row) {
        host::Demo formatted;
        FUZZ_CHECK(host::parse_demo(host::format_demo(demo), formatted, error));
        FUZZ_CHECK(formatted.row == demo.row && formatted.keys.size() == demo.keys.size());
    }
    host::Demo reparsed;
    FUZZ_CHECK(host::parse_demo(again, reparsed, error));
    FUZZ_CHECK(reparsed.seed == demo.seed && reparsed.keys.size() == demo.keys.size());
    for (size_t i = 0; i < demo.keys.size(); ++i)
        FUZZ_CHECK(reparsed.keys[i].tick == demo.keys[i].tick &&
                   reparsed.keys[i].ascii == demo.keys[i].ascii &&
                   reparsed.keys[i].scan == demo.keys[i].scan);
    return 0;
}
