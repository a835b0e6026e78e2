#pragma once

#include <compare>
#include <functional>
#include <string>

#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// A small string enumeration that keeps values it does not know, so that a
// file written by a newer or older Murmel survives a round trip. A code is
// declared as
//
//   struct StopReason : OpenStringCode<StopReason> {
//       using OpenStringCode::OpenStringCode;
//       static const StopReason signal;
//   };
//   inline const StopReason StopReason::signal{"signal"};
//
// It is coded as one JSON string; any string reads, anything else fails.
template <class Code>
struct OpenStringCode {
    std::string rawValue;

    OpenStringCode() = default;
    explicit OpenStringCode(std::string raw) : rawValue(std::move(raw)) {}

    friend bool operator==(const Code& a, const Code& b) noexcept { return a.rawValue == b.rawValue; }
    friend std::strong_ordering operator<=>(const Code& a, const Code& b) noexcept {
        return a.rawValue <=> b.rawValue;
    }
    friend void to_json(nlohmann::json& j, const Code& code) { writeString(j, code.rawValue); }
    friend void fromJSON(const JSONReader& reader, Code& code) { code.rawValue = readString(reader); }
};

// Hashing by the raw string, for unordered containers.
struct OpenStringCodeHash {
    template <class Code>
    std::size_t operator()(const OpenStringCode<Code>& code) const noexcept {
        return std::hash<std::string>{}(code.rawValue);
    }
};

}  // namespace auren
