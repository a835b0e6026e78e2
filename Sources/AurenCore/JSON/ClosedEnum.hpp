#pragma once

#include <array>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// A closed enumeration with string raw values. Declare its table next to it
// with a function found by argument-dependent lookup:
//
//   enum class AudioSource { microphone, system, microphoneAndSystem };
//   constexpr std::array<EnumCase<AudioSource>, 3> enumCases(AudioSource) {
//       return {{{AudioSource::microphone, "mic"}, ...}};
//   }
//
// The table's order is the order of `allCases`. A string outside the table
// makes reading the whole record fail.
template <class E>
struct EnumCase {
    E value;
    std::string_view rawValue;
};

template <class E>
concept ClosedStringEnum = std::is_enum_v<E> && requires(E e) { enumCases(e); };

template <ClosedStringEnum E>
constexpr auto allCases() {
    return enumCases(E{});
}

template <ClosedStringEnum E>
constexpr std::string_view rawValue(E value) {
    for (const auto& entry : enumCases(E{})) {
        if (entry.value == value) return entry.rawValue;
    }
    return {};
}

template <ClosedStringEnum E>
constexpr std::optional<E> fromRawValue(std::string_view raw) {
    for (const auto& entry : enumCases(E{})) {
        if (entry.rawValue == raw) return entry.value;
    }
    return std::nullopt;
}

template <ClosedStringEnum E>
void to_json(nlohmann::json& j, const E& value) {
    writeString(j, rawValue(value));
}

template <ClosedStringEnum E>
void fromJSON(const JSONReader& reader, E& out) {
    const std::string raw = readString(reader);
    const auto value = fromRawValue<E>(raw);
    if (!value) failInvalidString(reader, raw);
    out = *value;
}

}  // namespace auren
