// Escaping and cutting text for messages.
#include "platform/host/printable.h"

#include <cstdint>

namespace host {

namespace {

// The length of the valid UTF-8 sequence at the start of `s` that encodes a printable code
// point (not a C1 control), or 0.
size_t printable_sequence(std::string_view s) {
    const auto b = [&](size_t i) { return uint8_t(s[i]); };
    const uint8_t lead = b(0);
    size_t n;
    uint32_t cp;
    // 0x80 to 0xBF only continue a sequence, and 0xC0 and 0xC1 could only begin overlong ASCII, so
    // none of them is a lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2, cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3, cp = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4, cp = lead & 0x07u;
    } else {
        return 0;
    }
    if (s.size() < n) return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (b(i) & 0x3Fu);
    }
    const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, surrogates and values past Unicode's end: E0 80 AF decodes to 0x2F,
    // below the 0x800 that three bytes must reach.
    if (cp < smallest[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    if (cp < 0xA0) return 0; // C1 controls
    return n;
}

} // namespace

std::string printable(std::string_view text, size_t limit) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    size_t i = 0;
    // `limit` counts bytes of the input, not of the output, where one byte may become four
    // characters. A sequence that starts before the limit is taken whole, so `i` may end up to
    // three bytes past it.
    while (i < text.size() && i < limit) {
        const uint8_t c = uint8_t(text[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += char(c);
            ++i;
            continue;
        }
        if (c >= 0x80) {
            if (const size_t n = printable_sequence(text.substr(i)); n > 0) {
                out.append(text.substr(i, n));
                i += n;
                continue;
            }
        }
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
        // Only one byte is passed, so text after a broken sequence's first byte is examined
        // afresh.
        ++i;
    }
    if (i < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

} // namespace host
