// Rewriting a two-hour meeting's export files: 20,000 words in 2,000
// segments, each its own speaker turn. Our figure is SessionExports::regenerate
// (loading the snapshot, rendering, digesting, comparing with the files on
// disk and writing them with the record); the bound is
// TranscriptExporter::render of the three formats of the same document,
// measured in the same run. Held to at most 1.3 times the bound. Ours reads,
// renders and writes on threads beside the caller's, so CPU time is the
// whole process's, for both.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"
#include "AurenMeetingTests/LiveSessionTestSupport.hpp"
#include "AurenSpeakers/Export/TranscriptExporter.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/RecordBuilders.hpp"

namespace {

using namespace auren;

struct LongLabelledMeeting {
    testsupport::TemporaryFolder support;
    // Members are built in this order and destroyed in reverse: the folder exists before the
    // variable names it, and the fixture lives wholly while the variable is set. Moving the
    // fixture up would create it without that setting.
    testsupport::EnvironmentScope supportDir{"AUREN_SUPPORT_DIR", support.path().string()};
    testsupport::LiveSessionFixture fixture;
    ExportDocument document;

    LongLabelledMeeting() {
        // A fixed date for the transcript, the run and the head keeps the clock out of the
        // records.
        const Date made = dateFromUnixSeconds(1'700'000'000);
        Transcript transcript;
        transcript.id = "R1";
        transcript.createdAt = made;
        transcript.locale = "en-US";
        DiarizationRun run;
        run.id = "run-1";
        run.sessionID = fixture.id();
        run.createdAt = made;
        // The identifiers tie the records together: this must equal the transcript's id, and the
        // head below must name the run's id.
        run.transcriptID = "R1";
        for (int s = 1; s <= 2; ++s) {
            SessionSpeaker speaker;
            speaker.id = "S" + std::to_string(s);
            speaker.ordinal = s;
            speaker.clusterIDs = {"c" + std::to_string(s)};
            run.speakers.push_back(speaker);
        }
        const std::vector<std::string> words = {"so", "the", "plan", "for", "this", "week", "is", "to", "ship", "it"};
        for (int n = 0; n < 2000; ++n) {
            // 2,000 steps of 3.6 s span 7,200 s. The tenth word starts at 2.97 s and the turn ends
            // at 3.3 s, leaving 0.3 s before the next.
            const double start = n * 3.6;
            std::vector<testsupport::SpokenWord> spoken;
            for (int w = 0; w < 10; ++w) spoken.push_back({words[static_cast<std::size_t>(w)], start + w * 0.33});
            const std::string id = "seg-" + std::to_string(n);
            transcript.segments.push_back(testsupport::spokenSegment(id, "mic", spoken));
            // The speaker changes at every segment, so no two neighbouring turns share one and
            // could be joined.
            const std::string speaker = n % 2 == 0 ? "S1" : "S2";
            const std::string cluster = n % 2 == 0 ? "c1" : "c2";
            // The span takes words 0 up to but not including 10, the whole segment.
            run.turns.push_back(testsupport::speakerTurn("T" + std::to_string(n), "mic", start, start + 3.3, speaker,
                                                         cluster, {{id, 0, 10}}));
        }
        fixture.archive()->saveTranscript(transcript, false);
        SessionSpeakerStore::writeRun(run, fixture.session(), SystemEnv::host());
        // The head comes last because it points at the run, which is then already on disk.
        SessionSpeakerStore::writeHead(SpeakerHead{1, "run-1", made}, fixture.session(), SystemEnv::host());
        document = SessionExports::prepareDocument(fixture.session(), {}, true, std::string("Me"),
                                                   std::optional<MeetingSummaryRecord>{},
                                                   SessionExports::Services{.summaries = {}, .env = SystemEnv::host()})
                       .document;
        // Without the run, the bound would render a document with no speaker turns and the
        // comparison would mean little, so the setup stops here.
        if (!document.run) throw AurenError::io("the bench meeting lost its speaker labels");
    }
};

const LongLabelledMeeting& meeting() {
    static const LongLabelledMeeting instance;
    return instance;
}

void BM_RegenerateExportsOurs(benchmark::State& state) {
    const auto& fixture = meeting();
    for (auto _ : state) {
        const auto result = SessionExports::regenerate(
            fixture.fixture.session(), {}, true, SessionExports::Services{.summaries = {}, .env = SystemEnv::host()});
        // One file is expected for each of the three formats. From the second pass on, the files
        // already there are those of the pass before, and none of them may be moved aside as if
        // someone had edited it.
        if (result.written.size() != 3 || !result.movedAside.empty()) state.SkipWithError("wrong result");
        benchmark::DoNotOptimize(result);
    }
}

void BM_RegenerateExportsBoundRender(benchmark::State& state) {
    const auto& fixture = meeting();
    for (auto _ : state) {
        // The document was prepared once in the setup, so this loop pays for rendering alone, with
        // no loading, digesting or writing.
        for (const ExportFormat format : {ExportFormat::md, ExportFormat::json, ExportFormat::txt}) {
            auto bytes = TranscriptExporter::render(fixture.document, format);
            benchmark::DoNotOptimize(bytes);
        }
    }
}

BENCHMARK(BM_RegenerateExportsOurs)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_RegenerateExportsBoundRender)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
