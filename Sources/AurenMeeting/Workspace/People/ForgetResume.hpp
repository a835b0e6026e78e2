#pragma once

#include <filesystem>

#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

// Finishing the forget and merge requests an earlier process left unfinished,
// from the people store's forget journal. It runs before the commands that
// read or change people or meetings.
namespace auren::VoiceProfileService {

// Carries out every pending request in journal order (a merge is completed
// in the meetings, any other request goes through `perform`), each on its
// own: one failing does not stop the others. With a failure, throws
// `AurenError::incomplete` "An earlier request to forget voices is not
// finished yet; Murmel retries it next time." and leaves the journal as it
// is; otherwise compacts the journal. An empty or missing journal is left
// untouched. Errors reading the journal or compacting it are thrown as is.
// The meetings are scrubbed and retargeted through `env`.
void resumePendingForgets(const SpeakerProfileStore& store, const std::filesystem::path& sessionsRoot,
                          const SystemEnv& env);

}  // namespace auren::VoiceProfileService
