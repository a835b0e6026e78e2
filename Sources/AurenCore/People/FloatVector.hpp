#pragma once

#include <cstddef>
#include <vector>

#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// One embedding vector. In JSON it is a single string: the standard base64
// of the values' IEEE-754 binary32 bit patterns, least significant byte
// first, so NaN payloads, infinities and signed zeros survive unchanged.
//
// Equality compares the values as floats: +0 equals -0, and a vector holding
// NaN differs from a copy of itself.
struct FloatVector {
    std::vector<float> values;

    std::size_t count() const noexcept { return values.size(); }

    bool operator==(const FloatVector&) const = default;
};

void to_json(nlohmann::json& j, const FloatVector& value);
void fromJSON(const JSONReader& reader, FloatVector& value);

}  // namespace auren
