#include "AurenAudio/Screen/AreaScaling.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace auren::AreaScaling {

namespace {

// The input pixels one output pixel covers along one axis, with the share
// of each that it covers (the shares of one output pixel sum to 1).
struct Axis {
    std::vector<std::int64_t> first;   // per output pixel: its first input pixel
    std::vector<std::int64_t> count;   // per output pixel: how many input pixels
    std::vector<std::size_t> offset;   // per output pixel: where its shares start in `shares`
    std::vector<float> shares;
};

Axis axis(std::int64_t input, std::int64_t output) {
    Axis result;
    result.first.reserve(static_cast<std::size_t>(output));
    result.count.reserve(static_cast<std::size_t>(output));
    result.offset.reserve(static_cast<std::size_t>(output));
    const double scale = static_cast<double>(input) / static_cast<double>(output);
    for (std::int64_t i = 0; i < output; ++i) {
        const double from = static_cast<double>(i) * scale;
        const double to = static_cast<double>(i + 1) * scale;
        const auto first = static_cast<std::int64_t>(std::floor(from));
        const auto last = std::min(input - 1, static_cast<std::int64_t>(std::ceil(to)) - 1);
        result.first.push_back(first);
        result.count.push_back(last - first + 1);
        result.offset.push_back(result.shares.size());
        for (std::int64_t j = first; j <= last; ++j) {
            const double covered = std::min(to, static_cast<double>(j + 1)) - std::max(from, static_cast<double>(j));
            result.shares.push_back(static_cast<float>(covered / scale));
        }
    }
    return result;
}

std::uint8_t toByte(float value) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// Resamples `image` to `width` × `height` with `Channels` output values per
// pixel, `read` turning an input pixel into them. Output row by output row:
// each input row it covers is reduced to the output width and added with its
// share, so memory stays at a few rows. `write` receives each output pixel.
template <int Channels, class Read, class Write>
void resample(const ScreenImage& image, std::int64_t width, std::int64_t height, Read read, Write write) {
    const Axis columns = axis(image.width, width);
    const Axis rows = axis(image.height, height);
    const auto values = static_cast<std::size_t>(width * Channels);
    std::vector<std::array<float, Channels>> inputRow(static_cast<std::size_t>(image.width));
    std::vector<float> sum(values);
    for (std::int64_t j = 0; j < height; ++j) {
        std::fill(sum.begin(), sum.end(), 0.0F);
        const float* rowShare = rows.shares.data() + rows.offset[static_cast<std::size_t>(j)];
        for (std::int64_t k = 0; k < rows.count[static_cast<std::size_t>(j)]; ++k) {
            const std::uint8_t* source = image.pixel(0, rows.first[static_cast<std::size_t>(j)] + k);
            for (std::int64_t x = 0; x < image.width; ++x) {
                read(source + x * 4, inputRow[static_cast<std::size_t>(x)]);
            }
            for (std::int64_t i = 0; i < width; ++i) {
                const auto column = static_cast<std::size_t>(i);
                const float* share = columns.shares.data() + columns.offset[column];
                std::array<float, Channels> total{};
                for (std::int64_t m = 0; m < columns.count[column]; ++m) {
                    const auto& value = inputRow[static_cast<std::size_t>(columns.first[column] + m)];
                    for (int c = 0; c < Channels; ++c) total[c] += value[c] * share[m];
                }
                for (int c = 0; c < Channels; ++c) sum[column * Channels + c] += total[c] * rowShare[k];
            }
        }
        for (std::int64_t i = 0; i < width; ++i) write(i, j, sum.data() + i * Channels);
    }
}

bool usable(const ScreenImage& image, std::int64_t width, std::int64_t height) {
    return image.isValid() && width > 0 && height > 0;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> grey(const ScreenImage& image, std::int64_t width, std::int64_t height) {
    if (!usable(image, width, height)) return std::nullopt;
    std::vector<std::uint8_t> result(static_cast<std::size_t>(width * height));
    resample<1>(
        image, width, height,
        [](const std::uint8_t* p, std::array<float, 1>& out) {
            out[0] = 0.114F * static_cast<float>(p[0]) + 0.587F * static_cast<float>(p[1]) +
                     0.299F * static_cast<float>(p[2]);
        },
        [&](std::int64_t x, std::int64_t y, const float* value) {
            result[static_cast<std::size_t>(y * width + x)] = toByte(value[0]);
        });
    return result;
}

std::optional<ScreenImage> scaled(const ScreenImage& image, std::int64_t width, std::int64_t height) {
    if (!usable(image, width, height)) return std::nullopt;
    ScreenImage result = ScreenImage::black(width, height);
    resample<3>(
        image, width, height,
        [](const std::uint8_t* p, std::array<float, 3>& out) {
            out[0] = p[0];
            out[1] = p[1];
            out[2] = p[2];
        },
        [&](std::int64_t x, std::int64_t y, const float* value) {
            std::uint8_t* target = result.pixel(x, y);
            for (int c = 0; c < 3; ++c) target[c] = toByte(value[c]);
        });
    return result;
}

}  // namespace auren::AreaScaling
