// The program's entry: reads the command line, picks a host, powers on the virtual PC and
// hands it to the game.
#include <cstdio>
#include <memory>
#include <string>

#include "game/game.h"
#include "platform/headless/headless_host.h"
#include "platform/host/options.h"
#include "platform/pc/machine.h"
#ifdef KEL_HAVE_DESKTOP
#include "platform/desktop/desktop_host.h"
#endif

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

    std::unique_ptr<host::Session> session;
#ifdef KEL_HAVE_DESKTOP
    if (!options.headless) session = host::make_desktop_host(options);
#endif
    if (!session) session = std::make_unique<host::HeadlessHost>(options);
    if (!session->open(error)) {
        std::fprintf(stderr, "kel: %s\n", error.c_str());
        return 2;
    }

    pc::Machine& m = pc::machine();
    m.set_data_dir(options.data_dir.value_or("."));
    m.attach(session.get());
    session->prepare(m);
    m.start();
    kel::game_main();
}
