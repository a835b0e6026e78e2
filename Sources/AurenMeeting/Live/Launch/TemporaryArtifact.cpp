/*
 * Joins the folder, prefix, a new UUID and the kind into a path, and removes the file there
 * through ProcessSpawner on request.
 */
#include "AurenMeeting/Live/Launch/TemporaryArtifact.hpp"

#include "AurenCore/Base/UUID.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"

namespace auren {

TemporaryArtifact::TemporaryArtifact(const std::string& kind, const std::filesystem::path& folder)
    : url(folder / (std::string(prefix) + newUUIDString() + "." + kind)) {}

void TemporaryArtifact::remove(const SystemEnv& env) const { ProcessSpawner::removeRegularFile(url, env); }

}  // namespace auren
