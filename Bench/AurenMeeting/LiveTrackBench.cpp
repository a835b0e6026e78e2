// The live speech track: 0.1 s frames through `push` and the speech loop into
// an instant session, beside the same frames handed through the work queue to
// the session by a bare consumer loop; and the real-time factor of a track
// over the pocketsphinx session, beside pocketsphinx called directly.

#include <benchmark/benchmark.h>

#include <thread>

#include "AurenMeeting/Live/Concurrency/WorkQueue.hpp"
#include "AurenMeeting/Live/LiveTracks/LiveTrack.hpp"
#include "AurenSpeech/SpeechBenchSupport.hpp"
#include "MeetingBenchSupport.hpp"

namespace auren {
namespace {

constexpr int framesPerRun = 30000;  // 3000 s of 16 kHz mono audio

const std::vector<PCMFrame>& tenthFrames() {
    static const std::vector<PCMFrame> frames = [] {
        std::vector<PCMFrame> out;
        for (int i = 0; i < framesPerRun; ++i) {
            out.emplace_back(std::vector<float>(1600, 0.01F), 16000.0, 1, i * 0.1);
        }
        return out;
    }();
    return frames;
}

LiveTrack::Parameters quietTrack(LiveSpeechFactory factory, double queueSeconds) {
    LiveTrack::Parameters p{.env = SystemEnv::host()};
    p.track = "mic";
    p.locale = "en-US";
    p.makeSpeech = std::move(factory);
    p.events = [](const std::string&, const std::map<std::string, std::string>&) {};
    p.queueSeconds = queueSeconds;
    return p;
}

void LiveTrackPushAndLoop(benchmark::State& state) {
    const auto& frames = tenthFrames();
    for (auto _ : state) {
        // A queue larger than the run: the producer is never refused, so the
        // loop's own speed is what is measured.
        auto track = LiveTrack::make(quietTrack(bench::instantFactory(), 1e9), WorkerPool::current());
        for (const auto& frame : frames) track->push(frame, 0);
        benchmark::DoNotOptimize(track->finish());
    }
    state.SetItemsProcessed(state.iterations() * framesPerRun);
}
BENCHMARK(LiveTrackPushAndLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bound: the same frames through the work queue to a consumer thread that
// appends each to the session, nothing else.
void WorkQueueToSessionLoop(benchmark::State& state) {
    const auto& frames = tenthFrames();
    for (auto _ : state) {
        WorkQueue<PCMFrame> queue(1e9, [](const PCMFrame& frame) { return frame.duration(); });
        bench::InstantSession session;
        std::thread consumer([&] {
            while (auto frame = queue.next()) session.append(*frame, {});
        });
        for (const auto& frame : frames) queue.push(frame);
        queue.finish();
        consumer.join();
        benchmark::DoNotOptimize(session.frames.load());
    }
    state.SetItemsProcessed(state.iterations() * framesPerRun);
}
BENCHMARK(WorkQueueToSessionLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

// A track over the pocketsphinx session, fed the 60 s recording in 0.1 s
// frames as fast as it takes them (a queue that holds it all).
void LiveTrackPocketsphinx(benchmark::State& state) {
    const auto frames = testsupport::framesOf(bench::meetingRecording().sound, 0.1, 100);
    bench::measureRecognition(state, [&] {
        auto track = LiveTrack::make(quietTrack(appleSpeechFactory, 120), WorkerPool::current());
        track->prepareSession(0, 100);
        for (const auto& frame : frames) track->push(frame, 0);
        std::string text;
        for (const auto& segment : track->finish().segments) text += segment.text + " ";
        return text;
    });
}
BENCHMARK(LiveTrackPocketsphinx)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The bound: the same audio through pocketsphinx called directly.
void LiveTrackBoundPocketsphinxDirect(benchmark::State& state) {
    bench::measureRecognition(state, [] { return bench::recognizeDirectly(bench::meetingRecording().sound.samples); });
}
BENCHMARK(LiveTrackBoundPocketsphinxDirect)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
}  // namespace auren
