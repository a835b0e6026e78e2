// The delay search, the delay line and the analysis as a whole.
#include <algorithm>
#include <array>
#include <optional>
#include <cmath>
#include <utility>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenSpeakers/Echo/EchoAnalysis.hpp"
#include "AurenSpeakers/Echo/EchoBlockPool.hpp"
#include "AurenSpeakers/Echo/EchoPhaseCorrelator.hpp"

namespace auren::EchoAnalysis {

namespace {

// Finds the delay between the system track and its echo in the microphone, fits a line to it over
// time and runs the whole analysis. analyze calls delayWindows, which takes what it can from known
// windows and has delaySearchUnknown correlate the rest. fitDelay then turns the audible windows
// into a start delay and a drift, and accepts decides whether that line can be an echo. Only an
// accepted line reaches framePowers and classify, so the costly step is skipped when no echo is
// found. Worker threads share the result list and the batches, and write to separate slots of
// them.
constexpr double delayConfidentRatio = 20;
constexpr double delayAgreementMilliseconds = 3;
constexpr std::size_t delayLeastConfidentWindows = 3;
constexpr int delayRefinements = 3;
constexpr std::size_t delayMostSlopeWindows = 512;
constexpr double delayWindowSeconds = 10;
constexpr double delayShortHopSeconds = 10;
constexpr double delayLongHopSeconds = 30;
constexpr double delayLongRecordingSeconds = 300;
constexpr float delayAudibleRootMeanSquare = 1e-4f;
constexpr std::int64_t delayLeastAgreeingWindows = 3;
constexpr double delayLeastAgreeingShare = 0.3;
constexpr double delayShortestMilliseconds = 1;
constexpr double delayLongestMilliseconds = 1500;
// Threads of the search: one reads while the others correlate (each in a
// slot of 12 MB).
constexpr std::size_t delayMostThreads = 4;

// The line's slope is in milliseconds of delay per second of recording, with centre in seconds. A
// NaN delay compares false and so never agrees.
bool delayAgrees(const DelayWindow& window, const Line& line) {
    return std::fabs(window.milliseconds - (line.intercept + line.slope * window.centre)) < delayAgreementMilliseconds;
}

// The line refitted up to three times on the windows that agree with it,
// and how many agree with the last one.
std::pair<std::int64_t, Line> delayRefined(const std::vector<DelayWindow>& confident, Line line) {
    std::vector<DelayWindow> agreeing;
    for (int round = 0; round < delayRefinements; ++round) {
        agreeing.clear();
        for (const auto& window : confident) {
            if (delayAgrees(window, line)) agreeing.push_back(window);
        }
        // One window has no slope to give and would only flatten the line, so the line of the
        // round before is kept.
        if (agreeing.size() < 2) break;
        line = fitLine(agreeing).value_or(line);
    }
    // Counted afresh, because the last refit moved the line and may have gained or lost windows.
    const auto count = std::count_if(confident.begin(), confident.end(),
                                     [&](const DelayWindow& window) { return delayAgrees(window, line); });
    return {static_cast<std::int64_t>(count), line};
}

std::int64_t delayRounded(double value) { return static_cast<std::int64_t>(std::round(value)); }

// The windows of one batch of the search in which the call was audible:
// their indices among the windows and both tracks' samples, one slot each.
struct DelayBatch {
    // Holds only the audible windows, so entry k matches slot k of both sample lists. The lists
    // may have more slots than this has entries, with samples of an earlier batch in the spare
    // ones.
    std::vector<std::size_t> windows;
    std::vector<std::vector<float>> microphone;
    std::vector<std::vector<float>> system;
};

// Slot `slot` of `windows`, made on first use.
std::vector<float>& delayWindowBuffer(std::vector<std::vector<float>>& windows, std::size_t slot) {
    if (windows.size() <= slot) windows.resize(slot + 1);
    // Buffers are kept from batch to batch and allocated once; old samples remain in them until
    // the next read overwrites them.
    if (windows[slot].empty()) windows[slot].assign(static_cast<std::size_t>(PhaseCorrelator::length), 0.0f);
    return windows[slot];
}

// The starts in seconds of the windows over a microphone of `samples`
// samples: 10 s apart under five minutes, 30 s apart from then on.
std::vector<double> delayStartSeconds(std::int64_t samples) {
    const double rate = static_cast<double>(sampleRate);
    const double hop =
        static_cast<double>(samples) / rate < delayLongRecordingSeconds ? delayShortHopSeconds : delayLongHopSeconds;
    std::vector<double> starts;
    // Only whole windows count, so a recording under 10 s has none. One of 299 s gets 29 windows,
    // starting at 0 to 280 s, while one of 300 s gets 10, starting at 0 to 270 s.
    for (double t = 0; delayRounded((t + delayWindowSeconds) * rate) <= samples; t += hop) starts.push_back(t);
    return starts;
}

// Reads the call's window from sample `start` into `window`; whether the
// call is audible in it.
bool delayReadSystem(const EchoAudioSource& system, std::int64_t start, std::vector<float>& window) {
    // The window must already hold PhaseCorrelator::length samples, as the read fills it in place
    // and the sum runs over all of it.
    system.read(start, PhaseCorrelator::length, window.data());
    float squares = 0;
    for (const float sample : window) squares += sample * sample;
    const float rootMeanSquare = std::sqrt(squares / static_cast<float>(PhaseCorrelator::length));
    return rootMeanSquare > delayAudibleRootMeanSquare;
}

// What one search reads: both tracks, its windows' starts in seconds, the
// stop and the threads it may use.
struct DelaySearchWork {
    // References only, so the object must not outlive the call of delayWindows that owns the
    // starts and the stop token.
    const EchoAudioSource& microphone;
    const EchoAudioSource& system;
    const std::vector<double>& starts;
    const std::stop_token& stop;
    std::size_t threadCount;
};

// Searches the windows `unknown` (indices of the starts, in order) into
// `found`. They go in batches: while one thread reads the next batch, in
// order, the others correlate this one, each window in a slot of its own.
void delaySearchUnknown(const DelaySearchWork& work, const std::vector<std::size_t>& unknown,
                        std::vector<std::optional<SearchedWindow>>& found) {
    const EchoAudioSource& microphone = work.microphone;
    const EchoAudioSource& system = work.system;
    const std::vector<double>& starts = work.starts;
    const std::stop_token& stop = work.stop;
    const std::size_t threadCount = work.threadCount;
    const double rate = static_cast<double>(sampleRate);
    // One thread more than there are windows is enough, as one of them reads. The result lies
    // between 1 and 4, even for a threadCount of 0.
    EchoBlockPool pool(std::clamp<std::size_t>(std::min(threadCount, unknown.size() + 1), 1, delayMostThreads));
    // Four threads give batches of three windows. A single thread still needs a batch of one, and
    // then reads and correlates in turn.
    const std::size_t batch = std::max<std::size_t>(pool.threadCount() - 1, 1);
    PhaseCorrelator correlator(batch);
    std::array<DelayBatch, 2> batches;
    // Shared by the calls of read without a lock: the first runs before the pool starts, and after
    // that each round has at most one reading job.
    std::size_t unread = 0;
    const auto read = [&](DelayBatch& into) {
        into.windows.clear();
        for (const std::size_t end = std::min(unread + batch, unknown.size()); unread < end; ++unread) {
            if (stop.stop_requested()) throw CancellationError();
            const std::size_t slot = into.windows.size();
            const std::size_t index = unknown[unread];
            const std::int64_t start = delayRounded(starts[index] * rate);
            // The system track is read first, and a silent window ends there, without a microphone
            // read or a correlation. It takes no slot either, so a batch may turn out smaller than
            // planned, or empty.
            if (delayReadSystem(system, start, delayWindowBuffer(into.system, slot))) {
                microphone.read(start, PhaseCorrelator::length, delayWindowBuffer(into.microphone, slot).data());
                into.windows.push_back(index);
            } else {
                found[index] = SearchedWindow{};
            }
        }
    };
    read(batches[0]);
    std::vector<PhaseCorrelator::Peak> peaks(batch);
    for (std::size_t round = 0;; ++round) {
        const DelayBatch& current = batches[round % 2];
        // Taken before the jobs start, because the reading job moves unread on while the others
        // still need to know how the jobs are numbered.
        const bool more = unread < unknown.size();
        // With windows left to read, job 0 reads into the other batch and job k correlates slot k
        // − 1; in the last round job k takes slot k. The results are stored right below, so every
        // job must have finished when forEach returns.
        pool.forEach(current.windows.size() + (more ? 1 : 0), [&](std::size_t job) {
            if (more && job == 0) return read(batches[(round + 1) % 2]);
            const std::size_t slot = more ? job - 1 : job;
            peaks[slot] = correlator.peak(slot, current.microphone[slot], current.system[slot]);
        });
        for (std::size_t slot = 0; slot < current.windows.size(); ++slot) {
            found[current.windows[slot]] = SearchedWindow{true, peaks[slot].lag, peaks[slot].ratio};
        }
        if (!more) return;
    }
}

}  // namespace

// Takes its own copy because it sorts. An empty list gives 0 and an even count the mean of the
// middle two.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end(), [](double a, double b) {
        // NaN last, so the order is total.
        if (std::isnan(a)) return false;
        return std::isnan(b) || a < b;
    });
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Bounds the pairs robustLine has to compare: 512 windows make 130,816 pairs, while the number for
// a long recording would grow with the square of its length.
std::vector<DelayWindow> slopeWindows(const std::vector<DelayWindow>& windows) {
    if (windows.size() <= delayMostSlopeWindows) return windows;
    std::vector<DelayWindow> chosen;
    chosen.reserve(delayMostSlopeWindows);
    const std::size_t n = windows.size();
    for (std::size_t i = 0; i < delayMostSlopeWindows; ++i) {
        // Spreads the choice evenly and keeps both ends: i = 0 gives window 0 and i = 511 gives
        // window n − 1. As n is above 512 here, no window is taken twice.
        chosen.push_back(windows[(n - 1) * i / (delayMostSlopeWindows - 1)]);
    }
    return chosen;
}

// Ordinary least squares, centred on the means. Windows that share one centre have no spread to
// divide by and give a flat line at their mean delay.
std::optional<Line> fitLine(const std::vector<DelayWindow>& windows) {
    if (windows.empty()) return std::nullopt;
    const auto count = static_cast<double>(windows.size());
    double meanX = 0;
    double meanY = 0;
    for (const auto& window : windows) {
        meanX += window.centre;
        meanY += window.milliseconds;
    }
    meanX /= count;
    meanY /= count;
    double sxy = 0;
    double sxx = 0;
    for (const auto& window : windows) {
        sxy += (window.centre - meanX) * (window.milliseconds - meanY);
        sxx += (window.centre - meanX) * (window.centre - meanX);
    }
    if (sxx > 0) return Line{meanY - meanX * (sxy / sxx), sxy / sxx};
    return Line{meanY, 0};
}

// The slope is the median over pairs of windows and the intercept the median of what remains, so a
// few wrong peaks hardly move the line. Delays of 100, 100, 900 and 100 ms at 5, 15, 25 and 35 s
// give slopes of −80, 0, 0, 0, 40 and 80, hence a slope of 0 and an intercept of 100. The
// intercept uses all windows, not just the chosen ones.
std::optional<Line> robustLine(const std::vector<DelayWindow>& windows) {
    if (windows.empty()) return std::nullopt;
    const auto pairs = slopeWindows(windows);
    std::vector<double> slopes;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        for (std::size_t j = i + 1; j < pairs.size(); ++j) {
            if (pairs[j].centre == pairs[i].centre) continue;
            slopes.push_back((pairs[j].milliseconds - pairs[i].milliseconds) / (pairs[j].centre - pairs[i].centre));
        }
    }
    const double slope = slopes.empty() ? 0 : median(std::move(slopes));
    std::vector<double> intercepts;
    intercepts.reserve(windows.size());
    for (const auto& window : windows) intercepts.push_back(window.milliseconds - slope * window.centre);
    return Line{median(std::move(intercepts)), slope};
}

DelayFit fitDelay(const std::vector<DelayWindow>& windows) {
    std::vector<DelayWindow> confident;
    for (const auto& window : windows) {
        if (window.peakRatio > delayConfidentRatio) confident.push_back(window);
    }
    DelayFit fit;
    fit.windows = static_cast<std::int64_t>(windows.size());
    fit.confidentWindows = static_cast<std::int64_t>(confident.size());
    // Returns the counts without a line, which accepts then turns down.
    if (confident.size() < delayLeastConfidentWindows) return fit;

    const auto robust = delayRefined(confident, robustLine(confident).value_or(Line{}));
    std::vector<double> delays;
    for (const auto& window : confident) delays.push_back(window.milliseconds);
    // A second try from a flat line at the median delay, for when scattered peaks have tilted the
    // first. It wins only with more agreeing windows; on a tie the robust line stays.
    const auto flat = delayRefined(confident, Line{median(std::move(delays)), 0});
    const auto& chosen = flat.first > robust.first ? flat : robust;
    fit.agreeingWindows = std::max(robust.first, flat.first);
    fit.startMilliseconds = chosen.second.intercept;
    // From milliseconds per second to milliseconds per hour: a slope of 0.001 is a drift of 3.6.
    fit.driftMillisecondsPerHour = chosen.second.slope * 3600;
    return fit;
}

bool accepts(const DelayFit& fit, double microphoneSeconds) {
    if (!fit.startMilliseconds || !fit.driftMillisecondsPerHour) return false;
    if (fit.agreeingWindows < delayLeastAgreeingWindows) return false;
    // At least 30% of the confident windows must lie on the line: of 20, five are too few.
    if (delayLeastAgreeingShare * static_cast<double>(fit.confidentWindows) > static_cast<double>(fit.agreeingWindows)) {
        return false;
    }
    const double duration = std::max(0.0, microphoneSeconds);
    const double atStart = *fit.startMilliseconds;
    // A straight line has its extremes at its ends, so testing these two covers the recording. A
    // start of 100 ms drifting by −360 ms per hour reaches 0 after 1000 s and is rejected.
    const double atEnd = *fit.startMilliseconds + duration * *fit.driftMillisecondsPerHour / 3600;
    // Written so that a delay that is not a number fails.
    return std::min(atStart, atEnd) >= delayShortestMilliseconds && std::max(atStart, atEnd) <= delayLongestMilliseconds &&
           !std::isnan(atStart) && !std::isnan(atEnd);
}

// Gives the same rounded sample positions that delayWindows looks up in its known windows, so
// results stored under them are found again.
std::vector<std::int64_t> delayWindowStarts(std::int64_t samples) {
    std::vector<std::int64_t> starts;
    for (const double t : delayStartSeconds(samples)) starts.push_back(delayRounded(t * static_cast<double>(sampleRate)));
    return starts;
}

// One window searched alone, with the audibility test and the order of reads of the batch search.
// It uses slot 0 of the correlator, so calls that run at the same time need correlators of their
// own.
SearchedWindow searchWindow(const EchoAudioSource& microphone, const EchoAudioSource& system, std::int64_t start,
                            PhaseCorrelator& correlator) {
    std::vector<float> systemWindow(static_cast<std::size_t>(PhaseCorrelator::length), 0.0f);
    if (!delayReadSystem(system, start, systemWindow)) return SearchedWindow{};
    std::vector<float> microphoneWindow(static_cast<std::size_t>(PhaseCorrelator::length), 0.0f);
    microphone.read(start, PhaseCorrelator::length, microphoneWindow.data());
    const PhaseCorrelator::Peak peak = correlator.peak(0, microphoneWindow, systemWindow);
    return SearchedWindow{true, peak.lag, peak.ratio};
}

DelaySearch delayWindows(const EchoAudioSource& microphone, const EchoAudioSource& system, std::stop_token stop,
                         std::size_t threadCount) {
    return delayWindows(microphone, system, nullptr, std::move(stop), threadCount);
}

DelaySearch delayWindows(const EchoAudioSource& microphone, const EchoAudioSource& system,
                         const KnownDelayWindows* known, std::stop_token stop, std::size_t threadCount) {
    const double rate = static_cast<double>(sampleRate);
    const std::vector<double> starts = delayStartSeconds(microphone.sampleCount());
    DelaySearch search;
    if (starts.empty()) return search;
    if (stop.stop_requested()) throw CancellationError();
    // What each window holds: the known ones now, the others once searched.
    std::vector<std::optional<SearchedWindow>> found(starts.size());
    std::vector<std::size_t> unknown;
    for (std::size_t index = 0; index < starts.size(); ++index) {
        if (known != nullptr) found[index] = known->find(delayRounded(starts[index] * rate));
        if (!found[index]) unknown.push_back(index);
    }
    if (!unknown.empty()) delaySearchUnknown({microphone, system, starts, stop, threadCount}, unknown, found);
    search.total = static_cast<std::int64_t>(starts.size());
    for (std::size_t index = 0; index < starts.size(); ++index) {
        // Holds a value by now: a window was known, found silent while being read, or stored after
        // its correlation. Cancelling leaves by exception before this point.
        const SearchedWindow& window = *found[index];
        if (!window.audible) continue;
        // The delay is assigned to the window's middle, 5 s after its start, and the lag is
        // converted from samples to milliseconds.
        search.windows.push_back(DelayWindow{starts[index] + delayWindowSeconds / 2,
                                             static_cast<double>(window.lag) * 1000 / rate, window.ratio});
    }
    return search;
}

Result analyze(const EchoAudioSource& microphone, const EchoAudioSource* system, const ProgressFunction& progress,
               std::stop_token stop, std::size_t threadCount) {
    if (system == nullptr || system->sampleCount() < 1) return Result{Verdict::noSystemAudio, std::nullopt, std::nullopt};
    const auto search = delayWindows(microphone, *system, stop, threadCount);
    if (progress) progress(0.1);
    // Windows were searched and the call was silent in all of them. A recording too short for any
    // window has a total of 0 and goes on, to end as noEcho for want of confident windows.
    if (search.total >= 1 && search.windows.empty()) return Result{Verdict::noSystemAudio, std::nullopt, std::nullopt};

    const DelayFit fit = fitDelay(search.windows);
    const double seconds = static_cast<double>(microphone.sampleCount()) / static_cast<double>(sampleRate);
    if (!accepts(fit, seconds)) return Result{Verdict::noEcho, fit, std::nullopt};

    // The function refers to fit, which outlives this call. Progress goes from 0.1 to 0.95 in
    // there, between the steps reported here.
    const auto powers = framePowers(
        microphone, *system, [&fit](double t) { return fit.milliseconds(t).value_or(0); }, progress, stop,
        threadCount);
    auto mask = classify(powers);
    if (progress) progress(1.0);
    return Result{Verdict::echo, fit, std::move(mask)};
}

}  // namespace auren::EchoAnalysis
