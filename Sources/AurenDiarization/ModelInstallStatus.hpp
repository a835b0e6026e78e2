#pragma once

#include <string>
#include <vector>

#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// The state of a speaker-model install folder, judged afresh on every
// check: absent, complete and matching the pins, or damaged with the paths
// that differ. Encodes as one JSON string ("notInstalled", "verified",
// "damaged").
struct ModelInstallStatus {
    enum class Kind { notInstalled, verified, corrupt };
    Kind kind = Kind::notInstalled;
    std::vector<std::string> files;  // the problems, with `corrupt`

    bool operator==(const ModelInstallStatus&) const = default;

    static ModelInstallStatus notInstalled() { return {Kind::notInstalled, {}}; }
    static ModelInstallStatus verified() { return {Kind::verified, {}}; }
    static ModelInstallStatus corrupt(std::vector<std::string> files) { return {Kind::corrupt, std::move(files)}; }

    // "not installed", "verified", "damaged (1 file)", "damaged (<n> files)".
    std::string summary() const;
    std::string doctorValue() const;
};

void to_json(nlohmann::json& j, const ModelInstallStatus& value);

}  // namespace auren
