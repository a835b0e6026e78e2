#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/People/EmbeddingModelID.hpp"
#include "AurenCore/People/RecognitionThresholds.hpp"
#include "AurenCore/People/SpeakerProfile.hpp"
#include "AurenCore/People/SpeakerProfileDatabase.hpp"
#include "AurenCore/Speakers/WordSpan.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenCore/Transcript/TranscriptSegment.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren {

// The one read of everything a review opens or rereads (the speaker
// snapshot, the known people with their names and calibration, the
// hand-edited exports), and the segment index and the text of a turn's
// spans worked out on it. load and people read files and block: they run
// on the worker pool, never on a review's main executor.
struct ReviewReading {
    // Calibrated recognition thresholds with the embedding model they were
    // measured for.
    struct Calibration {
        RecognitionThresholds thresholds;
        EmbeddingModelID model;
        bool operator==(const Calibration&) const = default;
    };

    // The people the user knows, as a review reads them. The empty value has
    // no people, no names, remembering off and no calibration.
    struct KnownPeople {
        std::vector<SpeakerProfile> people{};     // in display order
        std::map<std::string, std::string> names{};  // person id -> display name
        bool remember = false;                    // the store's "remember voices"
        std::optional<Calibration> calibration{};
        bool operator==(const KnownPeople&) const = default;
    };

    // Everything a review reads when it opens or rereads its meeting.
    struct Loaded {
        SpeakerSessionSnapshot snapshot;
        std::vector<SpeakerProfile> people{};  // in display order
        std::map<std::string, std::string> profileNames{};
        bool rememberVoices = false;
        std::optional<Calibration> calibration{};
        std::set<std::string> editedExports{};  // bare names in exports/ beginning with "edited-"
    };

    // Segment id -> the first segment of the transcript with that id.
    using SegmentIndex = std::unordered_map<std::string, TranscriptSegment>;

    // The session's snapshot with the known people of `profiles` (none
    // without a store), recognised voices naming speakers as the store
    // allows (always without a store), and the hand-edited exports. Throws
    // only what SpeakerSessionSnapshot::load throws, unchanged; an unreadable
    // people store counts as no people. The meeting is read through the file
    // layer of `env`.
    static Loaded load(const std::filesystem::path& session, const std::optional<SpeakerProfileStore>& profiles,
                       const SystemEnv& env);

    // people(loading) over the store's load().
    static KnownPeople people(const SpeakerProfileStore& store);
    // The people of the database `loading` returns: in display order, with
    // their names, the remember setting and the calibration (present only
    // when the database holds thresholds for its calibrated model). Never
    // throws: when `loading` throws, "Cannot read people: <category>" is
    // logged (the error's category, never its message) and the empty value
    // returned.
    static KnownPeople people(const std::function<SpeakerProfileDatabase()>& loading);

    // The bare names of the entries of the session's exports/ folder that
    // begin with "edited-" (case counts); empty when it cannot be listed.
    static std::set<std::string> editedExports(const std::filesystem::path& session);

    // Every segment under its id; of segments sharing an id, the first.
    static SegmentIndex segmentIndex(const Transcript& transcript);

    // The plain text of the spans (TranscriptExporter::text) over a transcript
    // that holds only the segments they name, taken from `segments` (an
    // index of `transcript`): each span's words, empty pieces left out,
    // joined with single spaces. Its work grows with the spans, not with the
    // meeting.
    static std::string text(const std::vector<WordSpan>& spans, const SegmentIndex& segments,
                            const Transcript& transcript);

    // The transcript text() reads: `transcript`'s schema version 1, id,
    // creation time, source, locale and back-end, with the segments the spans
    // name, each once, in the order they are first named (a segment missing
    // from `segments` is left out); no languages, fix origins or engine.
    static Transcript reducedTranscript(const std::vector<WordSpan>& spans, const SegmentIndex& segments,
                                        const Transcript& transcript);
};

}  // namespace auren
