#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/People/SpeakerProfileDatabase.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren {

// A meeting's speakers as a speaker command found them before its change:
// the view the command's arguments were picked from and described against,
// the people's names, and the people store's content (only to tell
// afterwards whether the change reset the voice calibration).
struct LoadedSpeakers {
    std::filesystem::path session;
    SpeakerSessionSnapshot snapshot;
    SpeakerProjection view;  // the snapshot's projection; always present
    SpeakerProfileStore store;
    std::map<std::string, std::string> people;         // person id → display name
    std::optional<SpeakerProfileDatabase> peopleBefore;  // absent when the store could not be read

    // Reads the people store (a failure is no error: no names, no
    // `peopleBefore`) and the meeting with those names and the recognition
    // the people allow. The snapshot's errors pass through; a meeting without
    // speaker labels is refused as unavailable with the run's problem, or
    // with the advice to label it. The meeting is read through the file layer
    // of `env`.
    static LoadedSpeakers load(const std::filesystem::path& session, const SpeakerProfileStore& store,
                               const SystemEnv& env);
};

}  // namespace auren
