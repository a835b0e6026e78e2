#include "AurenPocket/Engine/PanelProduct.hpp"

#include <algorithm>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Kernels/EngineKernels.hpp"

namespace auren {

namespace {

// Columns a tile multiplies together: twelve sums in eight lanes and the
// panel's two rows of weights fill sixteen registers but one.
constexpr std::int64_t panelTileColumns = EngineKernels::tileRows;
// About as many bytes of columns as stay in the level-2 cache beside a panel.
constexpr std::int64_t panelChunkBytes = std::int64_t{96} << 10;

}  // namespace

PanelProduct::PanelProduct(std::span<const float> values, std::int64_t inputs, std::int64_t outputs, Lanes lanes)
    : inputs_(inputs), outputs_(outputs), wide_(lanes == Lanes::best && EngineKernels::vectorLanes()) {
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
                EngineKernels::toHalf(values[static_cast<std::size_t>(output * inputs + input)]);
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
    // Without wide lanes, each panel's weights are made floats once a chunk
    // (the same values the kernel reads from F16 bits).
    std::vector<float> weights;
    if (!wide_) weights.resize(static_cast<std::size_t>(inputs_ * panelWidth));
    EngineKernels::PanelOptions options;
    options.arithmetic = EngineKernels::Arithmetic::exact;
    options.lanes = wide_ ? EngineKernels::Lanes::best : EngineKernels::Lanes::portable;
    EngineKernels::Panel shape;
    shape.depth = inputs_;
    // One tile record for the whole call (its unused runs stay null).
    EngineKernels::PanelTile tile;
    // A chunk of columns stays cached while every panel goes over it.
    for (std::int64_t start = firstColumn; start < endColumn; start += chunk) {
        const std::int64_t stop = std::min(endColumn, start + chunk);
        for (std::int64_t panel = firstPanel; panel < endPanel; ++panel) {
            const std::uint16_t* halves = halves_.data() + panel * inputs_ * panelWidth;
            if (wide_) {
                shape.halves = halves;
            } else {
                std::transform(halves, halves + inputs_ * panelWidth, weights.begin(), EngineKernels::fromHalf);
                shape.values = weights.data();
            }
            shape.columns = static_cast<int>(std::min(panelWidth, outputs_ - panel * panelWidth));
            shape.bias = bias != nullptr ? bias + panel * panelWidth : nullptr;
            for (std::int64_t column = start; column < stop; column += panelTileColumns) {
                tile.rows = static_cast<int>(std::min(panelTileColumns, stop - column));
                for (int index = 0; index < tile.rows; ++index) {
                    tile.input[0][index] = columns + static_cast<std::size_t>(column + index) * columnStride;
                    tile.output[index] = out + static_cast<std::size_t>(column + index) * outputStride + panel * panelWidth;
                }
                EngineKernels::multiplyPanel(tile, shape, options);
            }
        }
    }
}

}  // namespace auren
