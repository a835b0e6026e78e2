#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "AurenDiarization/Engine/SourceTensor.hpp"

namespace auren {

// One inert value built from a checkpoint's pickle: plain data (sets read
// as lists), the few allowed names, a storage record or a tensor view of
// one, or an object of an inert class that was never built (its class name,
// then its arguments and state as they were pickled; nothing in it is ever
// taken for a weight). Nodes live in one
// list and refer to each other by index, so shared and even cyclic references
// cost nothing to own.
struct PickleNode {
    enum class Kind { none, boolean, integer, real, text, bytes, list, tuple, dict, global, storage, tensor, object };

    Kind kind = Kind::none;
    std::int64_t integer = 0;  // boolean, integer; storage: element count
    double real = 0;
    std::string text;           // text, bytes; global, object: "module.name"; storage: its key
    // list and tuple items; dict keys and values alternating; object: its
    // arguments, then its state
    std::vector<std::size_t> items;
    // storage: the element type; tensor: the element type of its storage
    SourceTensor::Element element = SourceTensor::Element::float32;
    // tensor: its storage node, offset into it (elements), sizes and strides
    std::size_t storage = 0;
    std::int64_t offset = 0;
    std::vector<std::int64_t> sizes;
    std::vector<std::int64_t> strides;
};

}  // namespace auren
