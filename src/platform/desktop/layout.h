// The geometry of the picture: the window size for a scale, where the picture sits in the
// window, and the whole-number upscale that keeps its pixels crisp before the final fit.
#pragma once

#include "platform/host/options.h"

namespace desktop {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// The shape the picture is shown at: the 4:3 of the monitors the game was made for (each
// pixel 6:5 tall), or square pixels (16:10).
struct Shape {
    int w, h;
};
Shape picture_shape(bool square_pixels);

// The window's size at `scale` (N x 320x240, or N x 320x200 with square pixels).
Rect window_size(int scale, bool square_pixels);
// The largest whole scale whose window fits comfortably within a usable desktop area.
int default_scale(int usable_w, int usable_h, bool square_pixels);
// Where the picture goes in an output of out_w x out_h, centred, the rest black. Fit: the
// largest rectangle of the picture's shape. Integer: every pixel enlarged to fx x fy output
// pixels, whole numbers, as large as fits: with square pixels fx = fy; at 4:3, where a
// pixel is 6:5 tall, fy is the largest whose fx (fy x 5/6 to the nearest, at least 1) fits
// too. An output too small for even 1 x 1 gets the Fit.
Rect fit_picture(int out_w, int out_h, bool square_pixels,
                 host::Scaling scaling = host::Scaling::Fit);

// Whole factors by which the 320x200 picture is first enlarged (nearest neighbour) so that
// it is at least as large as `dest` in each direction, or as close as the 16-fold limit
// allows; the linear fit to `dest` then only blends at pixel borders.
struct Factors {
    int x, y;
};
Factors upscale_factors(const Rect& dest);

// How a screenshot enlarges each pixel: evenly, to the shape the picture is shown at (5 x 6
// makes 1600x1200, exactly 4:3; square pixels 5 x 5, 1600x1000).
Factors screenshot_factors(bool square_pixels);
Factors upscale_factors(const Rect& dest, int source_w, int source_h); // any picture's size

// How a picture reaches the window. With a GPU behind the renderer it draws the picture
// twice, a whole-factor enlargement and then a linear fit; a renderer that draws in software
// (SDL's own, or a GL without a GPU: Mesa's llvmpipe, softpipe and swrast, Windows' GDI
// Generic) gets the picture enlarged on the CPU and only copies it (scaler.h).
enum class PresentPath { TwoPasses, CpuScaled };
// `renderer` is SDL's name for it, `gl_renderer` what GL says it is (empty when not GL).
PresentPath present_path_for(const char* renderer, const char* gl_renderer);
const char* present_path_name(PresentPath path);

} // namespace desktop
