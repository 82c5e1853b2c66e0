// The program's entry: reads the command line, picks a host, finds the data, powers on the
// virtual PC and hands it to the game.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "game/game.h"
#include "machine/machine.h"
#include "platform/headless/headless_host.h"
#include "platform/host/data_dir.h"
#include "platform/host/options.h"
#ifdef KEL_HAVE_DESKTOP
#include "platform/desktop/desktop_host.h"
#endif

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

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

    // The data folders come first: outputs are checked against the data files.
    pc::Machine& m = pc::machine();
    if (options.headless) {
        m.set_data_dir(options.data_dir.value_or("."));
    } else {
        // A windowed game also runs from anywhere once installed.
        host::DataDirInputs in;
        in.option = options.data_dir;
        in.install_dir = KEL_INSTALL_DATADIR;
        in.xdg_data_home = env("XDG_DATA_HOME");
        in.home = env("HOME");
        std::string note;
        host::DataDirs dirs = host::resolve_data_dirs(in, note);
        if (!note.empty()) std::fprintf(stderr, "kel: %s\n", note.c_str());
        m.set_data_dir(dirs.assets);
        m.set_scores_dir(dirs.scores);
    }

    std::unique_ptr<host::Session> session;
#ifdef KEL_HAVE_DESKTOP
    if (!options.headless) {
        session = host::make_desktop_host(options);
        if (!session) {
            // Nobody could see, play or even quit a game without a window: say so and stop,
            // where the game itself would go on blind.
            std::fputs("\aRequires a VGA monitor to play.", stdout);
            return 1;
        }
    }
#endif
    if (!session) session = std::make_unique<host::HeadlessHost>(options);
    if (!session->open(error)) {
        std::fprintf(stderr, "kel: %s\n", error.c_str());
        return 2;
    }

    session->on_quit_request = [] { kel::quit_game(); };
    m.attach(session.get());
    session->prepare(m);
    m.start();
    kel::game_main();
}
