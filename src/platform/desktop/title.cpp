// The window's title.
#include "platform/desktop/title.h"

namespace desktop {

// Builds the title by appending a part for each piece of news that is set, in a fixed order, and
// shortens paths under the home folder.
std::string window_title(const TitleNews& news) {
    std::string title = "KEL";
    if (news.suspended) title += " - suspended while the window has no focus";
    if (news.muted) title += " - sound off";
    if (news.volume_shown >= 0) title += " - volume " + std::to_string(news.volume_shown) + "%";
    if (!news.screenshot.empty()) title += " - " + news.screenshot;
    return title;
}

std::string shown_path(const std::string& path, std::string home) {
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    // A home of "/" would match every absolute path, so such a path is returned whole.
    if (home.empty() || home == "/" || path.compare(0, home.size(), home) != 0) return path;
    if (path.size() > home.size() && path[home.size()] != '/') return path; // /home/ab, not /home/a
    return "~" + path.substr(home.size());
}

} // namespace desktop
