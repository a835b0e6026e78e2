#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// One replacement rule: the phrase as the recognizer writes it (`heard`) and
// the text the user wants in its place (`meant`). Both strings are stored as
// given; the corrections list trims them when it adds a rule.
struct Correction {
    std::string heard;
    std::string meant;

    // Texts compare as canonical equivalents: "Café" written with a
    // precomposed é equals the same word written with a combining accent.
    bool operator==(const Correction& other) const;

    // How rules compare texts: as canonical equivalents, except that text
    // that is not UTF-8 equals only itself (read as Unicode, all its bad bytes
    // would be the same U+FFFD).
    static bool sameText(std::string_view a, std::string_view b);
};

// {"heard": ..., "meant": ...}; both keys are required when reading.
void to_json(nlohmann::json& j, const Correction& value);
void fromJSON(const JSONReader& reader, Correction& value);

}  // namespace auren

// Hashes agree with equality: heard then meant, each in composed form.
template <>
struct std::hash<auren::Correction> {
    std::size_t operator()(const auren::Correction& correction) const;
};
