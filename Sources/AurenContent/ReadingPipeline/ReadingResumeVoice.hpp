#pragma once

#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "AurenContent/Reading/ReadingScript.hpp"
#include "AurenContent/ReadingCache/ReadingManifest.hpp"
#include "AurenContent/ReadingCache/ReadingPart.hpp"
#include "AurenContent/ReadingPaths/ReadingPathIdentity.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenPocket/Voices/NaturalVoicePack.hpp"
#include "AurenSynthesis/AudioBook/AudioBookMetadata.hpp"

// Whether and with which voice a saved reading is resumed: a cache folder's
// manifest read with its file's date, the saved reading a resumed run
// continues, the voice it must use, and the refusal of one whose parts were
// made by another revision of the natural voices. Reads only: nothing is
// written, moved or locked.
namespace auren::ReadingResumeVoice {

// The date of a manifest whose file's date cannot be read: before any other.
inline constexpr Date distantPast = Date::min();

struct DatedManifest {
    ReadingManifest manifest;
    // The manifest file's modification time.
    Date changed = distantPast;
};

// The folder's manifest.json (read up to 64 MiB, links followed) when it
// decodes as a reading manifest of kind "murmel.reading", of any schema
// version; none when it is missing, unreadable, too large, undecodable or of
// another kind. Never fails.
std::optional<ReadingManifest> manifest(const std::string& folder);
std::optional<DatedManifest> manifestAndDate(const std::string& folder);

// What a resumed run asks for.
struct SavedQuery {
    // The --output text as typed; none: nothing to resume.
    std::optional<std::string> output{};
    // The file name the reading's audio gets in a folder.
    std::string name;
    // The Readings folder.
    std::string readingsRoot;
    std::optional<float> rate{};
    AudioBookMetadata metadata{};
    // The identifiers the user's --voice can mean; none without --voice.
    std::optional<std::set<std::string>> voices{};
};

// The saved reading a resumed run continues, or none: the script cut into
// parts of 3000 UTF-16 units and planned, its text's digest, and the search
// below run off the awaiting task's executor. Cancelling the task ends the
// search between folders with CancellationError.
Task<std::optional<ReadingManifest>> saved(SavedQuery query, ReadingScript script);

// The search. An --output naming a reading's own folder gives that folder's
// manifest, compared with nothing but --voice (invalidInput "This reading
// was started with <voice>; resume it with that voice, or without
// --voice."); a folder that is no reading's gives the fitted name in it; a
// path not ending in .m4a (any case) gives none. Otherwise, of the
// "Output-" folders in the Readings folder whose manifest is of schema 4,
// the current format, the source digest, a voice among `voices`, the rate,
// the metadata, the same plan and the same output (by its bytes or its
// exact path key), the latest modified of the current model revision, else
// the latest of another; of equal dates the first listed.
std::optional<ReadingManifest> saved(const SavedQuery& query, const std::string& sourceSHA256,
                                     const std::vector<ReadingPart>& plan,
                                     const ReadingPathIdentity::VolumeRules& volume = ReadingPathIdentity::volumeRules,
                                     const std::stop_token& stop = {});

// The voice a resumed run must use: the revision checked (with "Make it
// again without --resume."); a system voice as recorded; a natural voice
// when the catalogue has it (unavailable "The voice this reading was
// started with is not available: <id>") and its pack is installed
// (unavailable "This reading was started with <title>, and the English
// natural voices are no longer installed. Run murmel setup
// --natural-voices, then resume.", with " --language fr" for French).
std::string voice(const ReadingManifest& manifest, const std::set<NaturalVoicePack>& installed);

// Passes a system-voice reading whatever revision it records, and a
// natural-voice reading of the current revision; refuses any other
// natural-voice reading (invalidInput "This reading was started with
// <voice> from another version of the natural voices (<revision, or
// unknown>); its parts cannot be joined with the current ones, so it cannot
// be resumed. <again>").
void checkRevision(const ReadingManifest& manifest, std::string_view again);

}  // namespace auren::ReadingResumeVoice
