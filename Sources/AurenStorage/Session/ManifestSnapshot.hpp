#pragma once

#include <string>

#include "AurenStorage/Session/SessionManifest.hpp"

namespace auren {

// A session's manifest as one checked read found it: the manifest and the
// bytes of manifest.json it was decoded from. A maintenance writer opened
// later with it reads the file again under its writer lock and decodes it
// only when those bytes changed.
struct ManifestSnapshot {
    SessionManifest manifest{};
    std::string bytes{};

    bool operator==(const ManifestSnapshot&) const = default;
};

}  // namespace auren
