// The page's entry. The page turns its address into a command line (?seed=N as --seed N,
// ?demo=URL as --play of the fetched demo, ?volume=N, ?mute=1); from there the game starts
// as on every host, with the data files built into the page and the high scores restored
// from the browser's storage.
#include <cstdio>
#include <emscripten.h>
#include <string>

#include "game/game.h"
#include "machine/machine.h"
#include "platform/host/options.h"
#include "platform/web/web_host.h"

// clang-format off
EM_JS(double, kel_page_setting, (const char* name), {
    return kelPage.setting(UTF8ToString(name));
});
EM_JS(void, kel_page_restore, (const char* dir), { kelPage.restore(UTF8ToString(dir)); });
EM_JS(void, kel_page_failed, (const char* message), { kelPage.failed(UTF8ToString(message)); });
// clang-format on

namespace {

// Where the build puts the data files inside the page.
constexpr const char* kDataDir = "/kel";
// Every game in the page is recorded, so that window.kel.recording() can hand it over.
constexpr const char* kRecordPath = "/session.demo";

web::PageSettings page_settings() {
    web::PageSettings s;
    s.speed = int(kel_page_setting("speed")); // checked by the page before the game starts
    return s;
}

} // namespace

int main(int argc, char** argv) {
    host::Options options;
    std::string out, error;
    if (host::parse_options(argc, argv, options, out, error) != host::ParseResult::Run) {
        kel_page_failed(error.empty() ? "unusable page address" : error.c_str());
        return 2;
    }
    options.headless = false;
    options.data_dir = kDataDir;
    if (options.record_path.empty()) options.record_path = kRecordPath;
    kel_page_restore(kDataDir);

    static web::WebHost session(options, page_settings());
    if (!session.open(error)) {
        kel_page_failed(error.c_str());
        return 2;
    }
    pc::Machine& m = pc::machine();
    m.set_data_dir(kDataDir);
    m.attach(&session);
    session.prepare(m);
    m.start();
    kel::game_main();
}
