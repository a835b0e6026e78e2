#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "AurenDiarization/Engine/SourceTensor.hpp"

namespace auren {

// One inert value built from a checkpoint's pickle: plain data, the few
// allowed names, a storage record or a tensor view of one. Nodes live in one
// list and refer to each other by index, so shared and even cyclic references
// cost nothing to own.
struct PickleNode {
    enum class Kind { none, boolean, integer, real, text, bytes, list, tuple, dict, global, storage, tensor };

    Kind kind = Kind::none;
    std::int64_t integer = 0;  // boolean, integer; storage: element count
    double real = 0;
    std::string text;           // text, bytes; global: "module.name"; storage: its key
    std::vector<std::size_t> items;  // list and tuple items; dict keys and values alternating
    // storage: the element type; tensor: the element type of its storage
    SourceTensor::Element element = SourceTensor::Element::float32;
    // tensor: its storage node, offset into it (elements), sizes and strides
    std::size_t storage = 0;
    std::int64_t offset = 0;
    std::vector<std::int64_t> sizes;
    std::vector<std::int64_t> strides;
};

}  // namespace auren
