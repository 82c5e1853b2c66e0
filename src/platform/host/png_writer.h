// The picture as an 8-bit indexed PNG whose palette is the DAC as it stands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// `pixels` is width x height bytes; `dac` 256 entries of 6-bit R, G, B. The PNG's bytes go
// to `png`; false when they could not be made.
bool encode_indexed_png(const uint8_t* pixels, int width, int height, const uint8_t (*dac)[3],
                        std::vector<uint8_t>& png);
// Encodes and writes the file whole; false with `why` set when it could not, with no file
// left behind.
bool write_indexed_png(const std::string& path, const uint8_t* pixels, int width, int height,
                       const uint8_t (*dac)[3], std::string& why);

} // namespace host
