// Carrying a two-hour meeting's speaker labels onto its fixed revision:
// 2,000 segments of ten measured words (20,000 words), one segment in ten
// with a word replaced by a term fix; a run of 2,000 turns (one a segment,
// four speakers) with 300 applied edits (renames, reassignments, splits).
// Ours is SpeakerTranscriptRetarget::plan for that automatic change, nothing
// read from disk. The bound is building the word mapping alone, which every
// plan starts with; the plan should stay within twice that. Items per second
// counts words of the new revision.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "MeetingBenchSupport.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerTranscriptRetarget.hpp"
#include "AurenMeeting/Model/SessionModel/WordMapping.hpp"

namespace {

using namespace auren;

constexpr int retargetEdits = 300;
constexpr int retargetSpeakers = 4;

std::string retargetSpeaker(int n) { return "S" + std::to_string(n % retargetSpeakers + 1); }

DiarizationRun retargetRun() {
    DiarizationRun run;
    run.id = "run-1";
    run.sessionID = "bench";
    run.transcriptID = "B";
    for (int s = 0; s < retargetSpeakers; ++s) {
        SessionSpeaker speaker;
        speaker.id = retargetSpeaker(s);
        speaker.ordinal = s + 1;
        speaker.clusterIDs = {"c" + std::to_string(s)};
        run.speakers.push_back(speaker);
    }
    for (int serial = 0; serial < bench::twoHour::segments; ++serial) {
        SpeakerTurn turn;
        turn.id = "T" + std::to_string(serial + 1);
        turn.track = "mic";
        turn.start = serial * bench::twoHour::segmentSeconds;
        turn.end = turn.start + bench::twoHour::segmentSeconds - bench::twoHour::wordSeconds * 0.2;
        turn.speakerID = retargetSpeaker(serial);
        turn.clusterID = "c" + std::to_string(serial % retargetSpeakers);
        turn.spans = {WordSpan{"mic-" + std::to_string(serial), 0, bench::twoHour::wordsPerSegment}};
        turn.assignmentScore = 1;
        run.turns.push_back(std::move(turn));
    }
    return run;
}

// A third each: renames, reassignments of one turn, splits of one turn.
std::vector<SpeakerEdit> retargetEditList() {
    std::vector<SpeakerEdit> edits;
    for (int i = 0; i < retargetEdits; ++i) {
        SpeakerEdit edit;
        edit.id = "E" + std::to_string(i + 1);
        edit.baseRunID = "run-1";
        edit.source = "app";
        const int serial = i * 6;
        if (i % 3 == 0) {
            edit.action = SpeakerEditAction{SpeakerEditAction::Rename{retargetSpeaker(i), "Person " + std::to_string(i)}};
        } else if (i % 3 == 1) {
            edit.action = SpeakerEditAction{
                SpeakerEditAction::ReassignTurns{{"T" + std::to_string(serial + 1)}, retargetSpeaker(serial + 1)}};
        } else {
            edit.action = SpeakerEditAction{
                SpeakerEditAction::SplitTurn{"T" + std::to_string(serial + 1), {"mic-" + std::to_string(serial), 5}}};
        }
        edits.push_back(std::move(edit));
    }
    return edits;
}

struct RetargetBenchInput {
    SpeakerSessionSnapshot from;
    Transcript after;
    std::optional<Transcript> unfixed;  // the revision `after` was fixed from, as a caller holds it

    RetargetBenchInput() {
        from.session = "/nonexistent/bench-session";
        from.transcript.id = "B";
        after.id = "F";
        after.fixedFrom = "B";
        for (int serial = 0; serial < bench::twoHour::segments; ++serial) {
            from.transcript.segments.push_back(bench::twoHour::segment(serial, -1));
            after.segments.push_back(bench::twoHour::segment(serial, serial % 10 == 0 ? 4 : -1));
        }
        unfixed = from.transcript;
        from.run = retargetRun();
        from.journal.edits = retargetEditList();
        from.projection =
            SpeakerProjection::make(*from.run, from.transcript, from.journal.edits, std::nullopt, {}, std::nullopt, true);
    }
};

const RetargetBenchInput& retargetInput() {
    static const RetargetBenchInput instance;
    return instance;
}

void SpeakerTranscriptRetargetTwoHourMeeting(benchmark::State& state) {
    const auto& input = retargetInput();
    if (input.from.projection->appliedEditIDs.size() != retargetEdits) {
        state.SkipWithError("not every edit applies to the old run");
        return;
    }
    const SpeakerTranscriptRetarget::Carry carry{.unfixed = input.unfixed, .env = SystemEnv::host()};
    for (auto _ : state) {
        const auto plan = SpeakerTranscriptRetarget::plan(input.from.session, input.from, input.after, carry);
        if (!plan || plan->edits.size() != retargetEdits) {
            state.SkipWithError("the plan did not carry every edit");
            return;
        }
        benchmark::DoNotOptimize(plan->run.turns.data());
    }
    state.SetItemsProcessed(state.iterations() * bench::twoHour::segments * bench::twoHour::wordsPerSegment);
}

void SpeakerTranscriptRetargetTwoHourMeetingBoundMapping(benchmark::State& state) {
    const auto& input = retargetInput();
    for (auto _ : state) {
        const WordMapping mapping(input.from.transcript, input.after);
        benchmark::DoNotOptimize(mapping.order().data());
    }
    state.SetItemsProcessed(state.iterations() * bench::twoHour::segments * bench::twoHour::wordsPerSegment);
}

}  // namespace

BENCHMARK(SpeakerTranscriptRetargetTwoHourMeeting)->Unit(benchmark::kMillisecond);
BENCHMARK(SpeakerTranscriptRetargetTwoHourMeetingBoundMapping)->Unit(benchmark::kMillisecond);
