#include "AurenPocket/Engine/PanelProduct.hpp"

#include <algorithm>
#include <bit>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenPocket/Engine/PocketLanes.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#define AUREN_PANEL_WIDE 1
#endif

namespace auren {

namespace {

// Columns a tile multiplies together: twelve sums in eight lanes and the
// panel's two rows of weights fill sixteen registers but one.
constexpr std::int64_t panelTileColumns = 6;
// About as many bytes of columns as stay in the level-2 cache beside a panel.
constexpr std::int64_t panelChunkBytes = std::int64_t{96} << 10;

// F32 to F16, rounded to nearest, ties to even; infinities and NaNs kept.
std::uint16_t panelHalf(float value) {
    constexpr std::uint32_t infinity = 255u << 23;
    constexpr std::uint32_t tooLarge = (127u + 16u) << 23;
    const float subnormalMagic = std::bit_cast<float>(((127u - 15u) + (23u - 10u) + 1u) << 23);
    std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t sign = bits & 0x80000000u;
    bits ^= sign;
    std::uint16_t half = 0;
    if (bits >= tooLarge) {
        half = bits > infinity ? 0x7e00 : 0x7c00;
    } else if (bits < (113u << 23)) {
        const float shifted = std::bit_cast<float>(bits) + subnormalMagic;
        half = static_cast<std::uint16_t>(std::bit_cast<std::uint32_t>(shifted) -
                                          std::bit_cast<std::uint32_t>(subnormalMagic));
    } else {
        const std::uint32_t odd = (bits >> 13) & 1u;
        bits += 0xC8000000u + 0xfffu;  // the exponent rebased from 127 to 15, and half a unit less one
        bits += odd;
        half = static_cast<std::uint16_t>(bits >> 13);
    }
    return static_cast<std::uint16_t>(half | (sign >> 16));
}

// F16 to F32, exactly.
float panelFloat(std::uint16_t half) {
    const std::uint32_t word = static_cast<std::uint32_t>(half) << 16;
    const std::uint32_t sign = word & 0x80000000u;
    const std::uint32_t doubled = word + word;
    const float normal = std::bit_cast<float>((doubled >> 4) + (0xE0u << 23)) * 0x1.0p-112f;
    const float subnormal = std::bit_cast<float>((doubled >> 17) | (126u << 23)) - 0.5f;
    const std::uint32_t magnitude = doubled < (1u << 27) ? std::bit_cast<std::uint32_t>(subnormal)
                                                          : std::bit_cast<std::uint32_t>(normal);
    return std::bit_cast<float>(sign | magnitude);
}

// One panel times `Columns` columns in plain arithmetic, from the panel's
// weights as floats.
template <int Columns>
void panelTilePortable(const float* weights, std::int64_t inputs, const float* const* columns, float* const* outputs,
                       std::int64_t valid, const float* bias) {
    float sums[Columns][PanelProduct::panelWidth] = {};
    for (std::int64_t input = 0; input < inputs; ++input) {
        const float* row = weights + input * PanelProduct::panelWidth;
        for (int column = 0; column < Columns; ++column) {
            const float x = columns[column][input];
            for (std::int64_t lane = 0; lane < PanelProduct::panelWidth; ++lane) {
                sums[column][lane] = sums[column][lane] + row[lane] * x;
            }
        }
    }
    for (int column = 0; column < Columns; ++column) {
        for (std::int64_t lane = 0; lane < valid; ++lane) {
            outputs[column][lane] = bias != nullptr ? sums[column][lane] + bias[lane] : sums[column][lane];
        }
    }
}

#if AUREN_PANEL_WIDE

// One column's sums (and the bias) into its outputs: `valid` of the panel's
// sixteen.
__attribute__((target("avx,f16c"))) inline void panelStoreWide(__m256 low, __m256 high, float* output,
                                                                std::int64_t valid, const float* bias) {
    if (valid == PanelProduct::panelWidth) {
        if (bias != nullptr) {
            low = _mm256_add_ps(low, _mm256_loadu_ps(bias));
            high = _mm256_add_ps(high, _mm256_loadu_ps(bias + 8));
        }
        _mm256_storeu_ps(output, low);
        _mm256_storeu_ps(output + 8, high);
        return;
    }
    alignas(32) float sums[PanelProduct::panelWidth];
    _mm256_store_ps(sums, low);
    _mm256_store_ps(sums + 8, high);
    for (std::int64_t lane = 0; lane < valid; ++lane) {
        output[lane] = bias != nullptr ? sums[lane] + bias[lane] : sums[lane];
    }
}

// The same in eight lanes, the weights converted from F16 as they are read
// (each column's sums named by a constant, so they stay in registers).
template <std::size_t... Column>
__attribute__((target("avx,f16c"))) void panelTileWide(std::index_sequence<Column...>, const std::uint16_t* panel,
                                                       std::int64_t inputs, const float* const* columns,
                                                       float* const* outputs, std::int64_t valid, const float* bias) {
    __m256 low[sizeof...(Column)];
    __m256 high[sizeof...(Column)];
    ((low[Column] = _mm256_setzero_ps(), high[Column] = _mm256_setzero_ps()), ...);
    for (std::int64_t input = 0; input < inputs; ++input) {
        const auto* row = reinterpret_cast<const __m128i*>(panel + input * PanelProduct::panelWidth);
        const __m256 first = _mm256_cvtph_ps(_mm_loadu_si128(row));
        const __m256 second = _mm256_cvtph_ps(_mm_loadu_si128(row + 1));
        ((low[Column] = _mm256_add_ps(low[Column], _mm256_mul_ps(first, _mm256_broadcast_ss(columns[Column] + input))),
          high[Column] =
              _mm256_add_ps(high[Column], _mm256_mul_ps(second, _mm256_broadcast_ss(columns[Column] + input)))),
         ...);
    }
    (panelStoreWide(low[Column], high[Column], outputs[Column], valid, bias), ...);
}

#endif

// A tile of `count` (1 to panelTileColumns) columns.
void panelTile(bool wide, const std::uint16_t* panel, const float* weights, std::int64_t inputs,
               const float* const* columns, float* const* outputs, std::int64_t count, std::int64_t valid,
               const float* bias) {
#if AUREN_PANEL_WIDE
    if (wide) {
        switch (count) {
            case 1: panelTileWide(std::make_index_sequence<1>(), panel, inputs, columns, outputs, valid, bias); return;
            case 2: panelTileWide(std::make_index_sequence<2>(), panel, inputs, columns, outputs, valid, bias); return;
            case 3: panelTileWide(std::make_index_sequence<3>(), panel, inputs, columns, outputs, valid, bias); return;
            case 4: panelTileWide(std::make_index_sequence<4>(), panel, inputs, columns, outputs, valid, bias); return;
            case 5: panelTileWide(std::make_index_sequence<5>(), panel, inputs, columns, outputs, valid, bias); return;
            default: panelTileWide(std::make_index_sequence<6>(), panel, inputs, columns, outputs, valid, bias); return;
        }
    }
#else
    (void)wide;
    (void)panel;
#endif
    switch (count) {
        case 1: panelTilePortable<1>(weights, inputs, columns, outputs, valid, bias); return;
        case 2: panelTilePortable<2>(weights, inputs, columns, outputs, valid, bias); return;
        case 3: panelTilePortable<3>(weights, inputs, columns, outputs, valid, bias); return;
        case 4: panelTilePortable<4>(weights, inputs, columns, outputs, valid, bias); return;
        case 5: panelTilePortable<5>(weights, inputs, columns, outputs, valid, bias); return;
        default: panelTilePortable<6>(weights, inputs, columns, outputs, valid, bias); return;
    }
}

}  // namespace

PanelProduct::PanelProduct(std::span<const float> values, std::int64_t inputs, std::int64_t outputs, Lanes lanes)
    : inputs_(inputs), outputs_(outputs), wide_(lanes == Lanes::best && PocketLanes::wide()) {
    if (inputs <= 0 || outputs <= 0 || static_cast<std::int64_t>(values.size()) != inputs * outputs) {
        throw AurenError::invalidInput("The natural voices' weights do not fit the engine.");
    }
    panels_ = (outputs + panelWidth - 1) / panelWidth;
    halves_.assign(static_cast<std::size_t>(panels_ * inputs * panelWidth), 0);
    for (std::int64_t output = 0; output < outputs; ++output) {
        const std::int64_t panel = output / panelWidth;
        const std::int64_t lane = output % panelWidth;
        for (std::int64_t input = 0; input < inputs; ++input) {
            halves_[static_cast<std::size_t>((panel * inputs + input) * panelWidth + lane)] =
                panelHalf(values[static_cast<std::size_t>(output * inputs + input)]);
        }
    }
}

void PanelProduct::multiply(const float* columns, std::size_t columnStride, std::int64_t count, const float* bias,
                            float* out, std::size_t outputStride, int part, int parts) const {
    if (parts < 1 || part < 0 || part >= parts || count <= 0) return;
    // Panels apart where there are enough of them (each thread reads only
    // its panels' weights), else the columns, a whole tile at a time.
    if (panels_ >= 2 * static_cast<std::int64_t>(parts)) {
        const std::int64_t first = panels_ * part / parts;
        const std::int64_t end = panels_ * (part + 1) / parts;
        multiplyPanels(columns, columnStride, 0, count, first, end, bias, out, outputStride);
    } else {
        const std::int64_t tiles = (count + panelTileColumns - 1) / panelTileColumns;
        const std::int64_t first = std::min(count, tiles * part / parts * panelTileColumns);
        const std::int64_t end = std::min(count, tiles * (part + 1) / parts * panelTileColumns);
        multiplyPanels(columns, columnStride, first, end, 0, panels_, bias, out, outputStride);
    }
}

void PanelProduct::multiplyPanels(const float* columns, std::size_t columnStride, std::int64_t firstColumn,
                                  std::int64_t endColumn, std::int64_t firstPanel, std::int64_t endPanel,
                                  const float* bias, float* out, std::size_t outputStride) const {
    const std::int64_t chunk =
        std::max<std::int64_t>(1, panelChunkBytes / (inputs_ * static_cast<std::int64_t>(sizeof(float))) /
                                      panelTileColumns) *
        panelTileColumns;
    std::vector<float> weights;
    if (!wide_) weights.resize(static_cast<std::size_t>(inputs_ * panelWidth));
    // A chunk of columns stays cached while every panel goes over it.
    for (std::int64_t start = firstColumn; start < endColumn; start += chunk) {
        const std::int64_t stop = std::min(endColumn, start + chunk);
        for (std::int64_t panel = firstPanel; panel < endPanel; ++panel) {
            const std::uint16_t* halves = halves_.data() + panel * inputs_ * panelWidth;
            if (!wide_) std::transform(halves, halves + inputs_ * panelWidth, weights.begin(), panelFloat);
            const std::int64_t valid = std::min(panelWidth, outputs_ - panel * panelWidth);
            for (std::int64_t column = start; column < stop; column += panelTileColumns) {
                const std::int64_t tile = std::min(panelTileColumns, stop - column);
                const float* tileColumns[panelTileColumns];
                float* tileOutputs[panelTileColumns];
                for (std::int64_t index = 0; index < tile; ++index) {
                    tileColumns[index] = columns + static_cast<std::size_t>(column + index) * columnStride;
                    tileOutputs[index] =
                        out + static_cast<std::size_t>(column + index) * outputStride + panel * panelWidth;
                }
                panelTile(wide_, halves, weights.data(), inputs_, tileColumns, tileOutputs, tile, valid,
                          bias != nullptr ? bias + panel * panelWidth : nullptr);
            }
        }
    }
}

}  // namespace auren
