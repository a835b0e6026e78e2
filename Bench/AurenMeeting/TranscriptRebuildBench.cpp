// A forced transcript rebuild of a one-hour meeting from microphone and
// system: the journal's phrases cover all of the system track and the first
// 50 minutes of the microphone track, so the rebuild replays the last 10
// minutes (from 2 s before the coverage end) into an instant speech session,
// merges, and publishes. Beside it, the bound: the same replay alone.
// Target: the rebuild at most 1.1 times the replay.

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenCore/Session/AudioSource.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenMeeting/Live/Replay/TrackReplayer.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Rebuild/TranscriptRebuilder.hpp"
#include "AurenSpeech/SpeechBenchSupport.hpp"
#include "AurenMeetingTests/ReplayTestSupport.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "MeetingBenchSupport.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace {

constexpr double meetingSeconds = 3600;
constexpr double chunkSeconds = 60;
constexpr double micCovered = 3000;  // the microphone's live phrases end here
constexpr double phraseSeconds = 3.75;  // a whole number of phrases up to each coverage end
constexpr double replayFrom = micCovered - 2;
constexpr double replayedSeconds = meetingSeconds - replayFrom;

// The replayed stretch is saved at the recorder's speech rate; audio that
// no replay reads is saved at a low rate to keep the folder small.
constexpr int replayedRate = 16000;
constexpr int coveredRate = 1000;

class RebuildMeeting {
public:
    RebuildMeeting()
        : archive_(SessionArchive::create(root_.path(), {.name = "Planning",
                                                         .source = AudioSource::microphoneAndSystem,
                                                         .locale = "en-US",
                                                         .backend = SpeechBackend::speech,
                                                         .env = SystemEnv::host()})),
          folder_(archive_->directory()) {
        int serial = 0;
        for (double start = 0; start < meetingSeconds; start += chunkSeconds) {
            for (const std::string track : {"mic", "system"}) {
                const bool replayed = track == "mic" && start + chunkSeconds > replayFrom;
                addTone(track, track + std::to_string(serial), start, replayed ? replayedRate : coveredRate);
            }
            ++serial;
        }
        for (const std::string track : {"mic", "system"}) {
            const double covered = track == "mic" ? micCovered : meetingSeconds;
            const auto phrases = static_cast<int>(covered / phraseSeconds);
            for (int index = 0; index < phrases; ++index) {
                const double start = index * phraseSeconds;
                archive_->recordEvent(MeetingEventKind::transcriptFinalized,
                                      {{"track", track},
                                       {"start", std::to_string(start)},
                                       {"end", std::to_string(start + phraseSeconds)},
                                       {"text", "one two three four five six seven eight nine ten"},
                                       {"segmentID", track + "-" + std::to_string(index)}});
            }
        }
        archive_->finish("interrupted", false);
        lease_ = SessionArchive::acquireProcessingLease(folder_, std::chrono::seconds(1), SystemEnv::host());
    }

    const std::filesystem::path& folder() const { return folder_; }
    ProcessingLease& lease() const { return *lease_; }

private:
    void addTone(const std::string& track, const std::string& id, double start, int rate) {
        testsupport::writeToneChunk(*archive_, track, id, start, chunkSeconds, rate);
    }

    testsupport::TemporaryFolder root_;
    std::shared_ptr<SessionArchive> archive_;
    std::filesystem::path folder_;
    std::shared_ptr<ProcessingLease> lease_;
};

const RebuildMeeting& meeting() {
    static const RebuildMeeting made;
    return made;
}

void TranscriptRebuildForced(benchmark::State& state) {
    const auto& session = meeting();
    bench::measureAudioPerCPU(state, replayedSeconds, [&] {
        benchmark::DoNotOptimize(TranscriptRebuilder::rebuild(
            session.folder(), session.lease(),
            {.force = true,
             .vocabulary = std::vector<std::string>{},
             .makeSpeech = bench::instantFactory(),
             .workers = WorkerPool::current(),
             .env = SystemEnv::host()},
            nullptr));
    });
}
BENCHMARK(TranscriptRebuildForced)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bound: the microphone replay the rebuild makes, alone.
void TranscriptRebuildBoundReplay(benchmark::State& state) {
    const auto& session = meeting();
    bench::measureAudioPerCPU(state, replayedSeconds, [&] {
        benchmark::DoNotOptimize(TrackReplayer::replay({.directory = session.folder(),
                                                        .track = "mic",
                                                        .locale = "en-US",
                                                        .backend = SpeechBackend::speech,
                                                        .from = replayFrom,
                                                        .makeSpeech = bench::instantFactory(),
                                                        .timeouts = StopTimeouts::standard,
                                                        .workers = WorkerPool::current(),
                                                        .env = SystemEnv::host()}));
    });
}
BENCHMARK(TranscriptRebuildBoundReplay)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace auren
