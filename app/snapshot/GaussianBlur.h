#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillmet {

// The Gaussian blur of the demo scenes, on an image whose edge pixels extend
// outward without end, so the borders do not darken: a separable blur with
// standard deviation equal to the radius, computed in linear light on
// premultiplied colour. Every pixel is summed in the same order whatever the
// number of threads, so a frame blurs to the same bytes on every run.
class GaussianBlur {
public:
    GaussianBlur() = delete;

    // Normalised weights from −n to n, n = ⌈3 × radius⌉; {1} for a radius of 0 or less.
    static std::vector<float> kernel(double radius);

    // Blurs 8-bit four-channel premultiplied pixels in place (channel 3 of each
    // pixel is its alpha, as in RGBA8888 bytes or a little-endian
    // ARGB32_Premultiplied image). A radius of 0 or less changes nothing.
    static void blur(std::uint8_t* pixels, int width, int height, std::ptrdiff_t bytesPerLine, double radius,
                     int threads = 1);
};

} // namespace quillmet
