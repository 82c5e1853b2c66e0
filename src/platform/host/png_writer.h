// The picture as an 8-bit indexed PNG whose palette is the DAC as it stands.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// `pixels` is width x height bytes; `dac` 256 entries of 6-bit R, G, B.
bool write_indexed_png(const std::string& path, const uint8_t* pixels, int width, int height,
                       const uint8_t (*dac)[3]);

} // namespace host
