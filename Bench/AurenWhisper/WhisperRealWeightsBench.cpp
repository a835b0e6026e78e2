#include <benchmark/benchmark.h>
#include <whisper.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sched.h>

#include <stop_token>
#include <thread>
#include <utility>

#include "AurenCore/Concurrency/ThreadBudget.hpp"
#include "AurenCore/Env/SystemCores.hpp"
#include "AurenWhisper/WhisperCppEngine.hpp"
#include "AurenWhisper/WhisperSpanPlan.hpp"
#include "AurenWhisper/WhisperTranscriber.hpp"
#include "Support/BusyNeighbour.hpp"
#include "Support/LibriVoxSpeech.hpp"
#include "Support/SpokenMeeting.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestModelConversions.hpp"
#include "Support/TestModels.hpp"
#include "Support/WordEdits.hpp"

// The final transcript on real weights (openai/whisper-base, converted by
// the test tools) beside whisper_full called directly with whisper.cpp's
// default parameters on the same audio, model and 2 threads: word error rates against what was read and the time
// ratio, in one run. The meeting is two of flite's voices taking turns over
// the meeting's sentences with short pauses, so that speech runs on past a
// span; AUREN_BENCH_WHISPER_MEETING_SECONDS sets its length (150 s unless
// told), AUREN_BENCH_WHISPER_SIZE the model ("base" unless told, or "tiny").
// The row "tenMinutes" runs the same meeting for 10 minutes (1,655 words),
// where whisper_full's prompt of the windows before counts the most. The
// row "AgainstWordTimes" asks whisper_full for the word times ours gives
// (its token times and its DTW on the model's alignment heads), the same
// work as ours.
// The LibriVox row runs the same on a reader's voice: the five utterances of
// Debian's pocketsphinx-testdata (24.7 s, 71 words), default name, decoded
// whole as one window. Each row runs twice (the 30 s file six times), each
// side first as often; the times are the means. Ours runs as the tool does:
// its threads from a thread budget over the cores it is kept to, read for
// every span. Both sides run on the same two cores (the first two this
// process may use); the rows "besideNeighbour" run both on four cores, with
// busy loops (other processes) that start on three of them once half of
// the audio is decoded, each side's run alike: whisper_full keeps its 4
// threads, as a program that calls it plainly does. Besides the times (wall
// and this process's CPU), each row counts the encoder's 30 s windows on
// both sides, the seconds of ours' voice activity pass alone, the fewest
// and most free cores its budget read during its runs and its decoders.

namespace auren {
namespace {

namespace fs = std::filesystem;

constexpr int realBenchThreads = 2;
// The cores of the rows beside a neighbour, and how many of them it keeps busy.
constexpr int realBenchNeighbourCores = 4;
constexpr int realBenchBusyCores = 3;

double realBenchMeetingSeconds() {
    const char* value = std::getenv("AUREN_BENCH_WHISPER_MEETING_SECONDS");
    const double seconds = value != nullptr && *value != '\0' ? std::atof(value) : 0.0;
    return seconds > 0 ? seconds : 150.0;
}

std::string realBenchSize() {
    const char* value = std::getenv("AUREN_BENCH_WHISPER_SIZE");
    return value != nullptr && std::string(value) == "tiny" ? "tiny" : "base";
}

std::vector<std::string> realBenchWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : text + " ") {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (c != '\'' && !word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

double realBenchErrorRate(const std::vector<std::string>& said, const std::vector<std::string>& heard) {
    return testsupport::wordErrorPercent(said, heard);
}

double realBenchSecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The meeting and what was said in it, `seconds` long.
struct RealBenchMeeting {
    testsupport::TemporaryFolder folder;
    std::vector<float> samples;
    std::string said;

    explicit RealBenchMeeting(double seconds) {
        const auto total = static_cast<std::size_t>(seconds * testsupport::spokenRate);
        const std::vector<std::string>& sentences = testsupport::meetingSentences();
        std::mt19937 random(11);
        std::uniform_int_distribution<int> pauseMilliseconds(250, 900);
        for (std::size_t index = 0; samples.size() < total; ++index) {
            const std::string voice = index % 2 == 0 ? "slt" : "rms";
            const std::vector<float> spoken = testsupport::fliteSpeech(
                folder.path() / ("turn" + std::to_string(index) + ".wav"), sentences[index % sentences.size()], voice);
            samples.insert(samples.end(), static_cast<std::size_t>(pauseMilliseconds(random)) * 16, 0.0F);
            samples.insert(samples.end(), spoken.begin(), spoken.end());
            said += sentences[index % sentences.size()] + " ";
        }
    }
};

RealBenchMeeting& realBenchMeeting() {
    static RealBenchMeeting meeting(realBenchMeetingSeconds());
    return meeting;
}

// Audio and what was said in it.
struct RealBenchAudio {
    const std::vector<float>& samples;
    const std::string& said;
};

RealBenchAudio realBenchMeetingAudio() {
    const RealBenchMeeting& meeting = realBenchMeeting();
    return {meeting.samples, meeting.said};
}

RealBenchAudio realBenchTenMinuteAudio() {
    static const RealBenchMeeting meeting(600.0);
    return {meeting.samples, meeting.said};
}

RealBenchAudio realBenchLibriVoxAudio() {
    static const testsupport::LibriVoxSpeech speech;
    return {speech.samples, speech.said};
}

// whisper.cpp's own defaults (greedy, best of 5 on its temperature
// fallbacks, its thresholds, no token times) told the language and the
// threads, printing nothing: whisper_full as a program that calls it plainly
// runs it. The language is a literal, so that the parameters never point
// into a string that is gone (a dangling language made whisper_full decode
// in whatever language the freed bytes named).
whisper_full_params realBenchPlainParameters() {
    whisper_full_params parameters = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    parameters.n_threads = realBenchThreads;
    parameters.language = "en";
    parameters.print_progress = false;
    parameters.print_realtime = false;
    parameters.print_timestamps = false;
    return parameters;
}

// The first `count` cores this process may use.
cpu_set_t realBenchFirstCores(int count) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    cpu_set_t first;
    CPU_ZERO(&first);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return allowed;
    for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < count; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &first);
            ++kept;
        }
    return first;
}

// The last `count` of `cores`, for the neighbour's loops.
std::vector<int> realBenchBusyOf(const cpu_set_t& cores, int count) {
    std::vector<int> numbers;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &cores)) numbers.push_back(cpu);
    if (static_cast<int>(numbers.size()) > count) numbers.erase(numbers.begin(), numbers.end() - count);
    return numbers;
}

// Keeps the calling thread (and the threads it starts) on `cores` while it
// lives, then gives it back the cores it had.
class RealBenchPinning {
public:
    explicit RealBenchPinning(const cpu_set_t& cores) {
        CPU_ZERO(&before_);
        pinned_ = ::sched_getaffinity(0, sizeof before_, &before_) == 0 &&
                  ::sched_setaffinity(0, sizeof cores, &cores) == 0;
    }
    ~RealBenchPinning() {
        if (pinned_) ::sched_setaffinity(0, sizeof before_, &before_);
    }
    RealBenchPinning(const RealBenchPinning&) = delete;
    RealBenchPinning& operator=(const RealBenchPinning&) = delete;
    bool pinned() const { return pinned_; }

private:
    cpu_set_t before_;
    bool pinned_ = false;
};

// The readings a budget takes while `recording`, to tell afterwards what
// it read: the free cores between each reading and the one before.
struct RealBenchReadings {
    std::mutex mutex;
    std::vector<CoreSample> samples;
    bool recording = false;

    CoreSampler around(CoreSampler host) {
        return {[this, sample = std::move(host.sample)] {
                    CoreSample now = sample();
                    const std::lock_guard lock(mutex);
                    if (recording) samples.push_back(now);
                    return now;
                },
                std::move(host.pause)};
    }
    void record(bool on) {
        const std::lock_guard lock(mutex);
        recording = on;
    }
    // The fewest and most free cores over readings as far apart as the
    // budget compares; {0, 0} without two such readings.
    std::pair<int, int> freeRange() {
        const std::lock_guard lock(mutex);
        int least = 0;
        int most = 0;
        for (std::size_t index = 1, before = 0; index < samples.size(); ++index) {
            const double since = samples[index].at - samples[before].at;
            if (since < ThreadBudget::reuseSeconds) continue;
            if (since <= ThreadBudget::recentSeconds) {
                const int free = ThreadBudget::freeCores(samples[before], samples[index]);
                least = least == 0 ? free : std::min(least, free);
                most = std::max(most, free);
            }
            before = index;
        }
        return {least, most};
    }
};

// What a row runs beside ours: busy loops that start halfway through each
// side's run on three of four cores (else two idle cores); whisper_full
// asked for its own word times too (DTW on the model's alignment heads, as
// ours reads them), so that both sides do the same work.
struct RealBenchRow {
    bool neighbour = false;
    bool fullWordTimes = false;
};

// One run of the final transcript (prompt as given) and of whisper_full,
// on the cores and with the baseline `row` names.
void BM_WhisperFinalTranscriptAgainstWhisperFull(benchmark::State& state, const std::string& prompt,
                                                 RealBenchAudio (*audio)(), RealBenchRow row) {
    const bool neighbour = row.neighbour;
    whisper_log_set([](auto, const char*, void*) {}, nullptr);
    std::optional<testsupport::TestModelFile> converted;
    try {
        // Without the cache's pins (a build without the tests) there is nothing to convert.
        testsupport::TestModels models;
        converted = models.converted(realBenchSize() == "tiny" ? testsupport::TestModelConversions::whisperTiny("f16")
                                                               : testsupport::TestModelConversions::whisperBase("f16"));
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    std::optional<RealBenchAudio> heard;
    try {
        heard.emplace(audio());
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    const RealBenchAudio& meeting = *heard;
    const int coreCount = neighbour ? realBenchNeighbourCores : realBenchThreads;
    const cpu_set_t cores = realBenchFirstCores(coreCount);
    const RealBenchPinning pinning(cores);
    if (!pinning.pinned() || CPU_COUNT(&cores) < coreCount) {
        state.SkipWithError("the bench could not keep to its cores");
        return;
    }
    const std::vector<int> busy = neighbour ? realBenchBusyOf(cores, realBenchBusyCores) : std::vector<int>{};
    testsupport::BusyLoops loops;
    // Ours as the tool runs it: the threads of every span from the budget.
    RealBenchReadings readings;
    ThreadBudget budget(readings.around(SystemCores::sampler()));
    WhisperCppSettings settings;
    settings.voiceActivityModel = AUREN_SILERO_VAD_MODEL;
    settings.budget = &budget;
    auto engine = std::make_unique<WhisperCppEngine>(converted->path, settings);
    WhisperCppEngine& oursEngine = *engine;
    WhisperTranscriber transcriber(realBenchSize(), std::move(engine));
    whisper_context_params contextParameters = whisper_context_default_params();
    contextParameters.use_gpu = false;
    if (row.fullWordTimes) {
        contextParameters.dtw_token_timestamps = true;
        contextParameters.dtw_aheads_preset = realBenchSize() == "tiny" ? WHISPER_AHEADS_TINY : WHISPER_AHEADS_BASE;
    }
    const std::unique_ptr<whisper_context, void (*)(whisper_context*)> context(
        whisper_init_from_file_with_params(converted->path.c_str(), contextParameters), whisper_free);
    whisper_log_set([](auto, const char*, void*) {}, nullptr);
    if (!context) {
        state.SkipWithError("whisper.cpp did not load the model");
        return;
    }
    whisper_full_params parameters = realBenchPlainParameters();
    parameters.n_threads = coreCount;
    parameters.token_timestamps = row.fullWordTimes;
    // The neighbour arrives halfway through whisper_full's run too.
    struct RealBenchHalfway {
        testsupport::BusyLoops* loops;
        const std::vector<int>* busy;
    } halfway{&loops, &busy};
    if (neighbour) {
        parameters.progress_callback = [](whisper_context*, whisper_state*, int progress, void* data) {
            auto* seen = static_cast<RealBenchHalfway*>(data);
            if (progress >= 50 && !seen->loops->running()) seen->loops->start(*seen->busy);
        };
        parameters.progress_callback_user_data = &halfway;
    }
    // The 30 s windows whisper_full's encoder runs on, as the engine counts its own.
    std::int64_t fullWindows = 0;
    parameters.encoder_begin_callback = [](whisper_context*, whisper_state*, void* count) {
        ++*static_cast<std::int64_t*>(count);
        return true;
    };
    parameters.encoder_begin_callback_user_data = &fullWindows;
    double oursSeconds = 0;
    double fullSeconds = 0;
    double oursCpu = 0;
    double fullCpu = 0;
    std::string ours;
    std::string full;
    const auto runOurs = [&] {
        DeepTranscriptionRequest request;
        request.samples = meeting.samples;
        request.language = "en";
        request.prompt = prompt;
        readings.record(true);
        const auto start = std::chrono::steady_clock::now();
        const double cpu = testsupport::processCpuSeconds();
        const std::vector<DeepTranscribedSegment> segments = transcriber.transcribe(
            request,
            [&](double fraction) {
                if (neighbour && fraction >= 0.5 && !loops.running()) loops.start(busy);
            },
            {});
        oursSeconds += realBenchSecondsSince(start);
        oursCpu += testsupport::processCpuSeconds() - cpu;
        readings.record(false);
        loops.stop();
        ours.clear();
        for (const DeepTranscribedSegment& segment : segments) ours += segment.text + " ";
    };
    const auto runFull = [&] {
        const auto start = std::chrono::steady_clock::now();
        const double cpu = testsupport::processCpuSeconds();
        if (whisper_full(context.get(), parameters, meeting.samples.data(), static_cast<int>(meeting.samples.size())) != 0)
            state.SkipWithError("whisper_full failed");
        fullSeconds += realBenchSecondsSince(start);
        fullCpu += testsupport::processCpuSeconds() - cpu;
        loops.stop();
        full.clear();
        for (int segment = 0; segment < whisper_full_n_segments(context.get()); ++segment)
            full += std::string(whisper_full_get_segment_text(context.get(), segment)) + " ";
    };
    // Each side goes first in every other iteration: the one that runs
    // second finds the caches warm and the machine's neighbours a little
    // further along.
    std::int64_t iteration = 0;
    for (auto _ : state) {
        if (iteration++ % 2 == 0) {
            runOurs();
            runFull();
        } else {
            runFull();
            runOurs();
        }
    }
    // What the voice activity pass alone takes of ours, once, after the timed rounds.
    {
        const auto start = std::chrono::steady_clock::now();
        oursEngine.chunk(meeting.samples, WhisperSpanPlan::packedSamples);
        state.counters["detectorSeconds"] = realBenchSecondsSince(start);
    }
    const std::vector<std::string> said = realBenchWords(meeting.said);
    state.counters["cores"] = coreCount;
    // What ours' budget read during its runs, and the decoders it made.
    const auto [leastFree, mostFree] = readings.freeRange();
    state.counters["budgetFreeLeast"] = leastFree;
    state.counters["budgetFreeMost"] = mostFree;
    state.counters["oursDecoders"] = static_cast<double>(oursEngine.decoderStates());
    state.counters["busyCores"] = static_cast<double>(busy.size());
    state.counters["oursWindows"] = static_cast<double>(oursEngine.windows()) / static_cast<double>(state.iterations());
    state.counters["whisperFullWindows"] = static_cast<double>(fullWindows) / static_cast<double>(state.iterations());
    state.counters["whisperFullThreads"] = coreCount;
    state.counters["whisperFullWordTimes"] = row.fullWordTimes ? 1 : 0;
    state.counters["audioSeconds"] = static_cast<double>(meeting.samples.size()) / 16000.0;
    state.counters["words"] = static_cast<double>(said.size());
    state.counters["werOurs"] = realBenchErrorRate(said, realBenchWords(ours));
    state.counters["werWhisperFull"] = realBenchErrorRate(said, realBenchWords(full));
    state.counters["oursSeconds"] = oursSeconds / static_cast<double>(state.iterations());
    state.counters["whisperFullSeconds"] = fullSeconds / static_cast<double>(state.iterations());
    state.counters["timeRatio"] = fullSeconds > 0 ? oursSeconds / fullSeconds : 0.0;
    state.counters["oursCpuSeconds"] = oursCpu / static_cast<double>(state.iterations());
    state.counters["whisperFullCpuSeconds"] = fullCpu / static_cast<double>(state.iterations());
}

// A default-named meeting without vocabulary: no prompt, against
// whisper_full plainly and against whisper_full with its own word times. A
// meeting named by its user with a few terms. The meeting and the 30 s file
// also beside a neighbour that starts halfway on three of four cores.
BENCHMARK_CAPTURE(BM_WhisperFinalTranscriptAgainstWhisperFull, defaultName, std::string(), realBenchMeetingAudio,
                  RealBenchRow{})
    ->Unit(benchmark::kSecond)
    ->Iterations(2)
    ->Repetitions(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_WhisperFinalTranscriptAgainstWhisperFull, defaultNameAgainstWordTimes, std::string(),
                  realBenchMeetingAudio, RealBenchRow{.fullWordTimes = true})
    ->Unit(benchmark::kSecond)
    ->Iterations(2)
    ->Repetitions(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_WhisperFinalTranscriptAgainstWhisperFull, namedWithVocabulary,
                  std::string("Weekly planning. Sarah, John, budget."), realBenchMeetingAudio, RealBenchRow{})
    ->Unit(benchmark::kSecond)
    ->Iterations(2)
    ->Repetitions(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_WhisperFinalTranscriptAgainstWhisperFull, tenMinutesDefaultName, std::string(),
                  realBenchTenMinuteAudio, RealBenchRow{})
    ->Unit(benchmark::kSecond)
    ->Iterations(2)
    ->Repetitions(1)
    ->UseRealTime();
// The 30 s file takes seconds a side: six rounds, each side first in three,
// so that a busy machine's swings of a second fall on both.
BENCHMARK_CAPTURE(BM_WhisperFinalTranscriptAgainstWhisperFull, libriVoxDefaultName, std::string(),
                  realBenchLibriVoxAudio, RealBenchRow{})
    ->Unit(benchmark::kSecond)
    ->Iterations(6)
    ->Repetitions(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_WhisperFinalTranscriptAgainstWhisperFull, defaultNameBesideNeighbour, std::string(),
                  realBenchMeetingAudio, RealBenchRow{.neighbour = true})
    ->Unit(benchmark::kSecond)
    ->Iterations(2)
    ->Repetitions(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_WhisperFinalTranscriptAgainstWhisperFull, libriVoxDefaultNameBesideNeighbour, std::string(),
                  realBenchLibriVoxAudio, RealBenchRow{.neighbour = true})
    ->Unit(benchmark::kSecond)
    ->Iterations(2)
    ->Repetitions(1)
    ->UseRealTime();

}  // namespace
}  // namespace auren
