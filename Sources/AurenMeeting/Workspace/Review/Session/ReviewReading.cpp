/*
 * Gathers what a review needs from storage and prepares transcript text for spans of words. People
 * are read first, because loading the session snapshot takes their names and whether recognition
 * applies. An unreadable people store or exports folder is replaced by an empty result, whereas an
 * error from the snapshot load reaches the caller. For text, the segment index is built once from
 * a transcript and then handed in with the spans.
 */
#include "AurenMeeting/Workspace/Review/Session/ReviewReading.hpp"

#include <exception>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenMeeting/Finishing/PeopleStore/VoiceProfileService.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenSpeakers/Export/TranscriptExporter.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren {

namespace {

const Log& readingLog() {
    static const Log instance("review");
    return instance;
}

}  // namespace

ReviewReading::Loaded ReviewReading::load(const std::filesystem::path& session,
                                          const std::optional<SpeakerProfileStore>& profiles,
                                          const SystemEnv& env) {
    KnownPeople known = profiles ? people(*profiles) : KnownPeople{};
    // With no profile store there is nothing to ask, so recognition counts as allowed and the
    // names stay empty.
    const bool applyRecognition = profiles ? VoiceProfileService::recognitionAllowed(*profiles) : true;
    SpeakerSessionSnapshot snapshot = SpeakerSessionSnapshot::load(session, known.names, applyRecognition, env);
    // The names are moved out only here, after the snapshot load has used them.
    return Loaded{std::move(snapshot),   std::move(known.people),      std::move(known.names),
                  known.remember,        std::move(known.calibration), editedExports(session)};
}

ReviewReading::KnownPeople ReviewReading::people(const SpeakerProfileStore& store) {
    return people([&store] { return store.load(); });
}

ReviewReading::KnownPeople ReviewReading::people(const std::function<SpeakerProfileDatabase()>& loading) {
    SpeakerProfileDatabase database;
    try {
        database = loading();
    } catch (...) {
        // Logs just the error's category and goes on without people, so a broken store does not
        // keep the review from loading.
        readingLog().error("Cannot read people: %{public}s", {ProcessSpawner::logCategory(std::current_exception())});
        return {};
    }
    KnownPeople known;
    if (database.calibratedModel) {
        // Calibration is set only when the database has both a calibrated model and thresholds for
        // it.
        if (auto thresholds = database.calibratedThresholdsFor(database.calibratedModel)) {
            known.calibration = Calibration{std::move(*thresholds), *database.calibratedModel};
        }
    }
    known.names = VoiceProfileService::profileNames(database);
    known.remember = database.rememberVoices;
    // Moves the profiles out of the database, so it has to come after profileNames, which still
    // reads them.
    known.people = VoiceProfileService::sortedPeople(std::move(database.profiles));
    return known;
}

std::set<std::string> ReviewReading::editedExports(const std::filesystem::path& session) {
    std::set<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator entries(SessionPaths::exports(session), error);
    const std::filesystem::directory_iterator end;
    // Steps with the error code rather than a range-for, whose increment would throw. A folder
    // that cannot be opened skips the loop and gives an empty set.
    for (; !error && entries != end; entries.increment(error)) {
        std::string name = entries->path().filename().string();
        if (name.starts_with("edited-")) names.insert(std::move(name));
    }
    // A listing cut short counts as one that could not be read.
    if (error) return {};
    return names;
}

ReviewReading::SegmentIndex ReviewReading::segmentIndex(const Transcript& transcript) {
    SegmentIndex index;
    index.reserve(transcript.segments.size());
    // try_emplace keeps the first segment when an id repeats.
    for (const auto& segment : transcript.segments) index.try_emplace(segment.id, segment);
    return index;
}

std::string ReviewReading::text(const std::vector<WordSpan>& spans, const SegmentIndex& segments,
                                const Transcript& transcript) {
    return TranscriptExporter::text(spans, reducedTranscript(spans, segments, transcript));
}

// Copies just the segments the spans touch, in order of first use: spans in s2, s1 and s2 give s2,
// s1. A span whose segment is not in the index adds nothing.
Transcript ReviewReading::reducedTranscript(const std::vector<WordSpan>& spans, const SegmentIndex& segments,
                                            const Transcript& transcript) {
    Transcript reduced;
    reduced.schemaVersion = 1;
    reduced.id = transcript.id;
    reduced.createdAt = transcript.createdAt;
    reduced.source = transcript.source;
    reduced.locale = transcript.locale;
    reduced.backend = transcript.backend;
    std::unordered_set<std::string> seen;
    for (const auto& span : spans) {
        if (!seen.insert(span.segmentID).second) continue;
        const auto found = segments.find(span.segmentID);
        if (found != segments.end()) reduced.segments.push_back(found->second);
    }
    return reduced;
}

}  // namespace auren
