// kelasset: the command line around the asset builder.
#include "kelasset.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

// Turns a command line into one call on the asset builder. main has parse fill an Args, then run
// picks the work by the command word and fetches each option through need or number at the moment
// a command wants it. Errors travel up as exceptions and are printed in main. The exit status is 0
// for success, 1 for a command that failed and 2 for a malformed line or an unknown command.
const char kUsage[] =
    "usage:\n"
    "  kelasset build   --assets DIR --out DIR [--force-hiscores]\n"
    "      write plate.kel, plate.plt and alpha.kel; hiscores.kel only if DIR has none\n"
    "  kelasset export  --data DIR --out DIR\n"
    "      write blocks.png, glyphs.png and palette.png (indexed, in the game palette)\n"
    "  kelasset import  --sheet FILE.png --assets DIR\n"
    "      read an edited sheet back into blocks.txt, font.txt or palette.txt\n"
    "  kelasset preview --data DIR --out FILE.png [--screen play|table|title]\n"
    "                   [--ticks N] [--scale N]\n"
    "      the game's own picture of a screen with these data files, N ticks after\n"
    "      it first shows (the game runs headless; nothing is written but FILE.png)\n";

struct Args {
    std::string command;
    // Keyed by the option name without its dashes. A repeated option keeps the last value given.
    std::map<std::string, std::string> value;
    bool force_scores = false;
};

bool parse(int argc, char** argv, Args& args) {
    if (argc < 2) return false;
    args.command = argv[1];
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        // Tested before the general case because this flag takes no value; the branch below would
        // swallow the next argument.
        if (a == "--force-hiscores") {
            args.force_scores = true;
        } else if (a.rfind("--", 0) == 0 && i + 1 < argc) {
            // Steps over the value as well, so "--scale 4" stores "4" under "scale". An option
            // that ends the line has no value to take and goes to the error below.
            args.value[a.substr(2)] = argv[++i];
        } else {
            std::fprintf(stderr, "kelasset: unexpected argument '%s'\n", a.c_str());
            return false;
        }
    }
    return true;
}

std::string need(const Args& args, const char* name) {
    auto it = args.value.find(name);
    if (it == args.value.end()) throw kelasset::Error(args.command + " needs --" + name);
    return it->second;
}

int number(const Args& args, const char* name, int fallback) {
    auto it = args.value.find(name);
    if (it == args.value.end()) return fallback;
    try {
        size_t used = 0;
        int v = std::stoi(it->second, &used);
        // stoi stops at the first character it can't use. For "3x" it gives 3 with used at 1
        // against a size of 2, so the text falls through to the same error as "abc" or a number
        // too big for int.
        if (used == it->second.size()) return v;
    } catch (const std::exception&) {
    }
    throw kelasset::Error("--" + std::string(name) + " wants a number, not '" + it->second + "'");
}

int run(const Args& args) {
    using namespace kelasset;
    if (args.command == "build") {
        fs::path out = need(args, "out");
        BuildReport r = build(need(args, "assets"), out, args.force_scores);
        if (!r.wrote_scores)
            std::printf("kelasset: kept the existing %s\n",
                        (out / "hiscores.kel").string().c_str());
    } else if (args.command == "export") {
        export_sheets(need(args, "data"), need(args, "out"));
    } else if (args.command == "import") {
        std::string source = import_sheet(need(args, "sheet"), need(args, "assets"));
        std::printf("kelasset: rewrote %s\n", source.c_str());
    } else if (args.command == "preview") {
        std::string screen = args.value.count("screen") ? args.value.at("screen") : "play";
        write_png(need(args, "out"), preview(need(args, "data"), screen, number(args, "ticks", 0),
                                             number(args, "scale", 3)));
    } else {
        std::fprintf(stderr, "kelasset: unknown command '%s'\n%s", args.command.c_str(), kUsage);
        return 2;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Args args;
    if (!parse(argc, argv, args)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    try {
        return run(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kelasset: %s\n", e.what());
        return 1;
    }
}
