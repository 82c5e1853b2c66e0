// Text from the command line or a file, made fit for a one-line message on a terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

// How much of a value, a key name or a line a message shows; a file's path may be longer.
constexpr size_t kShownTextBytes = 64;
constexpr size_t kShownPathBytes = 256;

// `text` with every control character, lone byte of a broken UTF-8 sequence and C1 control
// shown as an escape (\n, \t, \r, \\, \xNN), cut after `limit` bytes of it with "..." and
// the full size in bytes. Escape sequences never reach the terminal, and a huge value never
// makes a huge line.
std::string printable(std::string_view text, size_t limit = kShownTextBytes);

} // namespace host
