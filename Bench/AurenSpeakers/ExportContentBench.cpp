// Building the export content of a one-hour meeting: 1,000 segments of 10
// measured words over two tracks, a projection of four speakers with 600
// shown turns over them and 100 markers. Reported beside the bound of
// building the transcript's word maps (TranscriptText) alone, which every
// export needs for its turn texts.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "AurenSpeakers/Export/ExportContent.hpp"
#include "AurenSpeakers/Export/TranscriptText.hpp"

namespace {

// 1,000 segments over 3,600 s start 3.6 s apart. A segment's tenth word starts at 2.97 s and ends
// at 3.27 s, so segments don't overlap; more words a segment or a wider word step could break
// that.
constexpr double meetingSeconds = 3600;
constexpr int segmentCount = 1000;
constexpr int turnCount = 600;
constexpr int markerCount = 100;
constexpr int wordsPerSegment = 10;

// Segments 0, 3, 6 and so on are on the system track and the other two in three on the microphone,
// so the tracks alternate all through the meeting.
auren::TranscriptSegment exportBenchSegment(int i) {
    auren::TranscriptSegment segment;
    segment.id = "s" + std::to_string(i);
    segment.track = i % 3 == 0 ? "system" : "mic";
    segment.start = meetingSeconds / segmentCount * i;
    for (int w = 0; w < wordsPerSegment; ++w) {
        const double start = segment.start + 0.33 * w;
        // The last word carries a full stop, so each segment ends as a sentence. "done." and
        // "word0" to "word8" are all five characters long, which puts the words at offsets 0, 6,
        // 12 and so on.
        const std::string text = w + 1 == wordsPerSegment ? "done." : "word" + std::to_string(w);
        if (!segment.text.empty()) segment.text += " ";
        segment.words.push_back(auren::TimedWord{text, start, start + 0.3, static_cast<std::int64_t>(segment.text.size()),
                                                 static_cast<std::int64_t>(text.size()), std::nullopt});
        segment.text += text;
    }
    // Taken from the last word, so the segment ends with its speech and not at the next segment's
    // start. It needs at least one word, since back() on an empty list is undefined.
    segment.end = segment.words.back().end;
    return segment;
}

auren::ExportDocument oneHourMeeting() {
    auren::Transcript transcript;
    transcript.id = "tr";
    for (int i = 0; i < segmentCount; ++i) transcript.segments.push_back(exportBenchSegment(i));

    auren::SpeakerProjection projection;
    projection.runID = "run";
    projection.transcriptID = "tr";
    // Talk time and turn count are set as an even share, 900 s and 150 turns each; they are not
    // added up from the turns made below.
    for (int s = 1; s <= 4; ++s) {
        projection.speakers.push_back(auren::ProjectedSpeaker({
            .id = "S" + std::to_string(s),
            .ordinal = s,
            .name = "Speaker " + std::to_string(s),
            .label = "Speaker " + std::to_string(s),
            .provenance = auren::LabelProvenance::diarizer(),
            .clusterIDs = std::vector<std::string>{"c" + std::to_string(s)},
            .talkSeconds = 900.0,
            .turnCount = turnCount / 4}));
    }
    for (int t = 0; t < turnCount; ++t) {
        // Multiplying before the integer division spreads 1,000 segments over 600 turns with no
        // gap or repeat: turn 0 gets segment 0, turn 1 segments 1 and 2, turn 2 segments 3 and 4,
        // turn 3 segment 5. With fewer segments than turns some ranges would be empty, and last -
        // 1 would no longer lie inside the turn.
        const int first = t * segmentCount / turnCount;
        const int last = (t + 1) * segmentCount / turnCount;
        std::vector<auren::WordSpan> spans;
        for (int s = first; s < last; ++s) spans.push_back({"s" + std::to_string(s), 0, wordsPerSegment});
        // These references point into the transcript's own list, so the list must not grow or be
        // moved while the turns are made; it is moved only in the return below.
        const auto& firstSegment = transcript.segments[static_cast<std::size_t>(first)];
        const auto& lastSegment = transcript.segments[static_cast<std::size_t>(last - 1)];
        // A turn takes the track of its first segment. Every third turn goes to S1 and the others
        // change speaker in blocks of seven: turn 1 gives S1, turn 8 gives S2. Every fifth turn is
        // marked as overlap.
        projection.shownTurns.push_back({.id = "T" + std::to_string(t),
                                         .track = firstSegment.track.value(),
                                         .start = firstSegment.start,
                                         .end = lastSegment.end,
                                         .speakerID = "S" + std::to_string(t % 3 == 0 ? 1 : t / 7 % 4 + 1),
                                         .clusterID = "c1",
                                         .spans = std::move(spans),
                                         .overlap = t % 5 == 0,
                                         .otherClusters = std::vector<std::string>{"c" + std::to_string(t % 4 + 1)},
                                         .assignmentScore = 0.9});
    }
    std::vector<auren::TimelineMarker> markers;
    // Markers stand 36 s apart from 1 s on, the last at 3,565 s, so all of them fall inside the
    // meeting.
    for (int m = 0; m < markerCount; ++m) markers.push_back({meetingSeconds / markerCount * m + 1, "Marker"});
    auren::ExportMetadata metadata{"S1", "One hour", auren::dateFromUnixSeconds(1705289400), meetingSeconds,
                                   auren::AudioSource::microphoneAndSystem, "en-CA", auren::SpeechBackend::speech,
                                   "UTC"};
    // The transcript is moved out only here, after the turns have read their times and tracks from
    // it.
    return auren::ExportDocument{.metadata = metadata,
                                 .transcript = std::move(transcript),
                                 .projection = std::move(projection),
                                 .markers = std::move(markers)};
}

// The document is made once before the loop. Each iteration builds the content anew from the same
// const document, so no iteration profits from the one before.
void BM_ExportContentOneHourOurs(benchmark::State& state) {
    const auren::ExportDocument document = oneHourMeeting();
    for (auto _ : state) {
        auren::ExportContent content(document);
        benchmark::DoNotOptimize(content.blocks);
    }
}

void BM_ExportContentOneHourBoundTranscriptText(benchmark::State& state) {
    const auren::ExportDocument document = oneHourMeeting();
    for (auto _ : state) {
        // Takes the same transcript as the full build, so the difference between the two results
        // is the cost of everything beyond the word maps.
        auren::TranscriptText text(document.transcript);
        benchmark::DoNotOptimize(text);
    }
}

BENCHMARK(BM_ExportContentOneHourOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExportContentOneHourBoundTranscriptText)->Unit(benchmark::kMicrosecond);

}  // namespace
