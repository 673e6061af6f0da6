/*
 * Works in three passes: bytes are decoded to linear floats, summed along rows into a second
 * buffer, then summed down columns and encoded back over the input. Each pass is split by rows
 * among threads and joined before the next begins, because it reads what the pass before wrote.
 * Threads write disjoint rows, so the buffers need no lock.
 */
#include "GaussianBlur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <thread>

namespace quillmet {
namespace {

// The sRGB decoding curve for the 256 byte values, computed on the first call and shared
// afterwards, which spares a pow per channel in the blur.
const std::array<float, 256>& decoding() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> values{};
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            values[i] = static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        }
        return values;
    }();
    return table;
}

// Inverse of the decoding curve. The clamp comes first because rounding in the float sums can
// leave a value slightly outside 0 to 1. Linear 0.5 encodes to about 0.735.
float encoded(float linear) {
    const double c = std::clamp(static_cast<double>(linear), 0.0, 1.0);
    return static_cast<float>(c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055);
}

std::uint8_t byte(float value) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// Runs work(begin, end) over [0, count) in `threads` contiguous slices.
template <typename Work> void sliced(int count, int threads, Work work) {
    // No more slices than rows, and at least one, so a thread count of 0 or less runs on the
    // calling thread.
    threads = std::clamp(threads, 1, std::max(1, count));
    if (threads == 1) {
        work(0, count);
        return;
    }
    std::vector<std::jthread> pool;
    for (int i = 0; i < threads; ++i) {
        // Each slice ends where the next begins, so no row is skipped or done twice: 10 rows on 3
        // threads give 0–3, 3–6 and 6–10.
        const int begin = count * i / threads, end = count * (i + 1) / threads;
        // Holding `work` by reference is sound because the jthreads join when `pool` is destroyed,
        // before the parameter goes away.
        pool.emplace_back([&work, begin, end] { work(begin, end); });
    }
}

} // namespace

std::vector<float> GaussianBlur::kernel(double radius) {
    // Written as a negation so that NaN, which fails every comparison, also gets the identity
    // kernel.
    if (!(radius > 0)) return {1.0f};
    // A radius of 1.5 gives a half width of 5 and 11 weights.
    const int half = static_cast<int>(std::ceil(3 * radius));
    std::vector<double> weights(2 * half + 1);
    double sum = 0;
    for (int i = -half; i <= half; ++i) {
        weights[i + half] = std::exp(-(i * i) / (2 * radius * radius));
        sum += weights[i + half];
    }
    std::vector<float> normalised;
    // Dividing by the sum makes up for the cut-off tails, so a flat area keeps its value.
    for (double weight : weights)
        normalised.push_back(static_cast<float>(weight / sum));
    return normalised;
}

void GaussianBlur::blur(std::uint8_t* pixels, int width, int height, std::ptrdiff_t bytesPerLine,
                        double radius, int threads) {
    // An infinite radius has to stop here, as it would ask for a kernel without end.
    if (!(radius > 0) || !std::isfinite(radius) || width <= 0 || height <= 0 || !pixels) return;
    const std::vector<float> weights = kernel(radius);
    const int half = static_cast<int>(weights.size() / 2);
    const auto& decode = decoding();
    const size_t rowFloats = static_cast<size_t>(width) * 4;

    // Linear, premultiplied floats.
    std::vector<float> source(rowFloats * height), across(rowFloats * height);
    sliced(height, threads, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            // Rows are found through the stride, which may exceed 4 × width; padding bytes are
            // neither read nor written.
            const std::uint8_t* row = pixels + y * bytesPerLine;
            float* out = source.data() + y * rowFloats;
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* p = row + 4 * x;
                const float alpha = p[3] / 255.0f;
                for (int c = 0; c < 3; ++c) {
                    float linear = 0;
                    // The curve applies to straight colour, so alpha is divided out first and
                    // multiplied back in linear light. Colour 64 at alpha 128 becomes straight
                    // 128, about 0.216 linear, and 0.108 premultiplied. The cap at 255 keeps a
                    // colour larger than its alpha inside the table.
                    if (p[3] > 0) {
                        const int straight =
                            std::min(255, static_cast<int>(std::lround(p[c] * 255.0 / p[3])));
                        linear = decode[straight] * alpha;
                    }
                    out[4 * x + c] = linear;
                }
                out[4 * x + 3] = alpha;
            }
        }
    });

    // Across each row, the edge pixel repeated beyond both ends.
    sliced(height, threads, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const float* in = source.data() + y * rowFloats;
            float* out = across.data() + y * rowFloats;
            for (int x = 0; x < width; ++x) {
                float sum[4] = {0, 0, 0, 0};
                for (int k = -half; k <= half; ++k) {
                    // In a row 10 wide, x = 1 with k = -3 reads pixel 0, not -2.
                    const int from = std::clamp(x + k, 0, width - 1);
                    const float weight = weights[k + half];
                    for (int c = 0; c < 4; ++c)
                        sum[c] += weight * in[4 * from + c];
                }
                for (int c = 0; c < 4; ++c)
                    out[4 * x + c] = sum[c];
            }
        }
    });

    // Down each column, then back to premultiplied sRGB bytes.
    sliced(height, threads, [&](int begin, int end) {
        // One accumulator per slice, since threads must not share it. Adding whole rows walks
        // memory in order instead of jumping down a column for each pixel.
        std::vector<float> sum(rowFloats);
        for (int y = begin; y < end; ++y) {
            std::fill(sum.begin(), sum.end(), 0.0f);
            for (int k = -half; k <= half; ++k) {
                const float* in = across.data() + std::clamp(y + k, 0, height - 1) * rowFloats;
                const float weight = weights[k + half];
                for (size_t i = 0; i < rowFloats; ++i)
                    sum[i] += weight * in[i];
            }
            std::uint8_t* row = pixels + y * bytesPerLine;
            for (int x = 0; x < width; ++x) {
                // Colour is divided by the blurred alpha, encoded, then multiplied back, mirroring
                // the first pass; a fully transparent pixel skips the division and becomes 0.
                const float alpha = std::clamp(sum[4 * x + 3], 0.0f, 1.0f);
                for (int c = 0; c < 3; ++c)
                    row[4 * x + c] = alpha > 0 ? byte(encoded(sum[4 * x + c] / alpha) * alpha) : 0;
                row[4 * x + 3] = byte(alpha);
            }
        }
    });
}

} // namespace quillmet
