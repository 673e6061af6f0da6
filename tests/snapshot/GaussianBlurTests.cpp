#include <gtest/gtest.h>

#include "GaussianBlur.h"

#include <numeric>

namespace quillmet {
namespace {

struct Image {
    int width, height;
    std::vector<std::uint8_t> bytes;
    Image(int width, int height)
        : width(width), height(height), bytes(static_cast<size_t>(width) * height * 4) {}
    std::uint8_t* pixel(int x, int y) { return bytes.data() + (static_cast<size_t>(y) * width + x) * 4; }
    void blur(double radius, int threads = 1) {
        GaussianBlur::blur(bytes.data(), width, height, width * 4, radius, threads);
    }
};

// A hard-edged pattern: opaque stripes of two colours with a transparent square.
Image pattern() {
    Image image(64, 40);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            const bool stripe = (x / 8) % 2 == 0;
            p[0] = stripe ? 230 : 20;
            p[1] = stripe ? 40 : 200;
            p[2] = static_cast<std::uint8_t>(x * 3);
            p[3] = 255;
            if (x > 20 && x < 30 && y > 10 && y < 20) p[0] = p[1] = p[2] = p[3] = 0;
        }
    return image;
}

TEST(GaussianBlur, KernelIsNormalisedAndSymmetric) {
    EXPECT_EQ(GaussianBlur::kernel(0), std::vector<float>{1.0f});
    EXPECT_EQ(GaussianBlur::kernel(-2), std::vector<float>{1.0f});
    const auto weights = GaussianBlur::kernel(2.5);
    ASSERT_EQ(weights.size(), 17u); // ⌈7.5⌉ on each side
    EXPECT_NEAR(std::accumulate(weights.begin(), weights.end(), 0.0), 1.0, 1e-6);
    for (size_t i = 0; i < weights.size(); ++i)
        EXPECT_EQ(weights[i], weights[weights.size() - 1 - i]);
    EXPECT_GT(weights[8], weights[7]);
}

TEST(GaussianBlur, RadiusZeroIsIdentity) {
    for (double radius : {0.0, -1.0}) {
        Image image = pattern();
        const auto before = image.bytes;
        image.blur(radius);
        EXPECT_EQ(image.bytes, before);
    }
}

TEST(GaussianBlur, EdgesAreExtendedNotDarkened) {
    // A uniform opaque image stays exactly as it was, borders included.
    Image image(37, 23);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            p[0] = 180, p[1] = 90, p[2] = 33, p[3] = 255;
        }
    const auto before = image.bytes;
    image.blur(6);
    EXPECT_EQ(image.bytes, before);

    // A bright left column stays bright at the left edge (it extends outward).
    Image edge(30, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 30; ++x) {
            std::uint8_t* p = edge.pixel(x, y);
            p[0] = p[1] = p[2] = x < 3 ? 255 : 0;
            p[3] = 255;
        }
    edge.blur(1);
    EXPECT_GE(edge.pixel(0, 0)[0], 250);
    EXPECT_EQ(edge.pixel(0, 0)[3], 255);
    EXPECT_EQ(edge.pixel(0, 3)[0], edge.pixel(0, 0)[0]); // nothing fades at the top or bottom either
}

TEST(GaussianBlur, SoftensAndIsDeterministicWhateverTheThreads) {
    Image one = pattern(), again = pattern(), threaded = pattern();
    one.blur(3.3);
    again.blur(3.3);
    threaded.blur(3.3, 5);
    EXPECT_EQ(one.bytes, again.bytes);
    EXPECT_EQ(one.bytes, threaded.bytes);
    EXPECT_NE(one.bytes, pattern().bytes);
    // The hole is filled in part, and a stripe edge is now a ramp.
    EXPECT_GT(one.pixel(25, 15)[3], 0);
    EXPECT_LT(one.pixel(25, 15)[3], 255);
    EXPECT_GT(one.pixel(8, 30)[0], 20);
    EXPECT_LT(one.pixel(8, 30)[0], 230);
    // Premultiplied colour never exceeds its alpha.
    for (size_t i = 0; i < one.bytes.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            ASSERT_LE(one.bytes[i + c], one.bytes[i + 3]);
}

TEST(GaussianBlur, RespectsTheLineStride) {
    // Padding bytes at the end of each line are left alone.
    const int width = 5, height = 3, stride = width * 4 + 7;
    std::vector<std::uint8_t> bytes(static_cast<size_t>(stride) * height, 0xAB);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                bytes[y * stride + x * 4 + c] = c == 3 ? 255 : static_cast<std::uint8_t>(x * 50);
    GaussianBlur::blur(bytes.data(), width, height, stride, 1.5);
    for (int y = 0; y < height; ++y)
        for (int i = width * 4; i < stride; ++i)
            EXPECT_EQ(bytes[y * stride + i], 0xAB);
}

} // namespace
} // namespace quillmet
