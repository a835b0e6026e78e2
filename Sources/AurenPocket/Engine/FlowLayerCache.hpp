#pragma once

#include <cstddef>
#include <vector>

namespace auren {

// What one layer of the flow model keeps of the rows before: each row's
// keys (rotated for its position) and values, `width` floats a row, heads
// one after the other. The voice's state fills it first; every later row
// attends to all rows kept and to itself. A layer with an attention window
// drops the rows no later row can see; `offset` is the position of the
// first row kept. The graph that adds rows writes them in place: between
// its building and `FlowTransformerLayer::remember` the vectors hold room
// for them past `length` rows.
struct FlowLayerCache {
    std::vector<float> keys;
    std::vector<float> values;
    std::size_t length = 0;
    std::size_t offset = 0;
};

}  // namespace auren
