// The text of one turn in the review window of a long meeting: 6,000
// segments of ten timed words, and a turn of three whole segments in the
// middle of it. Ours is ReviewReading::text over the review's segment index
// (built once per loaded snapshot, as the review keeps it), which hands the
// exporter only the segments the turn names. The bound is
// TranscriptExporter::text of the same spans over the whole transcript,
// what the review would pay per shown turn without the reduced transcript;
// ours is held to 0.05x of it. Items per second counts turns.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "MeetingBenchSupport.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenSpeakers/Export/TranscriptExporter.hpp"

namespace {

using namespace auren;

constexpr int meetingSegments = 6000;

struct BenchMeeting {
    Transcript transcript;
    ReviewSession::SegmentIndex index;
    std::vector<WordSpan> turn;

    BenchMeeting() {
        transcript.id = "T";
        for (int serial = 0; serial < meetingSegments; ++serial) {
            transcript.segments.push_back(bench::twoHour::segment(serial, -1));
        }
        index = ReviewReading::segmentIndex(transcript);
        for (int serial = 3000; serial < 3003; ++serial) {
            turn.push_back(WordSpan{"mic-" + std::to_string(serial), 0, bench::twoHour::wordsPerSegment});
        }
    }
};

const BenchMeeting& benchMeeting() {
    static const BenchMeeting instance;
    return instance;
}

void ReviewTurnText(benchmark::State& state) {
    const auto& meeting = benchMeeting();
    for (auto _ : state) {
        std::string text = ReviewReading::text(meeting.turn, meeting.index, meeting.transcript);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void ReviewTurnTextBoundWholeTranscript(benchmark::State& state) {
    const auto& meeting = benchMeeting();
    for (auto _ : state) {
        std::string text = TranscriptExporter::text(meeting.turn, meeting.transcript);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(ReviewTurnText)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReviewTurnTextBoundWholeTranscript)->Unit(benchmark::kMicrosecond);
