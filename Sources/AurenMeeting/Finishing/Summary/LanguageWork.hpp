#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// Languages a session's current transcript lacks: their identifiers, whether
// speaker labels were edited since (so labelling again does not detect them),
// and whether the work can be done now (the catalog reads rows with `ready`
// false and checks the models later).
struct LanguageWork {
    std::vector<std::string> languages;
    bool labelsEdited = false;
    bool ready = false;

    // The meeting list's sentence about the missing languages; nothing while
    // the work can neither be done now nor is blocked by edited labels.
    std::optional<std::string> message() const;

    bool operator==(const LanguageWork&) const = default;
};

// {"languages": [...], "labelsEdited": bool, "ready": bool}, all required.
void to_json(nlohmann::json& j, const LanguageWork& work);
void fromJSON(const JSONReader& reader, LanguageWork& work);

}  // namespace auren
