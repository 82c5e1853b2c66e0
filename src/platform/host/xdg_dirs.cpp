// The player's config and pictures folders.
#include "platform/host/xdg_dirs.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace host {

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Only absolute paths count: a relative one would depend on the folder the game started in.
bool absolute(const std::string& path) {
    return !path.empty() && std::filesystem::path(path).is_absolute();
}

std::string config_home(const XdgInputs& in) {
    if (absolute(in.config_home)) return in.config_home;
    if (absolute(in.home)) return in.home + "/.config";
    return {};
}

} // namespace

XdgInputs xdg_inputs_from_environment() {
#ifdef _WIN32
    // Windows keeps a player's settings in the roaming application data folder.
    return {env("USERPROFILE"), env("APPDATA"), ""};
#else
    return {env("HOME"), env("XDG_CONFIG_HOME"), env("XDG_PICTURES_DIR")};
#endif
}

std::string config_folder(const XdgInputs& in) {
    const std::string base = config_home(in);
    return base.empty() ? base : base + "/kel";
}

std::string pictures_dir_in_user_dirs(const std::string& text, const std::string& home) {
    std::istringstream lines(text);
    std::string line, found;
    const std::string key = "XDG_PICTURES_DIR=\"";
    while (std::getline(lines, line)) {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
        // The value is in double quotes, shell-escaped with backslashes.
        std::string value;
        size_t i = start + key.size();
        for (; i < line.size() && line[i] != '"'; ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) ++i;
            value += line[i];
        }
        if (i == line.size()) continue; // no closing quote
        if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) {
            if (!absolute(home)) continue;
            value = home + value.substr(5);
        }
        if (absolute(value)) found = value; // the last line that says so holds
    }
    return found;
}

std::string pictures_folder(const XdgInputs& in) {
    std::string dir;
    if (absolute(in.pictures_dir)) {
        dir = in.pictures_dir;
    } else if (const std::string config = config_home(in); !config.empty()) {
        std::ifstream f(config + "/user-dirs.dirs");
        std::stringstream text;
        text << f.rdbuf();
        dir = pictures_dir_in_user_dirs(text.str(), in.home);
    }
    if (dir.empty() && absolute(in.home)) dir = in.home + "/Pictures";
    return dir.empty() ? dir : dir + "/kel";
}

} // namespace host
