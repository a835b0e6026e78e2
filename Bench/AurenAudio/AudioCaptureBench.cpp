// One minute of 48 kHz microphone capture from the private sound server's
// sine microphone: the CPU our process spends (the capture with a reader
// draining its frames), beside the CPU of the bound, a bare pa_simple reader
// of the same source in 100 ms blocks, and beside the sound server's own CPU
// over the same minute. Figures are percent of one core; the target for ours
// is under 1 %. AUREN_BENCH_CAPTURE_SECONDS shortens the minute.

#include <benchmark/benchmark.h>

#include <pulse/simple.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "AurenAudio/Capture/AudioCapture.hpp"
#include "Support/PrivatePulseServer.hpp"

namespace {

// Unset, unreadable, zero and negative values all give 60: atof returns 0 for text that is no
// number, and the last line turns that into the default. "5" gives five seconds.
double captureSeconds() {
    const char* text = std::getenv("AUREN_BENCH_CAPTURE_SECONDS");
    const double seconds = text != nullptr ? std::atof(text) : 60;
    return seconds > 0 ? seconds : 60;
}

double ownCPUSeconds() {
    // RUSAGE_SELF covers all threads of the process, so the capture's own threads and the reader
    // draining it are counted.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// User and system time of another process, from /proc/<pid>/stat.
double processCPUSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The second field is the program's name in parentheses and may itself hold spaces or a ')'.
    // Splitting therefore starts after the last ')' and the space behind it, where the next field
    // is the third.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int index = 3; fields >> field; ++index) {
        // Fields 14 and 15 are user and system time in clock ticks. With 100 ticks a second, 200
        // and 50 of them give 2.5 s.
        if (index == 14 || index == 15) ticks += std::stod(field);
        if (index == 15) break;
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// One measured run: two CPU shares in percent of one core, and the seconds of audio received.
// `ours` is this process's share in either run, so for the bound it holds the pa_simple reader's.
struct Figures {
    double ours = 0;
    double server = 0;
    double audioSeconds = 0;
};

// Takes the CPU times of both processes before and after the run and divides by the wall time that
// really passed, start and stop of the capture included. 0.3 s of CPU over 60 s gives 0.5 %. `run`
// gets the wished duration and returns the audio seconds it received.
template <class Run>
Figures measure(const auren::testsupport::PrivatePulseServer& server, double seconds, Run run) {
    const double cpuBefore = ownCPUSeconds();
    const double serverBefore = processCPUSeconds(server.daemonPID());
    const auto wallBefore = std::chrono::steady_clock::now();
    Figures figures;
    figures.audioSeconds = run(seconds);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    figures.ours = 100 * (ownCPUSeconds() - cpuBefore) / wall;
    figures.server = 100 * (processCPUSeconds(server.daemonPID()) - serverBefore) / wall;
    return figures;
}

void BM_AudioCapture_MinuteOf48kMicrophone(benchmark::State& state) {
    const double seconds = captureSeconds();
    Figures ours;
    Figures bound;
    for (auto _ : state) {
        // Both runs use the same server, one after the other: the CPU time is that of the whole
        // process, so side by side neither could be told from the other.
        auren::testsupport::PrivatePulseServer server;
        ours = measure(server, seconds, [](double duration) {
            auren::AudioCapture capture(256, auren::CaptureOverflow::dropAndCount, true);
            capture.start(auren::AudioSource::microphone, std::nullopt);
            double audio = 0;
            // The reader adds to `audio` without a lock, which holds only because the value is
            // read after the join. An exception leaving the thread's function would end the
            // process, so it is caught and the sum so far stands.
            std::jthread reader([&](std::stop_token stop) {
                try {
                    while (auto frame = capture.frames()->next(stop)) audio += frame->frame.duration();
                } catch (...) {
                }
            });
            std::this_thread::sleep_for(std::chrono::duration<double>(duration));
            // Stopping comes before the join: an explicit join() does not request a stop, so the
            // reader's loop has to end through the capture's stream.
            capture.stop();
            reader.join();
            return audio;
        });
        bound = measure(server, seconds, [&server](double duration) {
            const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32LE, 48000, 1};
            pa_buffer_attr attributes{};
            // The largest value leaves the maximum buffer length to the server.
            attributes.maxlength = static_cast<std::uint32_t>(-1);
            // 4,800 floats are 19,200 bytes, or 100 ms at 48 kHz mono, the same size as the block
            // read below.
            attributes.fragsize = 4800 * sizeof(float);
            int error = 0;
            pa_simple* simple = pa_simple_new(server.serverAddress().c_str(), "bound", PA_STREAM_RECORD, nullptr,
                                              "bound", &sampleFormat, nullptr, &attributes, &error);
            // Without a connection the run returns at once, which shows as audio_s_bound being 0.
            if (simple == nullptr) return 0.0;
            std::vector<float> block(4800);
            double audio = 0;
            const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(duration);
            // pa_simple_read blocks until the whole block is filled, so the clock is looked at
            // about every 0.1 s and the run can pass its end by about a block.
            while (std::chrono::steady_clock::now() < end &&
                   pa_simple_read(simple, block.data(), block.size() * sizeof(float), &error) == 0) {
                audio += 0.1;
            }
            pa_simple_free(simple);
            return audio;
        });
    }
    // The audio seconds stand beside the shares so that a low CPU figure can be checked against
    // the audio that really came in.
    state.counters["ours_cpu_pct"] = ours.ours;
    state.counters["bound_cpu_pct"] = bound.ours;
    state.counters["target_cpu_pct"] = 1.0;
    state.counters["server_cpu_pct"] = ours.server;
    state.counters["server_cpu_pct_bound"] = bound.server;
    state.counters["audio_s"] = ours.audioSeconds;
    state.counters["audio_s_bound"] = bound.audioSeconds;
}

// One iteration already takes twice the capture time, about two minutes by default.
BENCHMARK(BM_AudioCapture_MinuteOf48kMicrophone)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
