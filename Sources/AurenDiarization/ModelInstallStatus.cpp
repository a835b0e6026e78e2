/*
 * Gives the install state as text: summary as a phrase with the number of damaged files,
 * doctorValue as a fixed word that the JSON form reuses.
 */
#include "AurenDiarization/ModelInstallStatus.hpp"

#include <nlohmann/json.hpp>

namespace auren {

std::string ModelInstallStatus::summary() const {
    switch (kind) {
        case Kind::notInstalled: return "not installed";
        case Kind::verified: return "verified";
        // Leaves the switch for the return below; without a default label, compilers can warn
        // about a Kind that is not handled.
        case Kind::corrupt: break;
    }
    return "damaged (" + std::to_string(files.size()) + (files.size() == 1 ? " file)" : " files)");
}

std::string ModelInstallStatus::doctorValue() const {
    switch (kind) {
        case Kind::notInstalled: return "notInstalled";
        case Kind::verified: return "verified";
        case Kind::corrupt: break;
    }
    return "damaged";
}

void to_json(nlohmann::json& j, const ModelInstallStatus& value) { j = value.doctorValue(); }

}  // namespace auren
