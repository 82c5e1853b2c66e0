// The page's entry. The page turns its address into a command line (?seed=N as --seed N,
// ?demo=URL as --play of the fetched demo, ?volume=N, ?mute=1); from there the game starts
// as on every host, with the data files built into the page and the high scores (and the
// replays beside them) restored from the browser's storage. A replay to watch (?watch=N, or
// a shared one in the address's #replay=) plays on a table of its own.
#include <cstdio>
#include <emscripten.h>
#include <string>

#include "data/hiscores.h"
#include "game/game.h"
#include "machine/machine.h"
#include "machine/os_files.h"
#include "platform/host/options.h"
#include "platform/host/replays.h"
#include "platform/web/web_host.h"

// clang-format off
EM_JS(double, kel_page_setting, (const char* name), {
    return kelPage.setting(UTF8ToString(name));
});
EM_JS(void, kel_page_restore, (const char* dir), { kelPage.restore(UTF8ToString(dir)); });
EM_JS(void, kel_page_failed, (const char* message), { kelPage.failed(UTF8ToString(message)); });
EM_JS(double, kel_page_time_of_day_s, (), {
    var d = new Date();
    return d.getHours() * 3600 + d.getMinutes() * 60 + d.getSeconds();
});
// -1: no replay to watch; 0: the shared one, in kShared; 1..10: that row of the table.
EM_JS(int, kel_page_watch, (), { return kelPage.watch(); });
EM_JS(int, kel_page_keeps_scores, (), { return kelPage.keepsScores() ? 1 : 0; });
EM_JS(int, kel_page_checking, (), { return kelPage.checking() ? 1 : 0; });
// clang-format on

namespace {

// Where the build puts the data files inside the page.
constexpr const char* kDataDir = "/kel";
// Every game in the page is recorded, so that window.kel.recording() can hand it over.
constexpr const char* kRecordPath = "/session.demo";
// Where the page puts a shared replay's text, and the visitor's table for its list.
constexpr const char* kSharedPath = "/shared.demo";
constexpr const char* kVisitorDir = "/visitor";

// The replay the page asks to watch; false with `error` when there is none to watch.
bool plan_page_watch(int watch, host::WatchPlan& plan, std::string& error) {
    if (watch > 0) return host::plan_watch(kDataDir, watch, plan, error);
    host::KeptTable built_in; // a shared replay plays on the table the page comes with
    std::string text, why;
    if (!host::read_kept_table(kDataDir, built_in, error)) return false;
    if (!os::read_regular_file(kSharedPath, host::kMaxDemoBytes, text, why)) {
        error = "the shared replay is gone: " + why;
        return false;
    }
    return host::plan_shared_watch(built_in.table, built_in.next_color, text, plan, error);
}

web::PageSettings page_settings() {
    web::PageSettings s;
    s.speed = int(kel_page_setting("speed")); // checked by the page before the game starts
    s.shows = kel_page_checking() == 0;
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
    // A check of a replay runs as a headless one does: to the replay's end, and it says so.
    options.headless = kel_page_checking() != 0;
    options.data_dir = kDataDir;
    if (options.record_path.empty()) options.record_path = kRecordPath;
    // The seed is the time of day by the page's clock, as on the PC.
    if (!options.seed && options.play_path.empty())
        options.seed = uint32_t(kel_page_time_of_day_s());
    kel_page_restore(kDataDir);

    static web::WebHost session(options, page_settings());
    const int watch = kel_page_watch();
    if (watch >= 0) {
        host::WatchPlan plan;
        if (!plan_page_watch(watch, plan, error)) {
            kel_page_failed(error.c_str());
            return 2;
        }
        session.watch(plan);
    }
    // A game that keeps its scores keeps its replay; a watched one looks for its entry.
    if (kel_page_keeps_scores() || watch >= 0)
        session.own_entry_row = [] { return kel::unsaved_entry_row(); };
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

// The rows of the visitor's table, which the page puts in kVisitorDir with the index of its
// replays, each row with its replay, as JSON for the page's list.
extern "C" EMSCRIPTEN_KEEPALIVE const char* kel_web_rows() {
    static std::string json;
    host::KeptTable kept;
    std::string error;
    json = host::read_kept_table(kVisitorDir, kept, error) ? host::rows_json(kept) : "null";
    return json.c_str();
}
