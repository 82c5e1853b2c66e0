// The layers of the source tree, as docs/architecture.md draws them: each part includes only
// itself and the parts below it, the game layer never a host, and only the desktop and
// browser hosts include SDL or Emscripten. Every file under src belongs to a part.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Part {
    std::string path; // a folder under src, or a file
    std::vector<std::string> sees;
    std::vector<std::string> system = {}; // prefixes of <...> headers of its own: SDL, emscripten
};

// From the top down. A part sees itself and the parts it lists, or of a part only the one
// header listed: the game layer sees the machine only through pc.h.
const std::vector<Part> kParts = {
    {"platform/main.cpp",
     {"platform/host", "platform/headless", "platform/desktop", "game", "display", "sound", "data",
      "libc", "machine"}},
    {"platform/web",
     {"platform/host", "game", "display", "sound", "data", "libc", "machine"},
     {"emscripten"}},
    {"platform/desktop", {"platform/host", "machine"}, {"SDL"}},
    {"platform/headless", {"platform/host", "machine"}},
    // The table's format, for the replays kept beside it.
    {"platform/host", {"machine", "data/hiscores.h"}},
    {"game", {"display", "sound", "data", "libc", "machine/pc.h"}},
    {"display", {"sound", "data", "libc", "machine/pc.h"}},
    {"sound", {"libc", "machine/pc.h"}},
    {"data", {"libc", "machine/pc.h"}},
    {"libc", {"machine/pc.h"}},
    {"machine", {}},
};

// The part a path under src belongs to (the longest that matches), or null.
const Part* part_of(const std::string& path) {
    const Part* best = nullptr;
    for (const Part& p : kParts) {
        bool inside = path == p.path || path.rfind(p.path + "/", 0) == 0;
        if (inside && (!best || p.path.size() > best->path.size())) best = &p;
    }
    return best;
}

bool sees(const Part& part, const std::string& what) {
    return std::find(part.sees.begin(), part.sees.end(), what) != part.sees.end();
}

// What is wrong with one source file's includes, one line each; empty when nothing is.
std::string check_file(const std::string& path, const std::string& text) {
    const Part* part = part_of(path);
    if (!part) return path + ": in no part of the layout\n";
    std::string problems, line;
    std::istringstream lines(text);
    for (int number = 1; std::getline(lines, line); ++number) {
        size_t at = line.find_first_not_of(" \t");
        if (at == std::string::npos || line.compare(at, 8, "#include") != 0) continue;
        size_t open = line.find_first_of("\"<", at + 8);
        if (open == std::string::npos) continue;
        size_t close = line.find(line[open] == '"' ? '"' : '>', open + 1);
        std::string name = line.substr(open + 1, close - open - 1);
        std::string where = path + ":" + std::to_string(number) + ": ";
        if (line[open] == '<') {
            for (const char* own : {"SDL", "emscripten"}) {
                bool mine =
                    std::find(part->system.begin(), part->system.end(), own) != part->system.end();
                if (name.rfind(own, 0) == 0 && !mine)
                    problems += where + part->path + " includes <" + name + ">\n";
            }
            continue;
        }
        if (name.find('/') == std::string::npos) continue; // beside the file itself
        const Part* target = part_of(name);
        if (!target) {
            problems += where + "\"" + name + "\" is in no part\n";
        } else if (target != part && !sees(*part, target->path) && !sees(*part, name)) {
            problems += where + part->path + " includes " + target->path + " (" + name + ")\n";
        }
    }
    return problems;
}

TEST(Layers, TheCheckerRefusesEveryEdgeUpwardsOrSideways) {
    struct Case {
        const char* path;
        const char* text;
        bool fine;
    } cases[] = {
        {"game/turn.cpp", "#include \"display/page.h\"\n#include \"sound/keys.h\"\n", true},
        {"display/palette.cpp", "#include \"game/state.h\"\n", false},
        {"display/page.cpp", "#include \"machine/pc.h\"\n", true},
        {"display/page.cpp", "#include \"machine/machine.h\"\n", false},
        {"display/palette.cpp", "  #include \"libc/rand.h\"  // the generator\n", true},
        {"sound/tone.cpp", "#include \"data/assets.h\"\n", false},
        {"data/hiscores.cpp", "#include \"game/state.h\"\n", false},
        {"data/hiscores.cpp", "#include \"sound/clock.h\"\n", false},
        {"machine/machine.cpp", "#include \"libc/rand.h\"\n", false},
        {"game/program.cpp", "#include \"platform/host/session.h\"\n", false},
        {"game/program.cpp", "#include <SDL.h>\n", false},
        {"display/page.cpp", "#include <emscripten.h>\n", false},
        {"platform/host/session.cpp", "#include \"game/game.h\"\n", false},
        {"platform/host/replays.h", "#include \"data/hiscores.h\"\n", true},
        {"platform/host/replays.h", "#include \"data/assets.h\"\n", false},
        {"platform/host/session.cpp", "#include \"platform/desktop/screen.h\"\n", false},
        {"platform/desktop/screen.cpp", "#include <SDL.h>\n#include \"machine/machine.h\"\n", true},
        {"platform/desktop/screen.cpp", "#include <emscripten.h>\n", false},
        {"platform/desktop/screen.cpp", "#include \"platform/web/web_keys.h\"\n", false},
        {"platform/web/web_main.cpp", "#include \"game/game.h\"\n#include <emscripten.h>\n", true},
        {"platform/main.cpp", "#include \"platform/desktop/desktop_host.h\"\n", true},
        {"game/turn.cpp", "#include \"gui/window.h\"\n", false},
        {"ui/menu.cpp", "", false},
        {"game/turn.cpp", "#include \"state.h\"\n#include <cstdint>\n", true},
    };
    for (const Case& c : cases) {
        std::string problems = check_file(c.path, c.text);
        EXPECT_EQ(problems.empty(), c.fine) << c.path << ": " << c.text << problems;
    }
}

TEST(Layers, EachPartIncludesOnlyThePartsBelowIt) {
    const fs::path src = fs::path(KEL_SOURCE_DIR) / "src";
    std::string problems;
    int files = 0;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(src)) {
        std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        std::ifstream in(e.path());
        std::stringstream text;
        text << in.rdbuf();
        problems += check_file(fs::relative(e.path(), src).generic_string(), text.str());
        ++files;
    }
    EXPECT_GT(files, 40);
    EXPECT_EQ(problems, "");
}

} // namespace
