// Named keys by their physical code (so a layout never changes them), with the key values
// as a fallback for the keypad's navigation keys; everything else by its character.
#include "platform/web/web_keys.h"

namespace web {

namespace {

struct Alias {
    std::string_view browser;
    std::string_view demo;
};

constexpr Alias kByCode[] = {
    {"Escape", "Esc"},
    {"Enter", "Enter"},
    {"NumpadEnter", "Enter"},
    {"Backspace", "Backspace"},
    {"Tab", "Tab"},
    {"Space", "Space"},
    {"ArrowUp", "Up"},
    {"ArrowDown", "Down"},
    {"ArrowLeft", "Left"},
    {"ArrowRight", "Right"},
    {"PageUp", "PageUp"},
    {"PageDown", "PageDown"},
    {"Home", "Home"},
    {"End", "End"},
    {"Insert", "Insert"},
    {"Delete", "Delete"},
    {"F1", "F1"},
    {"F2", "F2"},
    {"F3", "F3"},
    {"F4", "F4"},
    {"F5", "F5"},
    {"F6", "F6"},
    {"F7", "F7"},
    {"F8", "F8"},
    {"F9", "F9"},
    {"F10", "F10"},
};

// The keypad with Num Lock off reports its digits' codes with navigation key values.
constexpr Alias kByKey[] = {
    {"ArrowUp", "Up"},    {"ArrowDown", "Down"},    {"ArrowLeft", "Left"}, {"ArrowRight", "Right"},
    {"PageUp", "PageUp"}, {"PageDown", "PageDown"}, {"Home", "Home"},      {"End", "End"},
    {"Insert", "Insert"}, {"Delete", "Delete"},     {"Enter", "Enter"},    {"Escape", "Esc"},
    {" ", "Space"},
};

// One printable ASCII character per entry, for the keys named by their character.
constexpr char kPrintable[] = "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                              "[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";

} // namespace

std::string_view key_name_for_event(std::string_view key, std::string_view code) {
    for (const Alias& a : kByCode)
        if (code == a.browser) return a.demo;
    for (const Alias& a : kByKey)
        if (key == a.browser) return a.demo;
    if (key.size() == 1 && key[0] > ' ' && key[0] < 127) {
        std::string_view all(kPrintable, sizeof kPrintable - 1);
        size_t at = all.find(key[0]);
        if (at != std::string_view::npos) return all.substr(at, 1);
    }
    return {};
}

} // namespace web
