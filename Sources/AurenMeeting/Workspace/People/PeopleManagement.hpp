#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/People/SpeakerProfileDatabase.hpp"
#include "AurenSpeakers/Recognition/RecognitionCalibration.hpp"
#include "AurenStorage/UserStores/ForgetRecord.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

// The changes a user makes to the known people as a whole: remembering
// voices on or off, name suggestions for one person, renaming, merging two
// people (with the meetings that name the merged-away person pointed at the
// one it went into, through the forget journal) and saving a recognition
// calibration. Every call but `calibrationResetNote` does blocking file work
// on the caller's thread and throws `AurenError` values or the storage
// errors it meets.
namespace auren::VoiceProfileService {

// The note shown when a change reset a saved calibration.
inline constexpr const char* calibrationResetNoteText =
    "The voice samples changed, so the calibration was reset: new meetings only suggest names, and name nobody "
    "automatically, until you calibrate again (murmel people calibrate --apply).";

// Turns remembering voices on or off. Off with `forgetExisting` forgets every
// sample in the same store write (the forget-all request); returns the
// samples forgotten, 0 otherwise (`forgetExisting` is ignored when turning on).
// The meetings of a forget are scrubbed through `env`, as `forget` does.
std::int64_t setRemember(bool on, bool forgetExisting, const SpeakerProfileStore& store,
                         const std::filesystem::path& sessionsRoot, const SystemEnv& env);

// Whether the person's name may be suggested and given automatically.
void setSuggestions(bool on, const std::string& profileID, const SpeakerProfileStore& store);

// Renames a person to the cleaned `name`; invalidInput "Give the new name."
// when nothing remains of it.
void rename(const std::string& profileID, const std::string& name, const SpeakerProfileStore& store);

// Merges the person `profileID` into the person `into`, then points the
// meetings at `into`. `AurenError::incomplete` means the people are merged and
// some meetings wait for the next resume. The meetings are pointed at `into`
// through `env`, as retargetMeetings does.
void merge(const std::string& profileID, const std::string& into, const SpeakerProfileStore& store,
           const std::filesystem::path& sessionsRoot, const SystemEnv& env);

// Completes a journaled merge request in the meetings, from wherever it
// stopped; drops one whose store write never happened or whose target is gone.
// Each meeting is retargeted through `env`.
void retargetMeetings(const ForgetRecord& request, const SpeakerProfileStore& store,
                      const std::filesystem::path& sessionsRoot, const SystemEnv& env);

// Points one meeting's recognition results naming `from` at the person it now
// resolves to, and rewrites the meeting's exports when it has any results.
// A folder without a manifest is left alone. The speaker lock is taken
// through the lock step of `env`; the manifest, the recognition results and
// the exports are read and written through its file layer.
void retarget(const std::string& from, const std::filesystem::path& session, const SpeakerProfileStore& store,
              const SystemEnv& env);

// The merge step on the database in place (both people must exist).
void mergeInDatabase(const std::string& profileID, const std::string& into, SpeakerProfileDatabase& database);

// Computes and saves calibrated recognition thresholds; invalidInput when the
// samples come from several models or do not suffice.
RecognitionCalibration::Calibration applyCalibration(const SpeakerProfileStore& store);

// The note when the change from `before` to `after` reset a saved calibration.
std::optional<std::string> calibrationResetNote(const std::optional<SpeakerProfileDatabase>& before,
                                                const std::optional<SpeakerProfileDatabase>& after);

}  // namespace auren::VoiceProfileService
