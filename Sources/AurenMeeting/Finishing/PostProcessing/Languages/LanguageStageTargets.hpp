#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Session/MeetingInfo.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageDetectionDependencies.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Rebuild/TranscriptOrigin.hpp"
#include "AurenStorage/Session/ArchiveEvent.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"

// Which languages a meeting's transcript should hold and which it still
// lacks: the read-only questions the languages stage, the session catalog,
// recovery and speaker labelling ask before any model runs. Nothing here
// writes; language identifiers are canonical.
namespace auren::LanguageStage {

// The languages the current transcript still lacks, in target order, and
// whether its speaker labels were edited (which keeps automatic work away).
struct PendingLanguages {
    std::vector<std::string> languages;
    bool labelsEdited = false;

    bool operator==(const PendingLanguages&) const = default;
};

// The languages a meeting.json lists, cleaned; none when it lists none.
// Fewer than two make no language work.
std::vector<std::string> targetsListed(const MeetingInfo& info);

// The languages the stage should produce, or none. Requested languages are
// cleaned (at most three, one each, in order) and decide alone, without
// meeting.json. Otherwise meeting.json's languages when there are at least
// two, unless the transcript answers an explicit request of other
// languages, or is a merged transcript whose merge was not journaled, or
// already holds exactly those languages with none stood in for. An
// unreadable meeting.json is logged and gives none. Never throws. Read
// through the file layer of `env`.
std::optional<std::vector<std::string>> targetLanguages(const std::optional<std::vector<std::string>>& requested,
                                                        const std::filesystem::path& session,
                                                        const SessionManifest& manifest,
                                                        const std::optional<Transcript>& transcript,
                                                        const std::vector<ArchiveEvent>& events,
                                                        const SystemEnv& env);

// The language the recorded transcript stood in for when `transcript` was
// merged; none for a transcript that is no journaled merge.
std::optional<std::string> standIn(const Transcript& transcript, const std::vector<ArchiveEvent>& events);

// The recorded single-language transcript behind a transcript: a merge's
// base when it reads and is no merge itself; for a single-language
// transcript its revision before word fixes when that reads, else itself.
// Unreadable files count as none. No copy of the transcript is kept when
// that is its own base (`itself`); otherwise `read` holds the base read from
// the session, if any.
struct FoundBase {
    std::optional<Transcript> read;
    bool itself = false;

    // The base of `transcript`, the transcript this was found for: itself,
    // `read`, or none.
    const Transcript* of(const Transcript& transcript) const {
        if (itself) return &transcript;
        return read ? &*read : nullptr;
    }

    bool operator==(const FoundBase&) const = default;
};
// The FoundBase of `transcript`, read through the file layer of `env`.
// Never throws.
FoundBase findBase(const Transcript& transcript, const std::vector<ArchiveEvent>& events,
                   const std::filesystem::path& session, const SystemEnv& env);

// Whether `base` covers all saved audio: the meeting's transcription is not
// incomplete and no audio was left untranscribed after it. False without a
// base.
bool coversSavedAudio(const Transcript* base, const std::vector<ArchiveEvent>& events,
                      const SessionManifest& manifest);

// What `pending` found out on the way, for the stage to go on with.
struct Pending {
    PendingLanguages pending;
    std::vector<std::string> target;
    std::vector<ArchiveEvent> events;  // the journal as read
    FoundBase base;                    // findBase of the current transcript (`base.of` it)
    bool baseComplete = false;         // the base covers all saved audio
    std::optional<std::string> previousStandIn;  // standIn of the current transcript

    bool operator==(const Pending&) const = default;
};

// The language work of the session's current transcript; none when there is
// none, or when meeting.json, the journal or the speaker head cannot be
// read (through `env`). The pending list may be empty. Never throws.
std::optional<Pending> pending(const std::filesystem::path& session, const SessionManifest& manifest,
                               const Transcript& transcript, const SystemEnv& env);

// Whether running the stage now would give another transcript: there is
// pending work, the labels are not edited, and the saved passes and the
// installed models (asked one language at a time) make a mergeable set that
// differs from what the transcript holds or from the language the recorded
// transcript stood in for. False when `stop` is requested while the models
// are asked. The session's files are read through `env`. Never throws.
bool hasPendingWork(const std::filesystem::path& session, const SessionManifest& manifest,
                    const Transcript& transcript, const LanguageDetectionDependencies& dependencies,
                    const SystemEnv& env, std::stop_token stop = {});

// Whether `languages` are enough to merge for `target`: the first target
// language is among them, and they are at least two unless only one was
// targeted. Never with an empty target.
bool mergeable(const std::vector<std::string>& languages, const std::vector<std::string>& target);

// The newest "languagesDetected" event whose "transcriptID" is
// `transcriptID` or the revision it was made from before word fixes, live
// hints and word edits; none without one.
using TranscriptOrigin::mergeEvent;

}  // namespace auren::LanguageStage
