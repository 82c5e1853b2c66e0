// The program's entry: reads the command line, picks a host, finds the data, powers on the
// virtual PC and hands it to the game; or lists the table and its replays.
//
// Built twice on Linux: `kel`, which a player starts, holds everything but the window, so
// that a headless replay or --version starts at once, without loading SDL and the
// libraries behind it; a game in a window is handed over (exec, same process, same
// arguments) to `kel-desktop`, the same program with the desktop host, beside it or in
// its libexec folder once installed.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#ifdef KEL_DESKTOP_PROGRAM
#include <unistd.h>
#endif

#include "data/hiscores.h"
#include "game/game.h"
#include "machine/machine.h"
#include "machine/os_files.h"
#include "platform/headless/headless_host.h"
#include "platform/host/data_dir.h"
#include "platform/host/no_screen_host.h"
#include "platform/host/options.h"
#include "platform/host/replays.h"
#include "platform/host/settings.h"
#include "platform/host/xdg_dirs.h"
#ifdef KEL_HAVE_DESKTOP
#include "platform/desktop/desktop_host.h"
#endif
#ifdef _WIN32
#include <windows.h>
#endif

namespace {

#ifndef _WIN32
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}
#endif

#ifdef KEL_DESKTOP_PROGRAM
// Becomes the window's program; returns only when it cannot, with `why` set.
void hand_over_to_window(char** argv, std::string& why) {
    const std::string here = os::executable_dir();
    if (here.empty()) {
        why = "cannot tell where kel lives";
        return;
    }
    // Beside kel in a build; in the libexec folder of an installed tree.
    for (const std::string& dir : {here, here + "/" + KEL_DESKTOP_INSTALLED_DIR}) {
        const std::string program = dir + "/" + KEL_DESKTOP_PROGRAM;
        if (::access(program.c_str(), X_OK) != 0) continue;
        ::execv(program.c_str(), argv);
        why = program + ": " + std::strerror(errno);
        return;
    }
    why = std::string("no ") + KEL_DESKTOP_PROGRAM + " beside " + here;
}
#endif

host::DataDirs find_data(const host::Options& options) {
    if (options.headless) {
        const std::string dir = options.data_dir.value_or(".");
        return {dir, dir};
    }
    // A windowed game also runs from anywhere once installed.
    host::DataDirInputs in;
    in.option = options.data_dir;
#ifdef _WIN32
    // The game's folder holds the program and its data folder.
    in.game_dir = os::executable_dir();
    if (!in.game_dir.empty()) in.install_dir = in.game_dir + "\\data";
    in.app_data = os::app_data_dir();
#else
    // An installed tree keeps its data at a fixed place from the program: moved, it still
    // works. Run from a build, that place holds nothing.
    const std::string here = os::executable_dir();
    if (!here.empty()) in.install_dir = here + "/" + KEL_DATA_FROM_PROGRAM;
    in.xdg_data_home = env("XDG_DATA_HOME");
    in.home = env("HOME");
#endif
    std::string note;
    host::DataDirs dirs = host::resolve_data_dirs(in, note);
    if (!note.empty()) std::fprintf(stderr, "kel: %s\n", note.c_str());
    return dirs;
}

[[noreturn]] void run_game(host::Session& session) {
    pc::Machine& m = pc::machine();
    session.on_quit_request = [] { kel::quit_game(); };
    session.own_entry_row = [] { return kel::unsaved_entry_row(); };
    m.attach(&session);
    session.prepare(m);
    m.start();
    kel::game_main();
    std::_Exit(1); // the game ends the process itself
}

// A replay is shown in the window only once it has proven itself: played headless, in a copy
// of this process that has not started anything yet, it must earn its row again.
bool replay_checks_out(const host::Options& options, const host::WatchPlan& plan) {
    const int status = os::run_in_child([&] {
        host::Options check;
        check.headless = true;
        check.watch_row = options.watch_row;
        host::HeadlessHost session(check);
        session.watch(plan);
        std::string error;
        if (!session.open(error)) {
            std::fprintf(stderr, "kel: %s\n", error.c_str());
            std::_Exit(1);
        }
        run_game(session);
    });
    if (status < 0)
        std::fprintf(stderr,
                     "kel: the replay cannot be checked here before it is shown; "
                     "kel --headless --watch %d checks it\n",
                     *options.watch_row);
    return status == 0;
}

#ifdef KEL_HAVE_DESKTOP
// The player's settings file under the command line, which wins for this run: the options
// as the file has them, then the command line parsed over them. The file is made, with
// every setting at its default, when there is none yet.
host::Options with_player_settings(int argc, char** argv, const host::Options& options) {
    const std::string folder = host::config_folder(host::xdg_inputs_from_environment());
    if (folder.empty()) return options;
    host::Options o;
    o.settings_path = folder + "/" + host::kSettingsFileName;
    std::vector<std::string> warnings;
    host::load_settings(o.settings_path, o, warnings);
    for (const std::string& w : warnings) std::fprintf(stderr, "kel: %s\n", w.c_str());
    std::string out, error;
    if (host::parse_options(argc, argv, o, out, error) != host::ParseResult::Run) return options;
    std::error_code ec;
    if (!std::filesystem::exists(o.settings_path, ec) &&
        !host::save_settings(o.settings_path, {}, error))
        std::fprintf(stderr, "kel: no settings file %s: %s\n", o.settings_path.c_str(),
                     error.c_str());
    return o;
}
#endif

} // namespace

int main(int argc, char** argv) {
    host::Options options;
    std::string out, error;
    switch (host::parse_options(argc, argv, options, out, error)) {
    case host::ParseResult::ExitOk:
        std::fputs(out.c_str(), stdout);
        return 0;
    case host::ParseResult::ExitUsage:
        std::fprintf(stderr, "kel: %s\n(kel --help lists the options)\n", error.c_str());
        return 2;
    case host::ParseResult::Run:
        break;
    }
    // Why a game that wants a window has none; it then starts without a screen.
    std::string no_window;
#ifdef KEL_DESKTOP_PROGRAM
    // A listing needs no window.
    if (!options.headless && !options.list) hand_over_to_window(argv, no_window);
#endif

    // The data folders come first: outputs are checked against the data files.
    const host::DataDirs dirs = find_data(options);
    pc::Machine& m = pc::machine();
    m.set_data_dir(dirs.assets);
    m.set_scores_dir(dirs.scores);

    if (options.list) {
        host::KeptTable kept;
        if (!host::read_kept_table(dirs.scores, kept, error)) {
            std::fprintf(stderr, "kel: %s\n", error.c_str());
            return 1;
        }
        std::fputs(host::list_text(kept).c_str(), stdout);
        return 0;
    }
    host::WatchPlan plan;
    if (options.watch_row) {
        if (!host::plan_watch(dirs.scores, *options.watch_row, plan, error)) {
            std::fprintf(stderr, "kel: %s\n", error.c_str());
            return 1;
        }
        if (!options.headless && !replay_checks_out(options, plan)) return 1;
    }

    std::unique_ptr<host::Session> session;
#ifdef KEL_HAVE_DESKTOP
#ifdef _WIN32
    // Started from Explorer, the program has a console window of its own: the game needs
    // none. Started from a console, it keeps that one for its messages.
    DWORD console_users[2];
    if (!options.headless && GetConsoleProcessList(console_users, 2) == 1) FreeConsole();
#endif
    if (!options.headless) {
        options = with_player_settings(argc, argv, options);
        session = host::make_desktop_host(options, no_window);
    }
#endif
    if (!session && !no_window.empty()) {
        if (options.watch_row) {
            // A replay to watch, checked, but nowhere to show it.
            std::fprintf(stderr, "kel: cannot open a window: %s\n", no_window.c_str());
            std::fputs("\aRequires a VGA monitor to play.", stdout);
            return 1;
        }
        // Without a screen the game still starts, and says so where it leaves text mode.
        session = std::make_unique<host::NoScreenHost>(options, no_window);
    }
    if (!session) session = std::make_unique<host::HeadlessHost>(options);
    if (options.watch_row) session->watch(plan);
    if (!session->open(error)) {
        std::fprintf(stderr, "kel: %s\n", error.c_str());
        return 2;
    }
    run_game(*session);
}
