/*
 * Chooses the turns a voice can be learned from, averages their embeddings into a sample and makes
 * a digest of the choice. candidateTurns is the filter that both sample and inputDigestText go
 * through, so the two must keep using it for a digest to describe the turns its sample drew on.
 * From the candidates, sample looks up embeddings, settles on room or call recordings, averages,
 * drops outliers and averages again. Nothing is kept between calls.
 */
#include "AurenSpeakers/Voices/VoiceEnrollment.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "AurenCore/Base/NumberText.hpp"
#include "AurenCore/Text/Scalars.hpp"
#include "AurenSpeakers/Edits/FingerprintSHA256.hpp"
#include "AurenSpeakers/Voices/TurnEmbeddings.hpp"
#include "AurenSpeakers/Voices/VectorMath.hpp"

namespace auren::VoiceEnrollment {

namespace {

// One turn on its way into the mean. The vector is borrowed from the embeddings passed to sample,
// so an entry must not outlive that call.
struct EnrollmentEntry {
    RecordingCondition condition;
    double seconds;
    const std::vector<float>* vector;
};

std::vector<std::string> enrollmentSortedSpeakers(const std::vector<std::string>& speakerIDs) {
    const std::set<std::string> distinct(speakerIDs.begin(), speakerIDs.end());  // byte order is scalar order
    return {distinct.begin(), distinct.end()};
}

// The count of code points, a colon and the text: "S1" gives "2:S1".
std::string enrollmentCounted(std::string_view text) {
    // Advances by the byte length of each code point, so a letter of two UTF-8 bytes still counts
    // as one. The count in front keeps a comma or bar inside an id from reading as a separator.
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) i += Scalars::at(text, i).length;
    std::string out = std::to_string(count);
    out += ':';
    out += text;
    return out;
}

// The weight is the turn's length, so a 9 s turn pulls the mean three times as hard as a 3 s one.
std::optional<std::vector<float>> enrollmentMean(const std::vector<EnrollmentEntry>& entries) {
    std::vector<std::pair<std::vector<float>, double>> items;
    items.reserve(entries.size());
    for (const auto& entry : entries) items.emplace_back(*entry.vector, entry.seconds);
    return TurnEmbeddings::unitMean(items);
}

// One NaN or infinite element rules out the whole embedding, since it would spread into the mean.
bool enrollmentUsable(const TurnEmbedding& embedding) {
    const auto& values = embedding.vector.values;
    return !values.empty() && std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

}  // namespace

std::vector<ProjectedTurn> candidateTurns(const std::vector<std::string>& speakerIDs,
                                          const SpeakerProjection& projection) {
    const std::set<std::string> speakers(speakerIDs.begin(), speakerIDs.end());
    std::vector<ProjectedTurn> candidates;
    if (speakers.empty()) return candidates;
    for (const auto& turn : projection.turns) {
        if (!turn.speakerID || !speakers.contains(*turn.speakerID)) continue;
        if (turn.reassigned || turn.modified || turn.cutByEcho || turn.overlap || turn.excludedFromEnrollment) continue;
        if (!std::isfinite(turn.start) || !std::isfinite(turn.end)) continue;
        // The tolerance lets a turn through whose two seconds came out as 1.9999999995 after
        // subtraction.
        if (!(turn.end - turn.start >= minimumTurnSeconds)) continue;
        candidates.push_back(turn);
    }
    return candidates;
}

std::optional<Sample> sample(const std::vector<std::string>& speakerIDs, const SpeakerProjection& projection,
                             const DiarizationRun& run, const std::vector<TurnEmbedding>& turnEmbeddings,
                             double minSampleSeconds) {
    if (projection.runID != run.id) return std::nullopt;
    std::map<std::string, const std::vector<float>*> byTurn;
    for (const auto& embedding : turnEmbeddings) {
        // emplace leaves an existing key alone, which makes the first usable embedding win.
        // Unusable ones never enter the map, so they cannot block a later good one for the same
        // turn.
        if (enrollmentUsable(embedding)) byTurn.emplace(embedding.turnID, &embedding.vector.values);
    }
    const auto candidates = candidateTurns(speakerIDs, projection);
    std::vector<EnrollmentEntry> room;
    std::vector<EnrollmentEntry> call;
    double roomSeconds = 0;
    double callSeconds = 0;
    for (const auto& turn : candidates) {
        const auto found = byTurn.find(turn.id);
        if (found == byTurn.end()) continue;
        const EnrollmentEntry entry{recordingCondition(turn.track), turn.end - turn.start, found->second};
        if (entry.condition == RecordingCondition::room) {
            room.push_back(entry);
            roomSeconds += entry.seconds;
        } else {
            call.push_back(entry);
            callSeconds += entry.seconds;
        }
    }
    // The two conditions are never mixed in one sample. With 12 s of each the room wins; with 10 s
    // of room and 12 s of call the call turns are used.
    const bool roomChosen = !room.empty() && roomSeconds >= callSeconds;
    const auto& chosen = roomChosen ? room : call;
    if (chosen.empty()) return std::nullopt;
    auto mean = enrollmentMean(chosen);
    if (!mean) return std::nullopt;

    std::vector<EnrollmentEntry> kept;
    for (const auto& entry : chosen) {
        // Distances are taken from the first mean, which the outliers themselves helped to shape.
        // A turn at exactly the limit stays.
        if (VectorMath::cosineDistance(*entry.vector, *mean) <= outlierDistance) kept.push_back(entry);
    }
    if (kept.empty()) return std::nullopt;
    // When nothing was dropped the first mean already stands for the kept turns, so it is used as
    // it is.
    if (kept.size() != chosen.size()) {
        mean = enrollmentMean(kept);
        if (!mean) return std::nullopt;
    }
    double seconds = 0;
    for (const auto& entry : kept) seconds += entry.seconds;
    // The seconds cover only the kept turns, so dropping outliers can take a sample below
    // minSampleSeconds. Five chosen turns with four kept report one dropped.
    return Sample{FloatVector{std::move(*mean)}, seconds, roomChosen ? RecordingCondition::room : RecordingCondition::call,
                  seconds < minSampleSeconds, static_cast<std::int64_t>(chosen.size() - kept.size())};
}

// Run "r1" with speakers S2, S1 and S1 begins "run=2:r1|speakers=2:S1,2:S2": neither the order nor
// the repetition of the ids passed in changes the text.
std::string inputDigestText(const std::vector<std::string>& speakerIDs, const SpeakerProjection& projection) {
    const auto speakers = enrollmentSortedSpeakers(speakerIDs);
    std::string text = "run=" + enrollmentCounted(projection.runID) + "|speakers=";
    for (std::size_t i = 0; i < speakers.size(); ++i) {
        if (i > 0) text += ',';
        text += enrollmentCounted(speakers[i]);
    }
    auto turns = candidateTurns(speakers, projection);
    // Sorting by id makes the text independent of the projection's order, except that turns with
    // equal ids keep theirs.
    std::stable_sort(turns.begin(), turns.end(),
                     [](const ProjectedTurn& a, const ProjectedTurn& b) { return a.id < b.id; });
    for (const auto& turn : turns) {
        text += "|turn=" + enrollmentCounted(turn.id) + ';' + enrollmentCounted(turn.track) + ';' +
                NumberText::describe(turn.start) + '-' + NumberText::describe(turn.end) + ";[";
        for (std::size_t i = 0; i < turn.spans.size(); ++i) {
            const auto& span = turn.spans[i];
            if (i > 0) text += ',';
            // Words 0 up to 5 of segment "a1" are written "2:a1@0..5". Spans stay in the turn's
            // own order, so another order gives another digest.
            text += enrollmentCounted(span.segmentID) + '@' + std::to_string(span.first) + ".." +
                    std::to_string(span.end);
        }
        text += ']';
    }
    return text;
}

std::string inputDigest(const std::vector<std::string>& speakerIDs, const SpeakerProjection& projection) {
    return digestPrefix + FingerprintSHA256::hexDigest(inputDigestText(speakerIDs, projection));
}

}  // namespace auren::VoiceEnrollment
