/*
 * Tests how the delay of the call inside the microphone track is found, fitted and judged, mostly
 * on made-up tracks whose true delay is known. Seeded noise and shifted copies of it go through
 * the window search, the found windows through the line fit, and the fit through the acceptance
 * limits; other tests run the whole analysis and check its verdict, mask and progress. Sources
 * that log their reads show that the order of reads, the results and the errors do not depend on
 * the number of threads. The last test uses synthesized speech and needs the flite program
 * installed.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONDecodingError.hpp"
#include "AurenSpeakers/Echo/EchoAnalysis.hpp"
#include "AurenSpeakers/Echo/EchoPhaseCorrelator.hpp"
#include "AurenSpeakers/Echo/InMemoryEchoAudio.hpp"
#include "Support/ChildProcess.hpp"

namespace auren {
namespace EchoAnalysisDelayFitTests {

using EchoAnalysis::DelayFit;
using EchoAnalysis::DelayWindow;
using EchoAnalysis::Verdict;

// Samples per second. Lags in the tests are counted in samples at 16 kHz, so 16 samples are 1 ms
// and 1600 are 100 ms.
constexpr std::int64_t rate = EchoAnalysis::sampleRate;

// The same seed gives the same samples on every call, so a failure can be repeated. Tests use
// different seeds where two tracks must not correlate with each other.
std::vector<float> noise(std::int64_t count, float amplitude, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> sample(-amplitude, amplitude);
    std::vector<float> samples(static_cast<std::size_t>(count));
    for (auto& s : samples) s = sample(random);
    return samples;
}

// `source` delayed by `delay` samples (ahead when negative), scaled.
std::vector<float> delayed(const std::vector<float>& source, std::int64_t delay, float gain = 1.0f) {
    // The result is as long as the source. Samples that would come from outside it stay zero, so a
    // delay of 1600 leaves the first 1600 silent and drops the last 1600 of the source.
    std::vector<float> out(source.size(), 0.0f);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto from = static_cast<std::int64_t>(i) - delay;
        if (from >= 0 && from < static_cast<std::int64_t>(source.size())) {
            out[i] = gain * source[static_cast<std::size_t>(from)];
        }
    }
    return out;
}

// A silent track of any length that holds no samples in memory.
class SilentSource final : public EchoAudioSource {
public:
    explicit SilentSource(std::int64_t count) : count_(count) {}
    std::int64_t sampleCount() const override { return count_; }
    // The position is ignored since every sample is zero. This lets the window tests use tracks of
    // 300 s without allocating them.
    void read(std::int64_t, std::int64_t count, float* destination) const override {
        if (count > 0) std::fill(destination, destination + count, 0.0f);
    }

private:
    std::int64_t count_;
};

// A peak ratio of 50 is well over the 20 that a window must exceed to count as confident, so the
// fit tests depend on centres and delays alone.
DelayWindow confident(double centre, double milliseconds) { return DelayWindow{centre, milliseconds, 50}; }

TEST(EchoAnalysisDelayFit, WithoutCallAudioThereIsNothingToFind) {
    const InMemoryEchoAudio microphone(noise(60 * rate, 0.1f, 1));
    const InMemoryEchoAudio empty({});
    const SilentSource silent(60 * rate);
    struct Case {
        const char* name;
        const EchoAudioSource* system;
        std::vector<double> progress;
    };
    // A missing or empty call track ends the analysis before any progress is reported. The silent
    // one has samples, so it is searched first, which reports 0.1, and only then found to hold no
    // audible window. All three end in the same result, with neither delay nor mask.
    const Case cases[] = {
        {"no call track", nullptr, {}},
        {"an empty call track", &empty, {}},
        {"a silent call track", &silent, {0.1}},
    };
    for (const auto& c : cases) {
        std::vector<double> progress;
        const auto result =
            EchoAnalysis::analyze(microphone, c.system, [&](double fraction) { progress.push_back(fraction); });
        EXPECT_EQ(result, (EchoAnalysis::Result{Verdict::noSystemAudio, std::nullopt, std::nullopt})) << c.name;
        EXPECT_EQ(progress, c.progress) << c.name;
    }
}

TEST(EchoAnalysisDelayFit, AMicrophoneShorterThanOneWindowHasNoEcho) {
    // The microphone does hold an echo 100 ms late, but 9 s is less than the 10 s of a window, so
    // there is nothing to search. The verdict is no echo rather than no call audio.
    const auto system = noise(9 * rate, 0.1f, 2);
    const InMemoryEchoAudio microphone(delayed(system, 1600));
    const InMemoryEchoAudio call(system);
    std::vector<double> progress;
    const auto result = EchoAnalysis::analyze(microphone, &call, [&](double fraction) { progress.push_back(fraction); });
    EXPECT_EQ(result.verdict, Verdict::noEcho);
    // A fit is still returned, with all counts zero. Its start and drift are absent, and absent
    // values are left out of the JSON instead of being written as null.
    ASSERT_TRUE(result.delay);
    EXPECT_EQ(AurenJSON::encode(*result.delay, false), R"({"agreeingWindows":0,"confidentWindows":0,"windows":0})");
    EXPECT_FALSE(result.mask);
    EXPECT_EQ(progress, (std::vector<double>{0.1}));
}

TEST(EchoAnalysisDelayFit, EveryWindowFindsTheDelayOfTheCallInTheMicrophone) {
    const auto system = noise(60 * rate, 0.1f, 3);
    struct Case {
        const char* name;
        std::int64_t delay;
        double milliseconds;
        bool accepted;
    };
    // The last case is found correctly in every window and still refused: a delay must be at least
    // 1 ms, and a call heard 5 ms before it was played is no echo. Finding a delay and accepting
    // it are separate steps.
    const Case cases[] = {
        {"100 ms late", 1600, 100, true},
        {"1.5 s late, the latest lag searched", 24000, 1500, true},
        {"5 ms early", -80, -5, false},
    };
    for (const auto& c : cases) {
        const InMemoryEchoAudio microphone(delayed(system, c.delay, 0.5f));
        const auto search = EchoAnalysis::delayWindows(microphone, InMemoryEchoAudio(system));
        EXPECT_EQ(search.total, 6) << c.name;
        ASSERT_EQ(search.windows.size(), 6u) << c.name;
        for (std::size_t i = 0; i < 6; ++i) {
            // Windows of 10 s start every 10 s here, so their centres are 5, 15 … 55 s. The delays
            // are compared exactly because a whole lag in samples converts without rounding, such
            // as 1600 × 1000 / 16000 = 100.
            EXPECT_EQ(search.windows[i].centre, 5.0 + 10.0 * static_cast<double>(i)) << c.name;
            EXPECT_EQ(search.windows[i].milliseconds, c.milliseconds) << c.name;
            EXPECT_GT(search.windows[i].peakRatio, 20) << c.name;
        }
        const auto fit = EchoAnalysis::fitDelay(search.windows);
        EXPECT_EQ(fit.windows, 6) << c.name;
        EXPECT_EQ(fit.confidentWindows, 6) << c.name;
        EXPECT_EQ(fit.agreeingWindows, 6) << c.name;
        EXPECT_NEAR(fit.startMilliseconds.value_or(0), c.milliseconds, 1e-9) << c.name;
        // The fallback of 1 makes a missing drift fail the comparison with 0, and the fallback of
        // 0 above does the same for a missing start.
        EXPECT_NEAR(fit.driftMillisecondsPerHour.value_or(1), 0, 1e-6) << c.name;
        EXPECT_EQ(EchoAnalysis::accepts(fit, 60), c.accepted) << c.name;
    }
}

TEST(EchoAnalysisDelayFit, WindowsAreTenSecondsApartUnderFiveMinutesAndThirtyFromThen) {
    struct Case {
        std::int64_t samples;
        std::int64_t windows;
    };
    // At 300 s the starts are 0, 30 … 270 s, which makes 10. At 299.9 s they are 0, 10 … 280 s,
    // which makes 29, since a start at 290 s would need 300 s of audio. A window must fit
    // completely, so one sample under 10 s gives none.
    for (const auto& c : {Case{300 * rate, 10}, Case{299 * rate + rate * 9 / 10, 29}, Case{10 * rate, 1},
                          Case{10 * rate - 1, 0}, Case{0, 0}}) {
        const auto search = EchoAnalysis::delayWindows(SilentSource(c.samples), SilentSource(c.samples));
        // The total counts the windows that were looked at, the list only those where the call is
        // audible, so silence gives a total with an empty list.
        EXPECT_EQ(search.total, c.windows) << c.samples;
        EXPECT_TRUE(search.windows.empty()) << c.samples;
    }
}

// A track in memory that logs its reads (name and first sample), fails the
// read numbered `failAt` (counting from 0), and counts reads that overlap.
class LoggedSource final : public EchoAudioSource {
public:
    // Shared by the microphone and the call of one search, so read numbers and overlaps run across
    // both tracks. It is held by reference and must outlive the sources; that reference is also
    // what lets the const `read` write to it.
    struct Log {
        std::mutex mutex;
        std::vector<std::pair<char, std::int64_t>> reads;
        std::atomic<int> inFlight{0};
        std::atomic<int> overlaps{0};
        std::optional<std::size_t> failAt;
    };
    LoggedSource(std::vector<float> samples, char name, Log& log) : audio_(std::move(samples)), name_(name), log_(log) {}
    std::int64_t sampleCount() const override { return audio_.sampleCount(); }
    void read(std::int64_t from, std::int64_t count, float* destination) const override {
        // `fetch_add` returns the count before adding, so anything above 0 means another thread is
        // inside a read at this moment. The mutex below covers only the log entry; holding it for
        // the whole read would serialize the copying, though overlaps would still be counted here.
        if (log_.inFlight.fetch_add(1) > 0) ++log_.overlaps;
        bool fail = false;
        {
            const std::lock_guard lock(log_.mutex);
            // The size before the entry is added is the number of this read, counting from 0. An
            // unset `failAt` equals no number, so nothing fails by default. The failing read is
            // logged too.
            fail = log_.failAt == log_.reads.size();
            log_.reads.emplace_back(name_, from);
        }
        if (!fail) audio_.read(from, count, destination);
        // Leaves the count before throwing; otherwise a failed read would look like one still in
        // flight.
        --log_.inFlight;
        if (fail) throw std::runtime_error("read " + std::to_string(from));
    }

private:
    InMemoryEchoAudio audio_;
    char name_;
    Log& log_;
};

TEST(EchoAnalysisDelayFit, TheSearchIsTheSameOnAnyNumberOfThreads) {
    // 130 s, 13 windows: the call is silent in windows 2, 3 and 7 and heard
    // 80 ms late, a little later every window.
    auto system = noise(130 * rate, 0.1f, 8);
    for (const std::int64_t silent : {2, 3, 7}) {
        std::fill(system.begin() + silent * 10 * rate, system.begin() + (silent + 1) * 10 * rate, 0.0f);
    }
    std::vector<float> microphone = noise(130 * rate, 0.01f, 9);
    for (std::int64_t i = 0; i < 130 * rate; ++i) {
        // Integer division gives the window number, so the lag grows by 3 samples a window: 1280
        // (80 ms) in window 0 and 1316 (82.25 ms) in window 12. Within a window it is constant,
        // which lets the expected lag be exact.
        const std::int64_t from = i - 1280 - i / (10 * rate) * 3;
        if (from >= 0) microphone[static_cast<std::size_t>(i)] += 0.3f * system[static_cast<std::size_t>(from)];
    }
    std::optional<EchoAnalysis::DelaySearch> alone;
    std::vector<std::pair<char, std::int64_t>> aloneReads;
    // The run on one thread comes first and becomes the reference. Later runs must match it in
    // total, in windows and in the order of reads, not just in the set of reads.
    for (const std::size_t threads : {1, 2, 3, 4, 8}) {
        LoggedSource::Log log;
        const auto search = EchoAnalysis::delayWindows(LoggedSource(microphone, 'm', log),
                                                       LoggedSource(system, 's', log), {}, threads);
        EXPECT_EQ(log.overlaps.load(), 0) << threads;
        if (!alone) {
            alone = search;
            aloneReads = log.reads;
            continue;
        }
        EXPECT_EQ(search.total, alone->total) << threads;
        EXPECT_EQ(search.windows, alone->windows) << threads;
        EXPECT_EQ(log.reads, aloneReads) << threads;
    }
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->total, 13);
    ASSERT_EQ(alone->windows.size(), 10u);
    // Windows 2 and 3 are silent and left out, so the third one listed is window 4, from 40 to 50
    // s with its centre at 45 s.
    EXPECT_EQ(alone->windows[2].centre, 45.0);
    for (const auto& window : alone->windows) {
        EXPECT_EQ(window.milliseconds, (1280 + std::floor(window.centre / 10) * 3) * 1000.0 / rate) << window.centre;
    }
    // Every call window read once, the microphone only where the call is heard.
    EXPECT_EQ(aloneReads.size(), 23u);
    EXPECT_EQ(aloneReads[0], (std::pair<char, std::int64_t>{'s', 0}));
    EXPECT_EQ(aloneReads[1], (std::pair<char, std::int64_t>{'m', 0}));
    EXPECT_EQ(aloneReads[4], (std::pair<char, std::int64_t>{'s', 20 * rate}));
    EXPECT_EQ(aloneReads[5], (std::pair<char, std::int64_t>{'s', 30 * rate}));
}

// Windows known from an earlier search are taken as they are, none of their
// samples read; the others are searched as a search of all of them would,
// each as searchWindow finds it alone, on any number of threads.
TEST(EchoAnalysisDelayFit, KnownWindowsAreTakenUnreadAndTheOthersSearchedAsAlone) {
    // 60 s, 6 windows: the call is silent in window 2, heard 80 ms late.
    auto system = noise(60 * rate, 0.1f, 12);
    std::fill(system.begin() + 20 * rate, system.begin() + 30 * rate, 0.0f);
    std::vector<float> microphone = noise(60 * rate, 0.01f, 13);
    for (std::int64_t i = 1280; i < 60 * rate; ++i) microphone[static_cast<std::size_t>(i)] += 0.3f * system[static_cast<std::size_t>(i - 1280)];
    const InMemoryEchoAudio mic(microphone);
    const InMemoryEchoAudio call(system);
    const auto alone = EchoAnalysis::delayWindows(mic, call);
    ASSERT_EQ(alone.windows.size(), 5u);

    const std::vector<std::int64_t> starts = EchoAnalysis::delayWindowStarts(60 * rate);
    ASSERT_EQ(starts, (std::vector<std::int64_t>{0, 10 * rate, 20 * rate, 30 * rate, 40 * rate, 50 * rate}));
    // One correlator serves all the windows in turn, so this also shows that nothing of one window
    // carries over into the next.
    EchoAnalysis::PhaseCorrelator correlator;
    std::map<std::int64_t, EchoAnalysis::SearchedWindow> each;
    for (const std::int64_t start : starts) each[start] = EchoAnalysis::searchWindow(mic, call, start, correlator);
    EXPECT_FALSE(each[20 * rate].audible);
    std::vector<DelayWindow> fromEach;
    // The map is ordered by start, which gives the windows in the order the search lists them. The
    // lag in samples and the start are turned into milliseconds and a centre in seconds, as the
    // search does.
    for (const auto& [start, window] : each) {
        if (!window.audible) continue;
        fromEach.push_back(DelayWindow{static_cast<double>(start) / rate + 5, static_cast<double>(window.lag) * 1000 / rate, window.ratio});
    }
    EXPECT_EQ(fromEach, alone.windows);

    struct Known final : EchoAnalysis::KnownDelayWindows {
        std::map<std::int64_t, EchoAnalysis::SearchedWindow> windows;
        // An empty answer means the window is not known and has to be searched. A known silent
        // window is something else: it is returned with `audible` false.
        std::optional<EchoAnalysis::SearchedWindow> find(std::int64_t start) const override {
            const auto found = windows.find(start);
            if (found == windows.end()) return std::nullopt;
            return found->second;
        }
    };
    Known known;
    // Window 2 is known to be silent, and that must spare its call read as well. Only the starts
    // at 10, 30 and 40 s remain to be read, the call before the microphone in each.
    for (const std::int64_t start : {std::int64_t{0}, 20 * rate, 50 * rate}) known.windows[start] = each[start];
    for (const std::size_t threads : {1, 2, 4}) {
        LoggedSource::Log log;
        const auto search = EchoAnalysis::delayWindows(LoggedSource(microphone, 'm', log), LoggedSource(system, 's', log),
                                                       &known, {}, threads);
        EXPECT_EQ(search.total, alone.total) << threads;
        EXPECT_EQ(search.windows, alone.windows) << threads;
        EXPECT_EQ(log.reads, (std::vector<std::pair<char, std::int64_t>>{
                                 {'s', 10 * rate}, {'m', 10 * rate}, {'s', 30 * rate}, {'m', 30 * rate},
                                 {'s', 40 * rate}, {'m', 40 * rate}}))
            << threads;
    }
    // What is known is what the search gives.
    known.windows[50 * rate] = EchoAnalysis::SearchedWindow{true, 100, 42};
    const auto taken = EchoAnalysis::delayWindows(mic, call, &known, {});
    ASSERT_EQ(taken.windows.size(), 5u);
    EXPECT_EQ(taken.windows.back(), (DelayWindow{55, 100 * 1000.0 / rate, 42}));
}

TEST(EchoAnalysisDelayFit, AFailedReadEndsTheSearchWithItsErrorOnAnyNumberOfThreads) {
    const auto system = noise(130 * rate, 0.1f, 10);
    const auto microphone = delayed(system, 1600, 0.5f);
    // The call is audible throughout, so reads alternate between call and microphone and read n
    // belongs to window n / 2. Read 0 is the first call read, read 9 the microphone in window 4,
    // and read 22 the call in window 11.
    for (const std::size_t failAt : {0u, 9u, 22u}) {
        for (const std::size_t threads : {1, 4}) {
            LoggedSource::Log log;
            log.failAt = failAt;
            const LoggedSource mic(microphone, 'm', log);
            const LoggedSource call(system, 's', log);
            // The division comes first and drops the remainder, so both reads of a window name the
            // same start: 9 / 2 × 10 s is 40 s, or sample 640000.
            const auto expected = "read " + std::to_string(failAt / 2 * 10 * rate);
            try {
                EchoAnalysis::delayWindows(mic, call, {}, threads);
                ADD_FAILURE() << failAt << " on " << threads;
            } catch (const std::runtime_error& error) {
                EXPECT_EQ(error.what(), expected) << threads;
            }
            // No window is read after the one that failed.
            EXPECT_EQ(log.reads.size(), failAt + 1) << threads;
        }
    }
}

TEST(EchoAnalysisDelayFit, TheSearchStopsWhenCancelled) {
    std::stop_source stop;
    // Stop is requested before the search begins, so the outcome does not depend on timing.
    // Cancelling is reported by an exception and not by a partial result.
    stop.request_stop();
    EXPECT_THROW(EchoAnalysis::delayWindows(SilentSource(60 * rate), SilentSource(60 * rate), stop.get_token()),
                 CancellationError);
    const InMemoryEchoAudio microphone(noise(30 * rate, 0.1f, 4));
    EXPECT_THROW(EchoAnalysis::analyze(microphone, &microphone, {}, stop.get_token()), CancellationError);
}

TEST(EchoAnalysisDelayFit, TheStrongestPathWinsAndATieGoesToTheMostNegativeLag) {
    EchoAnalysis::PhaseCorrelator correlator;
    // A silent microphone correlates with nothing: every lag ties.
    const std::vector<float> silence(static_cast<std::size_t>(EchoAnalysis::PhaseCorrelator::length), 0.0f);
    const auto system = noise(EchoAnalysis::PhaseCorrelator::length, 0.1f, 5);
    const auto none = correlator.peak(silence, system);
    // -4800 samples, 300 ms early, is the most negative lag searched. The ratio of 0 keeps such a
    // tie far from being confident, so the lag is not mistaken for a delay.
    EXPECT_EQ(none.lag, -4800);
    EXPECT_EQ(none.ratio, 0.0);
    // The call heard 100 samples early and 200 late: the louder path wins.
    auto quietEdges = system;
    // With 300 silent samples at each end, shifting by 100 one way or 200 the other pushes only
    // zeros out of the track. Both paths then carry the whole signal and differ in gain alone.
    std::fill(quietEdges.begin(), quietEdges.begin() + 300, 0.0f);
    std::fill(quietEdges.end() - 300, quietEdges.end(), 0.0f);
    const auto twoPaths = [&](float early, float late) {
        auto microphone = delayed(quietEdges, -100, early);
        const auto later = delayed(quietEdges, 200, late);
        for (std::size_t i = 0; i < microphone.size(); ++i) microphone[i] += later[i];
        return correlator.peak(microphone, quietEdges).lag;
    };
    // The same two paths with their gains swapped. The winner changes with them, so neither the
    // sign of the lag nor its size decides.
    EXPECT_EQ(twoPaths(1.0f, 0.8f), -100);
    EXPECT_EQ(twoPaths(0.8f, 1.0f), 200);
    // An inverted echo counts like an upright one.
    EXPECT_EQ(correlator.peak(delayed(system, 700, -0.5f), system).lag, 700);
}

TEST(EchoAnalysisDelayFit, AFitIsTrustedWithEnoughAgreementAndADelayWithinLimits) {
    struct Case {
        const char* name;
        DelayFit fit;
        double seconds;
        bool accepted;
    };
    // The fit lists windows, confident, agreeing, start and drift per hour. 3 of 10 is enough and
    // 3 of 11, about 27 %, is not; fewer than 3 is refused even if all agree. The delay must stay
    // within 1 … 1500 ms, limits included, at both ends of the recording: 1400 + 200 × 0.5 h is
    // just 1500, while 0.5 ms is refused although it would drift up to about 17 ms within the
    // minute.
    const Case cases[] = {
        {"3 agreeing of 10 confident", {12, 10, 3, 100.0, 0.0}, 60, true},
        {"3 agreeing of 11 confident", {12, 11, 3, 100.0, 0.0}, 60, false},
        {"2 agreeing of 2 confident", {2, 2, 2, 100.0, 0.0}, 60, false},
        {"no line", {12, 10, 10, std::nullopt, std::nullopt}, 60, false},
        {"no drift", {12, 10, 10, 100.0, std::nullopt}, 60, false},
        {"1400 ms drifting to 1600 ms in an hour", {120, 100, 100, 1400.0, 200.0}, 3600, false},
        {"1400 ms drifting to 1500 ms in half an hour", {60, 50, 50, 1400.0, 200.0}, 1800, true},
        {"0.5 ms", {12, 10, 10, 0.5, 0.0}, 60, false},
        {"0.5 ms drifting up", {12, 10, 10, 0.5, 1000.0}, 60, false},
        {"1 ms", {12, 10, 10, 1.0, 0.0}, 60, true},
        {"1500 ms", {12, 10, 10, 1500.0, 0.0}, 60, true},
        {"10 ms drifting below 1 ms", {120, 100, 100, 10.0, -36.0}, 3600, false},
        {"a start that is not a number", {12, 10, 10, std::nan(""), 0.0}, 60, false},
    };
    for (const auto& c : cases) EXPECT_EQ(EchoAnalysis::accepts(c.fit, c.seconds), c.accepted) << c.name;
}

TEST(EchoAnalysisDelayFit, TheDelayLineFollowsTheMostWindows) {
    // Four windows at 40 ms and one at 90 ms, in any order.
    for (const auto& order : std::vector<std::vector<double>>{{40, 40, 90, 40, 40}, {90, 40, 40, 40, 40}}) {
        // The second order begins with the outlier, so a fit that leaned on its first window would
        // fail. The outlier still counts as confident but not as agreeing, and it leaves the line
        // exactly at 40 ms.
        std::vector<DelayWindow> windows;
        for (std::size_t i = 0; i < order.size(); ++i) windows.push_back(confident(5.0 + 10.0 * i, order[i]));
        const auto fit = EchoAnalysis::fitDelay(windows);
        EXPECT_EQ(fit, (DelayFit{5, 5, 4, 40.0, 0.0})) << ::testing::PrintToString(order);
    }
    // One more millisecond every 10 s: 0.1 ms a second, 360 ms an hour.
    std::vector<DelayWindow> growing;
    for (int i = 0; i < 8; ++i) growing.push_back(confident(5.0 + 10.0 * i, 80.0 + i));
    const auto fit = EchoAnalysis::fitDelay(growing);
    EXPECT_EQ(fit.agreeingWindows, 8);
    // The start is the line at 0 s, not at the first centre: 80 ms at 5 s less 5 × 0.1 gives 79.5.
    // After an hour 360 ms are added, which gives 439.5.
    EXPECT_NEAR(fit.startMilliseconds.value_or(0), 79.5, 1e-9);
    EXPECT_NEAR(fit.driftMillisecondsPerHour.value_or(0), 360, 1e-9);
    EXPECT_NEAR(fit.milliseconds(3600).value_or(0), 439.5, 1e-9);
    // Windows of 20 or below are not confident; fewer than 3 confident, no line.
    const auto weak = EchoAnalysis::fitDelay({confident(5, 40), confident(15, 40), DelayWindow{25, 40, 20}});
    EXPECT_EQ(weak, (DelayFit{3, 2, 0, std::nullopt, std::nullopt}));
    EXPECT_EQ(weak.milliseconds(10), std::nullopt);
    EXPECT_EQ(EchoAnalysis::fitDelay({}), (DelayFit{0, 0, 0, std::nullopt, std::nullopt}));
}

TEST(EchoAnalysisDelayFit, LinesThroughWindows) {
    EXPECT_EQ(EchoAnalysis::robustLine({}), std::nullopt);
    EXPECT_EQ(EchoAnalysis::fitLine({}), std::nullopt);
    // Windows at one centre: their mean (least squares) or median, no slope.
    const std::vector<DelayWindow> together{confident(5, 10), confident(5, 20), confident(5, 60)};
    // The mean of 10, 20 and 60 is 30 and the median 20. With one shared centre a slope would
    // divide by zero, so it is set to 0.
    EXPECT_EQ(EchoAnalysis::fitLine(together), (EchoAnalysis::Line{30, 0}));
    EXPECT_EQ(EchoAnalysis::robustLine(together), (EchoAnalysis::Line{20, 0}));
    // An outlier moves the least-squares line but not the robust one.
    const std::vector<DelayWindow> outlier{confident(0, 10), confident(10, 11), confident(20, 12), confident(30, 13),
                                           confident(40, 90)};
    // Of the ten slopes between pairs, the six among the first four windows are 0.1 and the four
    // with the outlier are 2 or more, so the median is 0.1. Taking that slope out leaves 10, 10,
    // 10, 10 and 86, whose median is 10.
    const auto robust = EchoAnalysis::robustLine(outlier);
    ASSERT_TRUE(robust);
    EXPECT_NEAR(robust->slope, 0.1, 1e-12);
    EXPECT_NEAR(robust->intercept, 10, 1e-12);

    struct Case {
        std::vector<double> values;
        double median;
    };
    // An empty list gives 0, and an even count the mean of the middle two: 1, 2, 3, 4 gives 2.5.
    // The values need not be sorted.
    for (const auto& c : {Case{{}, 0}, Case{{3, 1, 2}, 2}, Case{{4, 1, 3, 2}, 2.5}, Case{{7}, 7}}) {
        EXPECT_EQ(EchoAnalysis::median(c.values), c.median) << ::testing::PrintToString(c.values);
    }

    std::vector<DelayWindow> many;
    for (int i = 0; i < 1000; ++i) many.push_back(confident(i, 0));
    // Slopes are taken between pairs, whose number grows with the square of the windows. At most
    // 512 windows are therefore kept, spread evenly with the first and last included; 512 or fewer
    // pass unchanged.
    const auto chosen = EchoAnalysis::slopeWindows(many);
    ASSERT_EQ(chosen.size(), 512u);
    EXPECT_EQ(chosen.front().centre, 0);
    EXPECT_EQ(chosen[1].centre, 1);    // ⌊999 / 511⌋
    EXPECT_EQ(chosen[256].centre, 500);  // ⌊999 × 256 / 511⌋
    EXPECT_EQ(chosen.back().centre, 999);
    many.resize(512);
    EXPECT_EQ(EchoAnalysis::slopeWindows(many), many);
}

TEST(EchoAnalysisDelayFit, FitsAndVerdictsAsStored) {
    // 86.4375 and -2.5 have exact binary forms, so the round trip can be compared for equality.
    // The JSON is compared parsed, which makes the order of its keys irrelevant.
    const DelayFit full{14, 11, 10, 86.4375, -2.5};
    const std::string text = AurenJSON::encode(full, false);
    EXPECT_EQ(nlohmann::json::parse(text), nlohmann::json::parse(R"({"windows": 14, "confidentWindows": 11,
        "agreeingWindows": 10, "startMilliseconds": 86.4375, "driftMillisecondsPerHour": -2.5})"));
    EXPECT_EQ(AurenJSON::decode<DelayFit>(text), full);
    const DelayFit noLine{2, 1, 0, std::nullopt, std::nullopt};
    EXPECT_EQ(AurenJSON::encode(noLine, false), R"({"agreeingWindows":0,"confidentWindows":1,"windows":2})");
    // An unknown key is ignored and a missing start or drift reads as absent, but a missing count
    // is an error.
    EXPECT_EQ(AurenJSON::decode<DelayFit>(R"({"windows":2,"confidentWindows":1,"agreeingWindows":0,"other":1})"),
              noLine);
    EXPECT_THROW(AurenJSON::decode<DelayFit>(R"({"windows":2,"confidentWindows":1})"), JSONDecodingError);

    for (const auto verdict : {Verdict::echo, Verdict::noEcho, Verdict::noSystemAudio, Verdict::tooLong}) {
        const std::string encoded = AurenJSON::encode(verdict, false);
        EXPECT_EQ(encoded, "\"" + std::string(EchoAnalysis::rawValue(verdict)) + "\"");
        EXPECT_EQ(AurenJSON::decode<Verdict>(encoded), verdict);
    }
    EXPECT_EQ(EchoAnalysis::rawValue(Verdict::noSystemAudio), "noSystemAudio");
    EXPECT_THROW(AurenJSON::decode<Verdict>(R"("maybe")"), JSONDecodingError);
}

// One sentence from flite at 16 kHz, as floats.
std::vector<float> spoken(const std::string& voice, const std::string& text) {
    // The process number keeps test processes running side by side out of each other's files. The
    // whole folder is removed at the end of a call, so calls within one process must follow one
    // another.
    const auto folder = std::filesystem::temp_directory_path() / ("echo-voices-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto wav = folder / (voice + ".wav");
    const int status = testsupport::ChildProcess::run("/usr/bin/flite", {"-voice", voice, "-t", text, "-o", wav.string()});
    std::ifstream file(wav, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The bytes are already in memory, and the folder goes before the status is checked so that a
    // failed run leaves nothing behind.
    std::filesystem::remove_all(folder);
    if (status != 0) throw std::runtime_error("flite failed");
    // The data chunk of a 16-bit mono RIFF file.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id(bytes.data() + at, 4);
        std::uint32_t size = 0;
        // The size is stored with its lowest byte first, so it is put together from the last byte
        // down. The cast to unsigned keeps bytes of 128 and above from being sign-extended.
        for (int i = 3; i >= 0; --i) size = size << 8 | static_cast<unsigned char>(bytes[at + 4 + static_cast<std::size_t>(i)]);
        if (id == "data") {
            std::vector<float> samples;
            // Stops at the end of the chunk or of the file, whichever comes first, so a size
            // larger than the file reads no further than its bytes. A single byte left over is
            // dropped.
            for (std::size_t i = at + 8; i + 1 < bytes.size() && i + 1 < at + 8 + size; i += 2) {
                const auto value = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                             static_cast<unsigned char>(bytes[i + 1]) << 8);
                samples.push_back(static_cast<float>(value) / 32768.0f);
            }
            return samples;
        }
        // Chunks start at even positions: one of odd size is followed by a padding byte that its
        // size does not count.
        at += 8 + size + (size & 1);
    }
    throw std::runtime_error("no data in the WAV file");
}

TEST(EchoAnalysisDelayFit, AVoiceInTheRoomStandsOutFromTheEchoOfTheCall) {
    // Every 9 s the far side (slt) speaks from 0.5 s, and the person in the
    // room (awb) from 5 s; the microphone hears the far side at 0.3 × 120 ms
    // late, the room's voice as it is, over faint noise.
    const auto far = spoken("slt", "the quarterly numbers look good and we should ship the release on friday");
    const auto near = spoken("awb", "i agree but we still need to test the installer first");
    const std::int64_t period = 9 * rate;
    const std::int64_t count = 4 * period;
    std::vector<float> system(static_cast<std::size_t>(count), 0.0f);
    std::vector<float> room(static_cast<std::size_t>(count), 0.0f);
    for (std::int64_t k = 0; k < 4; ++k) {
        // The copies are not checked against the length of the tracks. In the last period a
        // sentence has 8.5 s left for the far side and 4 s for the room, so longer texts need a
        // longer period.
        std::copy(far.begin(), far.end(), system.begin() + k * period + rate / 2);
        std::copy(near.begin(), near.end(), room.begin() + k * period + 5 * rate);
    }
    auto microphone = delayed(system, 1920, 0.3f);
    const auto hiss = noise(count, 1e-4f, 9);
    for (std::size_t i = 0; i < microphone.size(); ++i) microphone[i] += room[i] + hiss[i];

    const InMemoryEchoAudio call(system);
    std::vector<double> progress;
    const auto result = EchoAnalysis::analyze(InMemoryEchoAudio(microphone), &call,
                                              [&](double fraction) { progress.push_back(fraction); });
    ASSERT_EQ(result.verdict, Verdict::echo);
    ASSERT_TRUE(result.delay && result.mask);
    EXPECT_NEAR(result.delay->startMilliseconds.value_or(0), 120, 1e-9);
    // In 36 s only the windows from 0, 10 and 20 s fit completely. All three must agree, since 3
    // is also the least that is accepted.
    EXPECT_EQ(result.delay->agreeingWindows, 3);
    // After the search, after the one group of 8 blocks, and with the mask.
    ASSERT_EQ(progress.size(), 3u);
    EXPECT_EQ(progress[0], 0.1);
    EXPECT_NEAR(progress[1], 0.95, 1e-12);
    EXPECT_EQ(progress[2], 1.0);

    // Of the frames inside the room's sentences most are local; of those
    // inside the echo of the far side almost none are.
    const auto& mask = *result.mask;
    // Frames are 1024 samples long and start every 256. For 576000 samples that makes 574976 / 256
    // + 1 = 2247, with no frame reaching past the end.
    ASSERT_EQ(mask.frameCount(), (count - 1024) / 256 + 1);
    // Silent frames are left out of the share, so pauses between words do not lower it. If nothing
    // sounds the share is 0 instead of a division by zero.
    const auto localShare = [&](double from, double to) {
        std::int64_t local = 0;
        std::int64_t sounding = 0;
        for (std::int64_t f = mask.firstFrame(from); f < mask.firstFrame(to); ++f) {
            if (mask.frameClass(f) == AcousticEchoMask::FrameClass::silence) continue;
            ++sounding;
            local += mask.frameClass(f) == AcousticEchoMask::FrameClass::local ? 1 : 0;
        }
        return sounding == 0 ? 0.0 : static_cast<double>(local) / static_cast<double>(sounding);
    };
    // The spans lie inside the sentences, away from their edges: the room starts at 5 s and is
    // judged from 5.2 s, the echo starts at 0.62 s and is judged from 0.8 s. Limits of 0.6 and 0.1
    // leave room for single frames judged differently.
    for (int k = 0; k < 4; ++k) {
        const double at = 9.0 * k;
        EXPECT_GT(localShare(at + 5.2, at + 8.3), 0.6) << "room sentence " << k;
        EXPECT_LT(localShare(at + 0.8, at + 4.4), 0.1) << "echo sentence " << k;
        EXPECT_EQ(mask.isEcho(at + 1.0, at + 3.0), true) << k;
    }
}

}  // namespace EchoAnalysisDelayFitTests
}  // namespace auren
