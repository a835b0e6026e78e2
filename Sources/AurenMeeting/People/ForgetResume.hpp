#pragma once

#include <cstdint>
#include <filesystem>

#include "AurenCore/Base/Date.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

// Finishing the forget and merge requests an earlier process left unfinished,
// from the people store's forget journal, and sweeping the temporary voice
// sample renders crashed or killed runs left behind. Both run before the
// commands that read or change people or meetings.
namespace auren::VoiceProfileService {

// Carries out every pending request in journal order (a merge is completed
// in the meetings, any other request goes through `perform`), each on its
// own: one failing does not stop the others. With a failure, throws
// `AurenError::incomplete` "An earlier request to forget voices is not
// finished yet; Murmel retries it next time." and leaves the journal as it
// is; otherwise compacts the journal. An empty or missing journal is left
// untouched. Errors reading the journal or compacting it are thrown as is.
void resumePendingForgets(const SpeakerProfileStore& store, const std::filesystem::path& sessionsRoot);

// The name prefix of the folders voice sample renders are made in.
inline constexpr const char* voiceRenderPrefix = "auren-voice-";

// Removes every real folder (never a link) in `folder` named with
// `voiceRenderPrefix` and last modified more than six hours before `now`.
// Entries that vanish meanwhile are skipped, other failures are logged;
// never throws. Returns how many were removed.
std::int64_t removeStaleVoiceRenders(const std::filesystem::path& folder, Date now);

}  // namespace auren::VoiceProfileService
