// Build tool: writes kel's manual page from its template, with the synopsis, the options and
// the keys taken from the tables that drive the command line and the keyboard, so that the
// page and the program can never disagree about them.
// Usage: kel_make_manpage TEMPLATE OUT VERSION DATE DATADIR
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/host/keys.h"
#include "platform/host/options.h"

namespace {

// Text as roff shows it: backslashes escaped, and a line that would start with a control
// character kept as text.
std::string roff_text(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '\\')
            out += "\\e";
        else
            out += c;
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

// An option's name or value as typed: its minus signs are minus signs, not hyphens.
std::string roff_typed(std::string_view s) {
    std::string out;
    for (char c : roff_text(s)) {
        if (c == '-') out += '\\';
        out += c;
    }
    return out;
}

std::string synopsis() {
    std::string s = ".B kel\n";
    for (const host::OptionSpec& o : host::option_table()) {
        s += "[\\fB" + roff_typed(o.name) + "\\fR";
        if (!o.value_form.empty()) s += " \\fI" + roff_typed(o.value_form) + "\\fR";
        s += std::string("]") + (o.repeats ? "..." : "") + "\n";
    }
    return s;
}

std::string options() {
    std::string s;
    for (const host::OptionSpec& o : host::option_table()) {
        s += ".TP\n.B " + roff_typed(o.name);
        if (!o.alias.empty()) s += "\\fR, \\fB" + roff_typed(o.alias);
        if (!o.value_form.empty()) s += " \\fI" + roff_typed(o.value_form) + "\\fR";
        s += "\n" + roff_text(o.help) + (o.repeats ? "; may be given more than once" : "") + ".\n";
    }
    return s;
}

std::string keys() {
    std::string s;
    for (const host::KeyHelp& k : host::game_keys())
        s += ".TP\n.B " + roff_text(k.keys) + "\n" + roff_text(k.help) + ".\n";
    s += ".PP\nThe window keeps these keys for itself; the game never sees them:\n";
    for (const host::HostKey& k : host::host_keys())
        s += ".TP\n.B " + std::string(k.with_alt ? "Alt+" : "") + roff_text(k.key) + "\n" +
             roff_text(k.help) + ".\n";
    return s;
}

void replace_all(std::string& text, const std::string& key, const std::string& value) {
    for (size_t at = text.find(key); at != std::string::npos;
         at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: kel_make_manpage TEMPLATE OUT VERSION DATE DATADIR\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream page;
    page << in.rdbuf();
    std::string text = page.str();
    if (!in || text.find("@OPTIONS@\n") == std::string::npos ||
        text.find("@KEYS@\n") == std::string::npos) {
        std::fprintf(stderr, "kel_make_manpage: %s is not the page's template\n", argv[1]);
        return 1;
    }
    // Each block stands on lines of its own; its placeholder line goes with it.
    replace_all(text, "@SYNOPSIS@\n", synopsis());
    replace_all(text, "@OPTIONS@\n", options());
    replace_all(text, "@KEYS@\n", keys());
    replace_all(text, "@VERSION@", argv[3]);
    replace_all(text, "@DATE@", argv[4]);
    replace_all(text, "@DATADIR@", argv[5]);
    std::ofstream out(argv[2], std::ios::binary);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "kel_make_manpage: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
