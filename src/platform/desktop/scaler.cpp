// The CPU's enlargement of the picture.
#include "platform/desktop/scaler.h"

#include <algorithm>
#include <cstring>

#include "platform/desktop/layout.h"

namespace desktop {

namespace {

// Floor division for a divisor > 0.
int64_t floor_div(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

Scaler::Axis plan_axis(int source, int place, int factor) {
    Scaler::Axis axis;
    if (place % source == 0) {
        // Repeated exactly by the renderer.
        for (int i = 0; i < source; ++i) {
            axis.first.push_back(uint16_t(i));
            axis.second.push_back(uint16_t(i));
            axis.weight.push_back(0);
        }
        return axis;
    }
    // Pixel i of the place samples the enlarged picture (source * factor pixels) at
    // u = (i + 0.5) * source * factor / place - 0.5, between its pixels floor(u) and
    // floor(u) + 1, each of which shows source pixel (its index / factor); worked out in
    // integers over 2 * place.
    const int64_t enlarged = int64_t(source) * factor, over = 2 * int64_t(place);
    for (int i = 0; i < place; ++i) {
        const int64_t num = (2 * int64_t(i) + 1) * enlarged - place;
        const int64_t below = floor_div(num, over);
        const int64_t rem = num - below * over;
        const int64_t a = std::clamp<int64_t>(below, 0, enlarged - 1) / factor;
        const int64_t b = std::clamp<int64_t>(below + 1, 0, enlarged - 1) / factor;
        int64_t w = (rem * 256 + place) / over; // rounded to the nearest 256th
        uint16_t first = uint16_t(a), second = uint16_t(b);
        if (a == b || w == 0) {
            second = first, w = 0;
        } else if (w == 256) {
            first = second, w = 0;
        }
        axis.first.push_back(first);
        axis.second.push_back(second);
        axis.weight.push_back(uint16_t(w));
    }
    return axis;
}

} // namespace

void Scaler::plan(int source_w, int source_h, int place_w, int place_h) {
    source_w_ = source_w, source_h_ = source_h, place_w_ = place_w, place_h_ = place_h;
    Factors f = upscale_factors({0, 0, place_w, place_h}, source_w, source_h);
    x_ = plan_axis(source_w, std::max(place_w, 1), f.x);
    y_ = plan_axis(source_h, std::max(place_h, 1), f.y);
    const bool x_blended = width() != source_w;
    rows_.assign(x_blended ? size_t(source_h) * size_t(width()) : 0, 0);
}

void Scaler::scale(const uint32_t* source, uint32_t* out, int out_pitch) {
    const int w = width();
    // Along x once per source row, then each row of the result from one or two of those.
    const uint32_t* rows = source;
    if (!rows_.empty()) {
        for (int r = 0; r < source_h_; ++r) {
            const uint32_t* src = source + size_t(r) * size_t(source_w_);
            uint32_t* dst = rows_.data() + size_t(r) * size_t(w);
            for (int x = 0; x < w; ++x) {
                const uint32_t a = src[x_.first[size_t(x)]];
                const uint16_t wx = x_.weight[size_t(x)];
                dst[x] = wx ? blend_argb(a, src[x_.second[size_t(x)]], wx) : a;
            }
        }
        rows = rows_.data();
    }
    for (int y = 0; y < height(); ++y) {
        uint32_t* dst = out + size_t(y) * size_t(out_pitch);
        const uint32_t* a = rows + size_t(y_.first[size_t(y)]) * size_t(w);
        const uint16_t wy = y_.weight[size_t(y)];
        if (!wy) {
            std::memcpy(dst, a, size_t(w) * sizeof(uint32_t));
            continue;
        }
        const uint32_t* b = rows + size_t(y_.second[size_t(y)]) * size_t(w);
        for (int x = 0; x < w; ++x) dst[x] = blend_argb(a[x], b[x], wy);
    }
}

} // namespace desktop
