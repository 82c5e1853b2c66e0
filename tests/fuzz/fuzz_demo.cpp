// Fuzz target for the demo parser: any text is either refused with a message naming the
// problem, or gives a demo whose ticks never go down and whose every key has a name, and
// which, written out again, parses back to the same demo.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/host/demo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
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
    host::Demo reparsed;
    FUZZ_CHECK(host::parse_demo(again, reparsed, error));
    FUZZ_CHECK(reparsed.seed == demo.seed && reparsed.keys.size() == demo.keys.size());
    for (size_t i = 0; i < demo.keys.size(); ++i)
        FUZZ_CHECK(reparsed.keys[i].tick == demo.keys[i].tick &&
                   reparsed.keys[i].ascii == demo.keys[i].ascii &&
                   reparsed.keys[i].scan == demo.keys[i].scan);
    return 0;
}
