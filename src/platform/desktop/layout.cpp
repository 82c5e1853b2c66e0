// Picture geometry, kept free of SDL so that it can be tested on its own.
#include "platform/desktop/layout.h"

#include <algorithm>
#include <cstring>

#include "machine/pc.h"

namespace desktop {

namespace {
constexpr int kMaxFactor = 16;
constexpr int kComfortPercent = 90; // of the usable desktop, leaving room for decorations
} // namespace

Shape picture_shape(bool square_pixels) {
    return square_pixels ? Shape{pc::kScreenWidth, pc::kScreenHeight}
                         : Shape{pc::kScreenWidth, pc::kScreenWidth * 3 / 4};
}

Rect window_size(int scale, bool square_pixels) {
    Shape s = picture_shape(square_pixels);
    scale = std::max(scale, 1);
    return {0, 0, s.w * scale, s.h * scale};
}

int default_scale(int usable_w, int usable_h, bool square_pixels) {
    Shape s = picture_shape(square_pixels);
    int by_w = usable_w * kComfortPercent / 100 / s.w;
    int by_h = usable_h * kComfortPercent / 100 / s.h;
    return std::clamp(std::min(by_w, by_h), 1, kMaxFactor);
}

namespace {

Rect centred(int out_w, int out_h, long long w, long long h) {
    return {int((out_w - w) / 2), int((out_h - h) / 2), int(w), int(h)};
}

// The whole width factor nearest to what the shape asks for at height factor fy: a 4:3
// pixel is 6 tall to 5 wide (240 to 200), a square one as wide as tall.
int width_factor(int fy, Shape s) {
    const int num = fy * pc::kScreenHeight * s.w, den = s.h * pc::kScreenWidth;
    return std::max(1, (2 * num + den) / (2 * den));
}

} // namespace

Rect fit_picture(int out_w, int out_h, bool square_pixels, host::Scaling scaling) {
    Shape s = picture_shape(square_pixels);
    if (out_w <= 0 || out_h <= 0) return {};
    if (scaling == host::Scaling::Integer) {
        for (int fy = out_h / pc::kScreenHeight; fy >= 1; --fy) {
            const int fx = width_factor(fy, s);
            if (fx * pc::kScreenWidth <= out_w)
                return centred(out_w, out_h, fx * pc::kScreenWidth, fy * pc::kScreenHeight);
        }
    }
    // Width-limited or height-limited, whichever leaves the picture inside the output.
    long long w = out_w, h = (long long)out_w * s.h / s.w;
    if (h > out_h) {
        h = out_h;
        w = (long long)out_h * s.w / s.h;
    }
    return centred(out_w, out_h, w, h);
}

Factors upscale_factors(const Rect& dest) {
    return upscale_factors(dest, pc::kScreenWidth, pc::kScreenHeight);
}

Factors upscale_factors(const Rect& dest, int source_w, int source_h) {
    auto factor = [](int size, int source) {
        return std::clamp((std::max(size, 1) + source - 1) / source, 1, kMaxFactor);
    };
    return {factor(dest.w, source_w), factor(dest.h, source_h)};
}

PresentPath present_path_for(const char* renderer, const char* gl_renderer) {
    if (!renderer || !std::strcmp(renderer, "software")) return PresentPath::CpuScaled;
    for (const char* software :
         {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "GDI Generic"})
        if (gl_renderer && std::strstr(gl_renderer, software)) return PresentPath::CpuScaled;
    return PresentPath::TwoPasses;
}

const char* present_path_name(PresentPath path) {
    return path == PresentPath::CpuScaled ? "scaled on the CPU" : "two passes";
}

Factors screenshot_factors(bool square_pixels) {
    return square_pixels ? Factors{5, 5} : Factors{5, 6};
}

} // namespace desktop
