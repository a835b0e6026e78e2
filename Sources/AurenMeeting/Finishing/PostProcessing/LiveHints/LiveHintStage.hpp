#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenMeeting/Live/LiveHints/LiveHint.hpp"
#include "AurenMeeting/Live/LiveHints/LiveHintsTextOutcome.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Common/IncompletePublicationError.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptPublisher.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"
#include "AurenStorage/Session/ProcessingLease.hpp"
#include "AurenStorage/Session/Speakers/EditJournal.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren {

// Carries what the user typed live during a meeting into the finished
// meeting: the text corrections onto the final transcript (before misheard
// words are fixed), and the speaker names onto the labelled speakers (after
// the speakers are labelled) as speaker edits of source "live". Keeps no
// state; every failure but cancellation is returned in an outcome.
namespace LiveHintStage {

// What applying the text corrections left for the following stages.
struct TextOutcome {
    Transcript transcript;                  // the published one, or the incoming one
    std::vector<LiveHint> hints{};          // every hint of the sealed file, in file order
    std::optional<std::string> note{};      // corrections were applied
    std::optional<std::string> problem{};   // unmatched corrections or a failure
    bool labelsPreserved = false;           // the head's labels were carried onto `transcript`
    bool speakerHeadIncomplete = false;     // `transcript` is current, the speaker head is not on it
    // The word-fixed incoming transcript whose fixes were put back onto the
    // corrected one.
    std::optional<Transcript> wordFixedBeforeRebase{};

    bool operator==(const TextOutcome&) const = default;
};

// What saving the speaker names did.
struct SpeakerOutcome {
    std::optional<std::string> note{};
    std::optional<std::string> problem{};

    bool operator==(const SpeakerOutcome&) const = default;
};

// The corrected transcript was saved and made current, but the speaker head
// could not be moved onto it.
class IncompletePublication : public IncompletePublicationError {
public:
    using IncompletePublicationError::IncompletePublicationError;
};

// Seals the session's live-hints.json and publishes the incoming transcript
// (or, for a word-fixed one, the revision it was fixed from) with the text
// corrections applied, under `lease`, carrying the speaker labels along. A
// second run finds the corrections applied and only moves a speaker head
// left behind. Throws only CancellationError (from the publication). Every
// publication runs on `steps`, whose environment's wall clock also dates the
// corrected revisions and the carried speaker run.
TextOutcome applyText(const std::filesystem::path& session, const Transcript& transcript, ProcessingLease& lease,
                      std::stop_token stop, const TranscriptPublisher::Steps& steps);

// Saves the speaker names among `hints` as renames of source "live" on the
// labels of `transcript`, leaving alone every speaker the user already
// renamed. Nothing when the labels changed while the names were being saved
// and `retrying` allows loading afresh and calling again. The speaker lock
// is taken through the lock step of `env`. Never throws.
std::optional<SpeakerOutcome> applySpeakersOnce(const std::vector<LiveHint>& hints,
                                                const std::filesystem::path& session, const Transcript& transcript,
                                                const SpeakerProfileStore* profiles, bool retrying,
                                                const SystemEnv& env);

// Whether the session's saved hints would still change its current
// transcript `transcript` or its speaker labels; true whenever that cannot be
// told. The hints are applied as of the wall clock of `env`. Never throws.
bool hasPendingWork(const std::filesystem::path& session, const Transcript& transcript,
                    const SystemEnv& env);

// ---- Steps, for the stage itself and its tests --------------------------------

// The transcripts of one publication of live corrections: the one
// published, the one the corrections were applied to, the incoming one that
// must still be current, and what applying them gave.
struct Publication {
    const Transcript& finalTranscript;
    const Transcript& base;
    const Transcript& incoming;
    const LiveHints::TextOutcome& applied;
};

// Publishes `finalTranscript` (the corrected transcript, or it with earlier
// word fixes put back) provided `incoming` is still current, with the
// "liveHintsApplied" events; `applied.transcript` becomes an extra revision
// when it is not `finalTranscript`. True when the labels were carried along.
// A failure to move the head after the pointer moved is IncompletePublication.
// The wall clock of the steps' environment dates the carried speaker run.
bool publish(const Publication& publication, const std::filesystem::path& session, ProcessingLease& lease,
             const std::stop_token& stop, const TranscriptPublisher::Steps& steps);

// Moves a speaker head made for an older revision onto `transcript`, which
// already carries the corrections, dated by the wall clock of the steps'
// environment. False when nothing was written. Throws
// AurenError invalidInput when the transcript or the labels changed in the
// meantime or edited labels cannot be carried; other errors pass through.
bool repairPreservedHeadIfNeeded(const Transcript& transcript, const std::filesystem::path& session,
                                 ProcessingLease& lease, const std::stop_token& stop,
                                 const TranscriptPublisher::Steps& steps);

// The speakers whose names live hints must not change: those of the applied
// renames of `journal` (ids among `applied`), and every member of a shown
// speaker one of whose members is already among them (one pass, in order).
std::set<std::string> protectedSpeakers(const EditJournal& journal, const std::vector<std::string>& applied,
                                        const SpeakerProjection& projection);

// The problem of `unmatched` naming hints matching no speaker; none for 0.
std::optional<std::string> unmatchedSpeakerProblem(std::int64_t unmatched);

}  // namespace LiveHintStage

}  // namespace auren
