#include "AurenMeeting/Finishing/PostProcessing/SpeakerLabels/SpeakerAnalysis.hpp"

#include <cmath>
#include <limits>
#include <set>

#include "AurenSpeakers/Words/WordTiming.hpp"

namespace auren::SpeakerAnalysis {

namespace {

// Whether `segment` counts as `track`'s: its own track, or none when `track`
// is the only one planned.
bool speakerAnalysisSegmentIsOf(const TranscriptSegment& segment, const std::string& track, bool soleTrack) {
    return segment.track ? *segment.track == track : soleTrack;
}

bool speakerAnalysisTrackHasWords(const Transcript& transcript, const std::string& track, bool soleTrack) {
    for (const TranscriptSegment& segment : transcript.segments) {
        if (speakerAnalysisSegmentIsOf(segment, track, soleTrack) && !WordTiming::effectiveWords(segment).empty()) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::vector<TrackPlan> trackPlans(const Transcript& transcript, const SessionManifest& manifest,
                                  const MeetingInfo& meeting, bool othersInRoom) {
    std::set<std::string> present;
    for (const AudioChunkRecord& chunk : manifest.chunks) present.insert(chunk.track);
    for (const TranscriptSegment& segment : transcript.segments) {
        if (segment.track) present.insert(*segment.track);
    }
    std::vector<std::string> kept;
    // Fixes both the order of the plans and the tracks that can have one: a track of another name
    // gets no plan.
    for (const char* candidate : {"mic", "system"}) {
        if (present.contains(candidate)) kept.emplace_back(candidate);
    }
    // With one planned track, segments without a track count as its own. With both planned they
    // count for neither, so a track whose words are all in such segments is skipped.
    const bool soleTrack = kept.size() == 1;
    std::vector<TrackPlan> plans;
    for (const std::string& track : kept) {
        // Tested first, so a microphone without words in a call is skipped instead of becoming a
        // channel speaker.
        if (!speakerAnalysisTrackHasWords(transcript, track, soleTrack)) {
            plans.push_back({track, TrackPolicy::skipped(noWordsReason)});
        } else if (track != "system" && meeting.mode == MeetingMode::call && !othersInRoom) {
            plans.push_back({track, TrackPolicy::channel(channelSpeakerID, channelDisplayName)});
        } else {
            plans.push_back({track, TrackPolicy::diarized()});
        }
    }
    return plans;
}

std::vector<TrackPlan> byTrack(std::vector<TrackPlan> plans) {
    for (TrackPlan& plan : plans) {
        // Skipped and channel tracks keep their policy.
        if (!std::holds_alternative<TrackPolicy::Diarized>(plan.policy.value)) continue;
        if (plan.track == "system") {
            plan.policy = TrackPolicy::channel(systemTrackSpeakerID, systemTrackDisplayName);
        } else if (plan.track == "mic") {
            plan.policy = TrackPolicy::channel(microphoneTrackSpeakerID, microphoneTrackDisplayName);
        } else {
            // A track named "room" would get the ID "room:track" and the name "room".
            plan.policy = TrackPolicy::channel(plan.track + ":track", plan.track);
        }
    }
    return plans;
}

bool labelsByTrack(const DiarizationRun& run, const std::vector<std::string>& tracks) {
    std::vector<TrackPlan> diarized;
    for (const std::string& track : tracks) diarized.push_back({track, TrackPolicy::diarized()});
    const std::vector<TrackPlan> standIns = byTrack(std::move(diarized));
    for (const TrackDiarization& labelled : run.tracks) {
        for (const TrackPlan& standIn : standIns) {
            // Track and policy must both match, and one such track is enough, even if the run's
            // other tracks were diarized.
            if (labelled.track == standIn.track && labelled.policy == standIn.policy) return true;
        }
    }
    return false;
}

std::optional<SpeakerCountHint> speakerHint(const std::optional<SpeakerCountHint>& userHint,
                                            const MeetingInfo& meeting, std::int64_t diarizedTracks) {
    if (userHint) {
        if (diarizedTracks <= 1) return userHint;
        // An exact count goes before a maximum. A hint with just a minimum gives nothing here,
        // since a minimum for the whole meeting need not hold on each of several tracks.
        const std::optional<std::int64_t> bound = userHint->exactly ? userHint->exactly : userHint->maximum;
        if (!bound) return std::nullopt;
        return SpeakerCountHint{std::nullopt, bound, std::nullopt};
    }
    if (!meeting.expectedSpeakers || *meeting.expectedSpeakers < 1) return std::nullopt;
    const std::int64_t expected = *meeting.expectedSpeakers;
    SpeakerCountHint hint;
    // The largest count cannot be raised by one: it is its own upper bound.
    hint.maximum = expected == std::numeric_limits<std::int64_t>::max() ? expected : expected + 1;
    // An expected count of 4 gives 3 to 5 with one diarized track, but just the upper limit 5 with
    // two, as the speakers may be spread over them. An expected count of 1 keeps the minimum at 1
    // instead of 0.
    if (diarizedTracks <= 1) hint.minimum = expected == 1 ? 1 : expected - 1;
    return hint;
}

AlignmentParameters alignmentParameters(const MeetingInfo& meeting) {
    AlignmentParameters parameters = AlignmentParameters::v1;
    // Changes a local copy, so the shared `v1` settings stay as they are for other meetings.
    if (meeting.mode == MeetingMode::call) parameters.echoWindowSeconds = 1.0;
    return parameters;
}

bool renderAllowed(std::int64_t freeBytes, double renderSeconds) {
    // Refused before the sum: a negative length would shrink the space asked for, even below the
    // reserve.
    if (!std::isfinite(renderSeconds) || renderSeconds < 0) return false;
    // The reserve comes on top of the render's own size, and free space exactly equal to the sum
    // is enough.
    return renderSeconds * renderBytesPerSecond + renderReserveBytes <= static_cast<double>(freeBytes);
}

std::string trackAudioLabel(const std::string& track) {
    if (track == "system") return "system audio";
    if (track == "mic") return "microphone audio";
    return track + " audio";
}

}  // namespace auren::SpeakerAnalysis
