// The picture enlarged on the CPU, for renderers without a GPU behind them (SDL's software
// renderer, a GL drawn in software), where drawing the picture twice costs more than doing
// the enlargement here. The result is what the GPU's two passes give: every pixel repeated
// by whole factors (the smallest at least as large as the picture's place), then fitted to
// the place with linear filtering, so pixels stay crisp, rows and columns stay even, and
// only the pixels along a border between two are blends.
//
// An axis whose place is a whole multiple of the picture's size needs no blending: it stays
// at the picture's size and the renderer's nearest-neighbour copy repeats it exactly, which
// keeps what goes to the renderer small.
#pragma once

#include <cstdint>
#include <vector>

namespace desktop {

class Scaler {
  public:
    // Plans the enlargement of a source_w x source_h picture to a place of place_w x place_h.
    void plan(int source_w, int source_h, int place_w, int place_h);
    bool planned_for(int place_w, int place_h) const {
        return place_w == place_w_ && place_h == place_h_;
    }
    // The size of the enlarged picture: the place's, or the source's along an axis that the
    // renderer repeats.
    int width() const { return int(x_.first.size()); }
    int height() const { return int(y_.first.size()); }
    // Enlarges `source` (ARGB, source_w a row) into `out`, width() x height(), with
    // `out_pitch` pixels from one row to the next.
    void scale(const uint32_t* source, uint32_t* out, int out_pitch);

    // Along one axis, for each pixel of the enlarged picture: the source pixel it shows and
    // the one it blends into, with the second's weight in 256ths (0: no blend).
    struct Axis {
        std::vector<uint16_t> first, second, weight;
    };
    const Axis& x_axis() const { return x_; }
    const Axis& y_axis() const { return y_; }

  private:
    Axis x_, y_;
    int source_w_ = 0, source_h_ = 0, place_w_ = -1, place_h_ = -1;
    std::vector<uint32_t> rows_; // the source rows blended along x, when x is blended
};

// Blends two ARGB colours, `w` 256ths of the way from a to b.
inline uint32_t blend_argb(uint32_t a, uint32_t b, uint32_t w) {
    const uint32_t v = 256 - w;
    const uint32_t rb = ((a & 0xFF00FFu) * v + (b & 0xFF00FFu) * w + 0x800080u) >> 8;
    const uint32_t ag = ((a >> 8) & 0xFF00FFu) * v + ((b >> 8) & 0xFF00FFu) * w + 0x800080u;
    return (rb & 0xFF00FFu) | (ag & 0xFF00FF00u);
}

} // namespace desktop
