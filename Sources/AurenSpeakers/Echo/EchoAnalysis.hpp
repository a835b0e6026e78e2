#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

#include "AurenSpeakers/Echo/AcousticEchoMask.hpp"
#include "AurenSpeakers/Echo/EchoAnalysisResult.hpp"
#include "AurenSpeakers/Echo/EchoAudioSource.hpp"
#include "AurenSpeakers/Echo/EchoDelayFit.hpp"

namespace auren {

class EchoFrameTransform;
namespace EchoAnalysis {
class PhaseCorrelator;
}  // namespace EchoAnalysis

// Whether the call's audio comes back in the microphone, at what delay, and
// which microphone frames are that echo. The frame grid is the echo mask's:
// frame f covers microphone samples 256f … 256f + 1023 and is centred at
// 0.032 + 0.016 f s.
namespace EchoAnalysis {

// The version of the analysis, stored with every mask made by it.
inline constexpr std::int64_t version = 2;
inline constexpr std::int64_t sampleRate = 16000;

// Samples per frame, the hop between frames, and the analysed bins of a
// frame's spectrum (156.25 … 4000 Hz).
inline constexpr std::int64_t frameLength = 1024;
inline constexpr std::int64_t frameHop = 256;
inline constexpr std::int64_t firstBin = 10;
inline constexpr std::int64_t binCount = 247;
// Taps of the echo filter of each bin: one frame earlier than the delay to
// six frames later.
inline constexpr std::int64_t taps = 8;

// Four mean powers over the analysed bins per microphone frame.
struct FramePowers {
    std::vector<float> microphonePower;
    // The estimated echo of the call's audio.
    std::vector<float> echoPower;
    // The microphone less the estimated echo.
    std::vector<float> residualPower;
    // The call's audio frame the delay aligns with the microphone frame.
    std::vector<float> systemPower;

    bool operator==(const FramePowers&) const = default;
};

// The output every block writes its own frames of: four columns of
// `frames` floats one after the other (microphone, echo, residual, system).
struct SharedPointers {
    float* base = nullptr;
    std::int64_t frames = 0;
};

// Seconds from the microphone's start → the delay in ms at which the
// microphone hears the call's audio.
using DelayFunction = std::function<double(double)>;
// A fraction from 0 to 1.
using ProgressFunction = std::function<void(double)>;

// The threads the block fits use by default.
std::size_t defaultThreadCount();

// Fits the echo of `system` in `microphone` in blocks of about 5 s, 24
// blocks at a time on `threadCount` threads (the result does not depend on
// it), and measures every frame's powers. Fewer than 1024 microphone
// samples give empty arrays. Throws CancellationError when `stop` is
// requested (checked before every group of blocks) and whatever a read
// throws. `progress` gets 0.1 + 0.85 × (blocks done) / (blocks).
FramePowers framePowers(const EchoAudioSource& microphone, const EchoAudioSource& system,
                        const DelayFunction& delayMilliseconds, const ProgressFunction& progress = {},
                        std::stop_token stop = {}, std::size_t threadCount = defaultThreadCount());

// The first frame of every block (the frames centred in [5i, 5i + 5) s),
// then `frames`.
std::vector<std::int64_t> blockStarts(std::int64_t frames);

// Fits one block of `frames` frames whose first frame is `firstFrame`:
// `microphone` points at its first frame's samples, `system` at the call's
// samples 1536 before the aligned first frame (frames + 7 system frames).
// Writes only the block's frames of `output`.
void fitBlock(const float* microphone, const float* system, std::int64_t frames, const EchoFrameTransform& transform,
              const float* window, SharedPointers output, std::int64_t firstFrame);

// Solves A x = y for a Hermitian positive definite A (row-major, size ×
// size; only the diagonal and above are read) by complex Cholesky. On
// success y becomes x; false, with y unchanged, when A is not positive
// definite or x is not finite.
bool solveHermitian(const double* re, const double* im, double* rightRe, double* rightIm, std::int64_t size);

// The p-th percentile of ascending values by linear interpolation; 0 for none.
double percentile(std::span<const float> sorted, double p);

// Does the call's audio (`system`, absent when the meeting has none) come
// back in the microphone, at what delay, and which frames are that echo.
// `progress` gets 0.1 after the delay search, then the frame powers'
// fractions and 1.0 when a mask was made. Throws CancellationError when
// `stop` is requested and whatever a read throws.
Result analyze(const EchoAudioSource& microphone, const EchoAudioSource* system,
               const ProgressFunction& progress = {}, std::stop_token stop = {},
               std::size_t threadCount = defaultThreadCount());

struct DelaySearch {
    // The windows in which the call was audible.
    std::vector<DelayWindow> windows;
    // Every window examined, audible or not.
    std::int64_t total = 0;
};

// The delay in every 10-second window of the microphone, 10 s apart under
// five minutes and 30 s apart from then on; windows where the call is
// silent (root mean square at most 0.0001) are counted but not searched.
// The windows are read in order, one read at a time, on one thread while
// up to three others correlate the windows read before (at most
// `threadCount` threads in all, the caller's among them; the result does
// not depend on it). Throws CancellationError when `stop` is requested (checked
// before every window is read) and whatever a read throws.
DelaySearch delayWindows(const EchoAudioSource& microphone, const EchoAudioSource& system, std::stop_token stop = {},
                         std::size_t threadCount = defaultThreadCount());

// What the delay search found in one window: whether the call was audible
// in it (root mean square above 0.0001) and, when it was, the correlation's
// peak (lag in samples, ratio).
struct SearchedWindow {
    bool audible = false;
    std::int64_t lag = 0;
    double ratio = 0;

    bool operator==(const SearchedWindow&) const = default;
};

// Windows the delay search need not read: what a search of exactly the same
// samples found before.
class KnownDelayWindows {
public:
    virtual ~KnownDelayWindows() = default;
    // The window of the tracks searched now whose first sample is `start`,
    // or nothing when it is not known.
    virtual std::optional<SearchedWindow> find(std::int64_t start) const = 0;
};

// The first samples of the windows the delay search examines over a
// microphone of `samples` samples, in order. Those under five minutes lie on
// the 10-second grid, of which the 30-second grid of longer ones is part:
// every window a search of a longer microphone may examine that ends by
// `samples` is among them.
std::vector<std::int64_t> delayWindowStarts(std::int64_t samples);

// One window searched as delayWindows searches it, from sample `start`, in
// slot 0 of `correlator`. Whatever a read throws passes through.
SearchedWindow searchWindow(const EchoAudioSource& microphone, const EchoAudioSource& system, std::int64_t start,
                            PhaseCorrelator& correlator);

// delayWindows with the windows `known` holds taken from it (none: every
// window is searched); the result is the same as without.
DelaySearch delayWindows(const EchoAudioSource& microphone, const EchoAudioSource& system,
                         const KnownDelayWindows* known, std::stop_token stop,
                         std::size_t threadCount = defaultThreadCount());

// The delay line through the confident windows: a robust line or a flat one
// at their median delay, whichever more of them agree with once refined.
DelayFit fitDelay(const std::vector<DelayWindow>& windows);

// Whether a fit is a delay line to trust over a microphone of
// `microphoneSeconds`: at least 3 agreeing windows, at least three tenths of
// the confident ones, and 1 … 1500 ms at both ends.
bool accepts(const DelayFit& fit, double microphoneSeconds);

struct Line {
    double intercept = 0;  // ms
    double slope = 0;      // ms per second of centre

    bool operator==(const Line&) const = default;
};

// Theil–Sen over at most 512 of the windows; none for no windows.
std::optional<Line> robustLine(const std::vector<DelayWindow>& windows);
// Least squares; none for no windows.
std::optional<Line> fitLine(const std::vector<DelayWindow>& windows);
// The windows themselves up to 512, else 512 spread evenly, first and last included.
std::vector<DelayWindow> slopeWindows(const std::vector<DelayWindow>& windows);
// The middle value, the mean of the middle two for an even count, 0 for none.
double median(std::vector<double> values);

// The mask of the powers (equal lengths): a frame is silence unless the
// microphone is 10 dB over its noise floor; then local when what the echo
// estimate leaves is 10 dB over that floor and stronger, relative to the
// microphone, than the leftovers of echo measured every 30 s; else echo.
// Levels are the echo's power relative to the microphone in half decibels.
AcousticEchoMask classify(const FramePowers& powers);

// The running minimum over ±468 frames (about 15 s) of the mean over ±15
// frames (always divided by 31), at least 1e-11.
std::vector<double> noiseFloor(std::span<const float> values);

// Entry i is the minimum of entries max(0, i − h) … min(n − 1, i + h).
std::vector<double> runningMinimum(std::span<const double> values, std::int64_t halfWidth);

// Entry i is set when more than half of the flags from i − size/2 to
// i + size/2 are, positions outside the list mirrored back into it.
std::vector<bool> majority(const std::vector<bool>& flags, std::int64_t size);

// The echo level of an echo-to-microphone ratio in dB: twice it, rounded
// half away from zero, within −128 … 127 (+∞ gives 127, −∞ and NaN −128).
std::int8_t echoLevel(double decibels);

}  // namespace EchoAnalysis

}  // namespace auren
