// Making the speaker projection of a two-hour call: 2,000 turns of 10
// measured words (20,000 words) over two tracks, 500 journal edits (renames,
// person links, reassignments, exclusions, splits and undos, each with its
// fingerprint) and an acoustic echo mask of the microphone. Reported beside
// the bound of decoding the run and the journal lines, which every reader
// does before it makes a projection.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"

namespace {

// 2,000 segments over 7,200 s start 3.6 s apart, and ten words 0.34 s apart end at 3.36 s, so
// neighbouring segments leave a short gap.
constexpr double meetingSeconds = 7200;
constexpr int turnCount = 2000;
constexpr int wordsPerTurn = 10;
constexpr int editCount = 500;

struct TwoHourMeeting {
    auren::Transcript transcript;
    auren::DiarizationRun run;
    std::vector<auren::SpeakerEdit> edits;
    auren::AcousticEchoMask mask;
};

auren::TranscriptSegment benchSegment(int i) {
    auren::TranscriptSegment segment;
    segment.id = "s" + std::to_string(i);
    segment.track = i % 2 == 0 ? "mic" : "system";
    segment.start = meetingSeconds / turnCount * i;
    for (int w = 0; w < wordsPerTurn; ++w) {
        const double start = segment.start + 0.34 * w;
        const std::string text = "word" + std::to_string(w);
        if (!segment.text.empty()) segment.text += " ";
        // The offset is the text's size after the space and before the word is added: 0, 6, 12 and
        // so on for five-letter words.
        segment.words.push_back(auren::TimedWord{text, start, start + 0.3, static_cast<std::int64_t>(segment.text.size()),
                                                 static_cast<std::int64_t>(text.size()), std::nullopt});
        segment.text += text;
    }
    segment.end = segment.words.back().end;
    return segment;
}

// Goes through the six kinds of edit by k, so 500 edits hold 83 or 84 of each. The speaker or turn
// named always exists in the run made below.
auren::SpeakerEditAction benchAction(int k, const std::string& turn) {
    using A = auren::SpeakerEditAction;
    const std::string speaker = "S" + std::to_string(k % 4 + 1);
    switch (k % 6) {
        case 0: return A{A::Rename{speaker, "Name " + std::to_string(k)}};
        case 1: return A{A::LinkProfile{speaker, "p" + std::to_string(k % 3)}};
        case 2: return A{A::ReassignTurns{{turn}, "S" + std::to_string((k + 1) % 4 + 1)}};
        case 3: return A{A::ExcludeFromEnrollment{{turn}}};
        // Turn T7 covers segment s7 alone, so dropping the "T" gives the number of the segment to
        // split. Word 5 is the middle of its ten words, which leaves words on both sides.
        case 4: return A{A::SplitTurn{turn, auren::WordRef{"s" + turn.substr(1), 5}}};
        // Reaches back three edits, always to a reassignment: e5 undoes e2, e11 undoes e8. The
        // first undo is at k = 5, so the number can't go below zero.
        default: return A{A::Revert{"e" + std::to_string(k - 3)}};
    }
}

TwoHourMeeting twoHourMeeting() {
    TwoHourMeeting m;
    m.transcript.id = "tr";
    m.run.id = "run";
    m.run.transcriptID = "tr";
    for (int s = 1; s <= 4; ++s)
        m.run.speakers.push_back(auren::SessionSpeaker{"S" + std::to_string(s), s, std::nullopt, std::nullopt,
                                                       auren::LabelProvenance::diarizer(), {"c" + std::to_string(s)}});
    // Turn, segment and span share one number, which benchAction relies on when it turns a turn's
    // id into a segment's.
    for (int i = 0; i < turnCount; ++i) {
        m.transcript.segments.push_back(benchSegment(i));
        auren::SpeakerTurn turn;
        turn.id = "T" + std::to_string(i);
        turn.track = m.transcript.segments.back().track.value();
        turn.start = m.transcript.segments.back().start;
        turn.end = m.transcript.segments.back().end;
        turn.speakerID = "S" + std::to_string(i % 4 + 1);
        turn.spans = {auren::WordSpan{"s" + std::to_string(i), 0, wordsPerTurn}};
        turn.assignmentScore = 1;
        m.run.turns.push_back(std::move(turn));
    }
    // Fingerprints taken as the editor takes them: on the state before each edit.
    auren::ProjectionState state = auren::ProjectionState::make(m.run);
    for (int k = 0; k < editCount; ++k) {
        auren::SpeakerEdit edit;
        edit.id = "e" + std::to_string(k);
        edit.baseRunID = "run";
        edit.source = "app";
        // Steps three turns at a time, from T1 up to T1498 for 500 edits, so no turn is picked
        // twice. The formula can give T2000, one past the last turn, once there are 1,334 edits or
        // more.
        edit.action = benchAction(k, "T" + std::to_string(k * 3 % turnCount + 1));
        // The fingerprint must be read before process applies the edit; taken afterwards it would
        // describe the state the edit leaves and not the one it was made on.
        edit.expected = state.fingerprint(edit.action);
        // Carries the state forward so that the next fingerprint sees all edits up to this one. It
        // reads the edit's fields, so it must come before the edit is moved into the list.
        state.process(auren::ProjectionJournalEntry{edit.id, edit.action, edit.expected, std::nullopt}, m.transcript);
        m.edits.push_back(std::move(edit));
    }
    const auto frames = static_cast<std::size_t>(meetingSeconds / auren::AcousticEchoMask::hopSeconds);
    std::vector<std::uint8_t> classes(frames);
    std::vector<std::int8_t> levels(frames, -40);
    // Classes change every 50 frames: frames 0 to 49 are 0, 50 to 99 are 1, 100 to 149 are 2, then
    // 0 again. Every frame has the same level.
    for (std::size_t i = 0; i < frames; ++i) classes[i] = static_cast<std::uint8_t>(i / 50 % 3);
    m.mask = *auren::AcousticEchoMask::make(std::move(classes), std::move(levels));
    return m;
}

// The meeting and the fingerprints of its edits are made before the loop, so only the projection
// is timed, with the whole journal passed in on every iteration.
void BM_ProjectionMakeTwoHoursOurs(benchmark::State& state) {
    const TwoHourMeeting m = twoHourMeeting();
    for (auto _ : state) {
        auto projection = auren::SpeakerProjection::make(m.run, m.transcript, m.edits, std::nullopt, {}, m.mask, true);
        benchmark::DoNotOptimize(projection);
    }
}

void BM_ProjectionMakeTwoHoursBoundDecode(benchmark::State& state) {
    const TwoHourMeeting m = twoHourMeeting();
    // Encoding is done once, outside the timing. The run is one text and each edit a line of its
    // own, so the loop decodes 501 separate texts an iteration.
    const std::string runText = auren::AurenJSON::encode(m.run, false);
    std::vector<std::string> lines;
    for (const auto& edit : m.edits) lines.push_back(auren::AurenJSON::line(edit));
    for (auto _ : state) {
        auto run = auren::AurenJSON::decode<auren::DiarizationRun>(runText);
        benchmark::DoNotOptimize(run);
        for (const std::string& line : lines) {
            auto edit = auren::AurenJSON::decode<auren::SpeakerEdit>(line);
            benchmark::DoNotOptimize(edit);
        }
    }
}

BENCHMARK(BM_ProjectionMakeTwoHoursOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectionMakeTwoHoursBoundDecode)->Unit(benchmark::kMillisecond);

}  // namespace
