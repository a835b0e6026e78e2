/*
 * Turns a transcript and per-track diarizer outputs into one run. Repeated tracks are dropped
 * first, then the owner of untracked segments and the echo words are worked out over the whole
 * meeting, because each track's pass needs them. The passes go through the tracks in input order
 * and append to one shared RunBuilderWork. Only then are the turns sorted and numbered, the
 * speakers derived from that order, and the voice data gathered from those speakers and turns.
 */
#include "AurenSpeakers/Run/SpeakerRunBuilder.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <variant>

#include "AurenSpeakers/Alignment/SpeakerAlignment.hpp"
#include "AurenSpeakers/Diarization/DiarizationNormalizer.hpp"
#include "AurenSpeakers/Echo/EchoFilter.hpp"
#include "AurenSpeakers/Voices/TurnEmbeddings.hpp"

namespace auren::SpeakerRunBuilder {

namespace {

// What build gathers while it walks the tracks.
struct RunBuilderWork {
    // Holds an entry for diarized tracks only; channel and skipped tracks are never shifted.
    std::map<std::string, double> trackOffsets;
    std::vector<SpeakerTurn> turns;
    std::vector<TrackDiarization> tracks;
    std::vector<std::pair<std::string, std::string>> channelSpeakers;
    std::map<std::string, std::vector<EmbeddingWindow>> windowsByCluster;
    std::map<std::string, FloatVector> centroids;
    bool anyDiarized = false;
};

// The track prefix keeps equal labels of two tracks apart: S1 on tracks a and b becomes a:S1 and
// b:S1. Centroids are looked up later by the cluster ids the turns carry, so both must use this
// same form.
std::string runBuilderClusterID(const std::string& track, const std::string& label) { return track + ":" + label; }

// With an offset of -0.5, a time of 3 becomes 2.5 and a time of 0.2 becomes 0. A time that is not
// finite passes through unchanged.
double runBuilderShiftTime(double time, double offset) {
    if (!std::isfinite(time)) return time;
    const double moved = time + offset;
    return moved >= 0 ? moved : 0.0;
}

// What each track's pass reads and adds to: the run's work so far, the
// meeting's words, the microphone's words that are echo and the alignment's
// parameters.
struct RunBuilderPass {
    // The members are references to objects owned by build and its caller, so a pass must not
    // outlive the build call that made it.
    RunBuilderWork& work;
    const Transcript& transcript;
    const std::unordered_set<WordRef>& echoWords;
    const AlignmentParameters& parameters;
};

// Each echo-free run goes to buildTurns separately, so no turn can join words from both sides of a
// removed echo word. Tracks other than the microphone, or a meeting without echo, take the
// undivided path.
void runBuilderAddTurns(const RunBuilderPass& pass, const std::vector<AlignedWord>& words, const TrackInput& input,
                        bool hidingEchoClusters) {
    RunBuilderWork& work = pass.work;
    if (input.track == EchoFilter::microphoneTrack && !pass.echoWords.empty()) {
        for (const auto& run : withoutEcho(words, pass.echoWords, hidingEchoClusters)) {
            for (auto& turn : SpeakerAlignment::buildTurns(run, pass.parameters, input.policy))
                work.turns.push_back(std::move(turn));
        }
        return;
    }
    for (auto& turn : SpeakerAlignment::buildTurns(words, pass.parameters, input.policy))
        work.turns.push_back(std::move(turn));
}

void runBuilderDiarized(const RunBuilderPass& pass, const TrackInput& input, bool includeUntracked) {
    RunBuilderWork& work = pass.work;
    const Transcript& transcript = pass.transcript;
    const AlignmentParameters& parameters = pass.parameters;
    const DiarizerOutput output = input.output.value_or(DiarizerOutput{});
    // This first normalization is in the diarizer's own time and serves only to estimate the
    // offset. The raw output is then shifted and normalized again, so the stored segments and the
    // word assignment both use the moved times.
    const auto first = DiarizationNormalizer::normalize(output, input.track);
    const double offset =
        SpeakerAlignment::estimateOffset(transcript.segments, input.track, includeUntracked, first, parameters);
    work.trackOffsets[input.track] = offset;
    const DiarizerOutput shifted = shift(output, offset);
    auto diarization = DiarizationNormalizer::normalize(shifted, input.track);
    diarization.policy = input.policy;
    const auto words =
        SpeakerAlignment::assignWords(transcript.segments, input.track, includeUntracked, diarization, parameters);
    runBuilderAddTurns(pass, words, input, true);
    work.tracks.push_back(std::move(diarization));
    for (const auto& window : shifted.windows) {
        // Windows come from the shifted output so that their times lie on the same time line as
        // the turns they are later matched with. Centroids carry no times and can be taken from
        // the unshifted one.
        const auto key = runBuilderClusterID(input.track, window.speaker);
        work.windowsByCluster[key].push_back(EmbeddingWindow{key, window.start, window.end, window.vector});
    }
    for (const auto& [label, vector] : output.centroids) work.centroids[runBuilderClusterID(input.track, label)] = vector;
    work.anyDiarized = true;
}

void runBuilderChannel(const RunBuilderPass& pass, const TrackInput& input, const TrackPolicy::Channel& channel,
                       bool includeUntracked) {
    RunBuilderWork& work = pass.work;
    // A channel track has no segments, so the alignment gets an empty diarization that carries
    // just the policy. With no clusters to judge, echo clusters are not hidden either.
    TrackDiarization diarization{input.track, input.policy, {}, {}};
    const auto words = SpeakerAlignment::assignWords(pass.transcript.segments, input.track, includeUntracked,
                                                     diarization, pass.parameters);
    runBuilderAddTurns(pass, words, input, false);
    work.tracks.push_back(std::move(diarization));
    // Two channel tracks may name the same speaker; the first display name met is kept, and
    // makeSpeakers gets each id once.
    const bool known = std::any_of(work.channelSpeakers.begin(), work.channelSpeakers.end(),
                                   [&](const auto& entry) { return entry.first == channel.speakerID; });
    if (!known) work.channelSpeakers.emplace_back(channel.speakerID, channel.displayName);
}

// Numbers the turns T1, T2, ... by start, then track, then production order.
void runBuilderOrderTurns(std::vector<SpeakerTurn>& turns) {
    // The sort must be stable, as turns with equal start and track keep the order they were made
    // in. Starts of 4 on track b, 1 on b and 4 on a become T3, T1 and T2.
    std::stable_sort(turns.begin(), turns.end(), [](const SpeakerTurn& a, const SpeakerTurn& b) {
        if (a.start < b.start) return true;
        if (b.start < a.start) return false;
        return a.track < b.track;
    });
    for (std::size_t i = 0; i < turns.size(); ++i) turns[i].id = "T" + std::to_string(i + 1);
}

}  // namespace

std::optional<std::string> untrackedSegmentOwner(const Transcript& transcript, const std::vector<TrackInput>& inputs) {
    std::set<std::string> named;
    bool anyUntracked = false;
    for (const auto& segment : transcript.segments) {
        if (segment.track) {
            named.insert(*segment.track);
        } else {
            anyUntracked = true;
        }
    }
    if (!anyUntracked) return std::nullopt;
    for (const auto& input : inputs) {
        // A skipped track can't be the owner, because its words are never aligned and the
        // untracked segments would be lost with it.
        if (std::holds_alternative<TrackPolicy::Skipped>(input.policy.value)) continue;
        // If the transcript names only a, inputs b and a give a. If it names both a and b, there
        // is no owner, and build includes the untracked segments in no track.
        if (named.empty() || (named.size() == 1 && *named.begin() == input.track)) return input.track;
    }
    return std::nullopt;
}

std::vector<std::vector<AlignedWord>> withoutEcho(const std::vector<AlignedWord>& words,
                                                  const std::unordered_set<WordRef>& echo, bool hidingEchoClusters) {
    // Without echo the words come back as one run, even an empty one; below this point empty runs
    // are never returned.
    if (echo.empty()) return {words};
    std::set<std::string> echoClusters;
    if (hidingEchoClusters) {
        std::map<std::string, std::pair<double, double>> counts;  // label → (total, echo)
        // The shares are counted over all words, echo ones included, before the loop below drops
        // them. Unlabelled words count towards no cluster.
        for (const auto& word : words) {
            if (!word.label) continue;
            auto& count = counts[*word.label];
            count.first += 1;
            if (echo.contains(word.ref)) count.second += 1;
        }
        for (const auto& [label, count] : counts) {
            // The tiny slack lets a label with exactly the required share qualify even when the
            // product is rounded slightly upwards.
            if (count.second >= count.first * EchoFilter::echoClusterShare - 0.000000001) echoClusters.insert(label);
        }
    }
    std::vector<std::vector<AlignedWord>> runs;
    std::vector<AlignedWord> current;
    for (const auto& word : words) {
        if (echo.contains(word.ref)) {
            // Words w1, w2, echo, echo, w3 give the runs w1 w2 and w3. The emptiness test stops
            // leading or adjacent echo words from adding empty runs, and the exchange leaves
            // current empty for the next run.
            if (!current.empty()) runs.push_back(std::exchange(current, {}));
            continue;
        }
        AlignedWord kept = word;
        if (kept.label && echoClusters.contains(*kept.label)) {
            // The word itself stays in its run and only loses its speaker evidence; its covered
            // time and overlaps are cleared too, since they belong with the label.
            kept.label.reset();
            kept.coveredSeconds = 0;
            kept.overlapClusters.clear();
        } else if (!echoClusters.empty()) {
            std::erase_if(kept.overlapClusters, [&](const std::string& c) { return echoClusters.contains(c); });
        }
        current.push_back(std::move(kept));
    }
    if (!current.empty()) runs.push_back(std::move(current));
    return runs;
}

DiarizerOutput shift(const DiarizerOutput& output, double offset) {
    DiarizerOutput shifted = output;
    // Segments and windows must move by the same offset to stay matched; centroids are copied
    // untouched.
    for (auto& segment : shifted.segments) {
        segment.start = runBuilderShiftTime(segment.start, offset);
        segment.end = runBuilderShiftTime(segment.end, offset);
    }
    for (auto& window : shifted.windows) {
        window.start = runBuilderShiftTime(window.start, offset);
        window.end = runBuilderShiftTime(window.end, offset);
    }
    return shifted;
}

// Expects turns already in their final order, since ordinals follow it. With turns by B, A and B
// and a silent channel speaker C, the ordinals are B 1, A 2 and C 3.
std::vector<SessionSpeaker> makeSpeakers(const std::vector<SpeakerTurn>& turns,
                                         const std::vector<std::pair<std::string, std::string>>& channelSpeakers) {
    std::map<std::string, SessionSpeaker> byID;
    // Channel speakers are entered first, so a turn with the same id finds this entry and keeps
    // its display name and provenance instead of getting a diarizer one.
    for (const auto& [speakerID, displayName] : channelSpeakers) {
        byID[speakerID] = SessionSpeaker{speakerID, 0, displayName, std::nullopt, LabelProvenance::channelAssumption(), {}};
    }
    std::vector<std::string> order;
    std::set<std::string> ordered;
    for (const auto& turn : turns) {
        // The insertion doubles as the duplicate test, so a speaker's cluster id is read from the
        // first turn alone. Turns without a speaker add nobody.
        if (!turn.speakerID || !ordered.insert(*turn.speakerID).second) continue;
        order.push_back(*turn.speakerID);
        if (!byID.contains(*turn.speakerID)) {
            std::vector<std::string> clusters;
            if (turn.clusterID) clusters.push_back(*turn.clusterID);
            byID[*turn.speakerID] = SessionSpeaker{*turn.speakerID, 0,  std::nullopt, std::nullopt,
                                                   LabelProvenance::diarizer(), std::move(clusters)};
        }
    }
    for (const auto& entry : channelSpeakers) {
        if (ordered.insert(entry.first).second) order.push_back(entry.first);
    }
    std::vector<SessionSpeaker> speakers;
    speakers.reserve(order.size());
    for (const auto& speakerID : order) {
        SessionSpeaker speaker = byID.at(speakerID);
        speaker.ordinal = static_cast<std::int64_t>(speakers.size() + 1);
        speakers.push_back(std::move(speaker));
    }
    return speakers;
}

Result build(const Request& request) {
    const std::string& sessionID = request.sessionID;
    const Transcript& transcript = request.transcript;
    const AlignmentParameters& parameters = request.parameters;
    const std::string& id = request.id;
    const Date createdAt = request.createdAt;
    std::vector<TrackInput> kept;
    std::set<std::string> seen;
    for (const auto& input : request.tracks) {
        // The first input of a track name wins, policy and output included; a second pass over the
        // same track would add its words twice.
        if (seen.insert(input.track).second) kept.push_back(input);
    }
    const auto owner = untrackedSegmentOwner(transcript, kept);
    const auto echoSpans = EchoFilter::echoSpans(transcript, parameters);
    const auto echoWords = EchoFilter::words(echoSpans);

    RunBuilderWork work;
    const RunBuilderPass pass{.work = work, .transcript = transcript, .echoWords = echoWords, .parameters = parameters};
    for (const auto& input : kept) {
        const bool includeUntracked = owner && *owner == input.track;
        if (std::holds_alternative<TrackPolicy::Skipped>(input.policy.value)) {
            // Skipped tracks are still listed in the run, with their policy and no segments.
            work.tracks.push_back(TrackDiarization{input.track, input.policy, {}, {}});
        } else if (const auto* channel = std::get_if<TrackPolicy::Channel>(&input.policy.value)) {
            runBuilderChannel(pass, input, *channel, includeUntracked);
        } else {
            runBuilderDiarized(pass, input, includeUntracked);
        }
    }
    // Must come before makeSpeakers, which numbers speakers by turn order, and before the turn
    // embeddings, which are computed from the numbered turns.
    runBuilderOrderTurns(work.turns);

    Result result;
    DiarizationRun& run = result.run;
    run.schemaVersion = 1;
    run.id = id;
    run.sessionID = sessionID;
    run.createdAt = createdAt;
    run.transcriptID = transcript.id;
    // If the request has no engine, the run has none even after a diarized track, and the function
    // returns below without voice data.
    if (work.anyDiarized) run.engine = request.engine;
    run.alignment = AlignmentInfo{alignmentVersion, parameters, work.trackOffsets};
    run.tracks = std::move(work.tracks);
    // The speakers are made before the next line moves the turns out of work.
    run.speakers = makeSpeakers(work.turns, work.channelSpeakers);
    run.turns = std::move(work.turns);
    if (!echoSpans.empty()) run.droppedWords.push_back(DroppedWords{echoSpans, EchoFilter::reason});
    if (!run.engine) return result;

    SessionVoiceData voice;
    voice.runID = id;
    voice.sessionID = sessionID;
    voice.createdAt = createdAt;
    voice.embeddingModel = run.engine->embeddingModel;
    for (const auto& speaker : run.speakers) {
        for (const auto& cluster : speaker.clusterIDs) {
            // Only clusters that belong to a speaker of the run keep a centroid. A cluster that
            // won no turn is left out, and one without a centroid is passed over.
            const auto found = work.centroids.find(cluster);
            if (found != work.centroids.end()) voice.centroids[cluster] = found->second;
        }
    }
    voice.turnEmbeddings = TurnEmbeddings::compute(run.turns, work.windowsByCluster);
    result.voiceData = std::move(voice);
    return result;
}

}  // namespace auren::SpeakerRunBuilder
