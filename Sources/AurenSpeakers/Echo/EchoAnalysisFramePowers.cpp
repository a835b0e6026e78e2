// The echo estimate and the four powers of every microphone frame.
#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/SideBySide.hpp"
#include "AurenSpeakers/Echo/EchoAnalysis.hpp"
#include "AurenSpeakers/Echo/EchoBlockPool.hpp"
#include "AurenSpeakers/Echo/EchoBlockWorkspace.hpp"
#include "AurenSpeakers/Echo/EchoFrameTransform.hpp"

namespace auren::EchoAnalysis {

namespace {

// Blocks fitted together (one read of each track).
constexpr std::int64_t powersBlocksPerGroup = 24;
// Samples of a block: 5 s.
constexpr std::int64_t powersBlockSamples = 5 * sampleRate;
// System samples read before a block's aligned first frame: six frames of
// later taps and the frame of the earlier one.
constexpr std::int64_t powersSystemLead = 6 * frameHop;
// Frames that must carry the call's audio for a block to be fitted, and for
// the echo-only frames to stand alone as the weights.
constexpr std::int64_t powersLeastActiveFrames = 51;
constexpr std::int64_t powersLeastEchoFrames = 50;
// The weights change between passes, so three passes mean one fit on the active frames and two on
// refined weights.
constexpr int powersPasses = 3;

// Divides by frameLength, not by one less, so the window is 0 at its first sample, 1 at sample 512
// and has no second zero at its end.
std::vector<float> powersHannWindow() {
    std::vector<float> window(static_cast<std::size_t>(frameLength));
    for (std::int64_t n = 0; n < frameLength; ++n) {
        window[static_cast<std::size_t>(n)] = static_cast<float>(
            0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(n) / static_cast<double>(frameLength)));
    }
    return window;
}

// Windows and transforms `count` frames 256 samples apart from `samples`
// and keeps their analysed bins with a stride of `count`.
void powersSpectra(const float* samples, std::int64_t count, const EchoFrameTransform& transform, const float* window,
                   BlockWorkspace& workspace, float* re, float* im) {
    for (std::int64_t f = 0; f < count; ++f) {
        // `samples` must reach frameLength samples past the start of the last frame. The frame and
        // spectrum buffers of the workspace are scratch, overwritten for each frame.
        const float* frame = samples + f * frameHop;
        for (std::int64_t n = 0; n < frameLength; ++n) workspace.frame[n] = frame[n] * window[n];
        transform.transform(workspace.frame, workspace.spectrum);
        for (std::int64_t b = 0; b < binCount; ++b) {
            // The spectrum holds real and imaginary parts in turn. Storing by bin puts the frames
            // of one bin side by side.
            re[b * count + f] = workspace.spectrum[2 * (b + firstBin)];
            im[b * count + f] = workspace.spectrum[2 * (b + firstBin) + 1];
        }
    }
}

// Mean power over the analysed bins of frame `f` of bin-major spectra.
float powersMean(const float* re, const float* im, std::int64_t stride, std::int64_t f) {
    float sum = 0;
    for (std::int64_t b = 0; b < binCount; ++b) {
        const float r = re[b * stride + f];
        const float i = im[b * stride + f];
        sum += r * r + i * i;
    }
    return sum * (1.0f / static_cast<float>(binCount));
}

std::int64_t powersDelaySamples(double milliseconds) {
    // Rounded half away from zero. A delay that is not a number counts as
    // none, and one beyond an hour is held there: either would otherwise
    // make an unbounded read.
    const double samples = std::round(milliseconds / 1000 * static_cast<double>(sampleRate));
    if (std::isnan(samples)) return 0;
    constexpr double hour = 3600.0 * sampleRate;
    return static_cast<std::int64_t>(std::clamp(samples, -hour, hour));
}

}  // namespace

std::size_t defaultThreadCount() {
    return std::clamp<std::size_t>(usableCores(), 1, 8);
}

// The first frame of each block and, last, the frame count, so entries i and i + 1 bound block i
// and there is one block fewer than entries. 700 frames give 0, 311, 623 and 700. Without frames
// the result is 0, 0: one empty block, which fitBlock passes over.
std::vector<std::int64_t> blockStarts(std::int64_t frames) {
    std::vector<std::int64_t> starts{0};
    for (std::int64_t k = 1;; ++k) {
        // The first frame whose centre sample 256f + 512 is at or after k × 5 s.
        const std::int64_t first = (powersBlockSamples * k - frameLength / 2 + frameHop - 1) / frameHop;
        if (first >= frames) break;
        starts.push_back(first);
    }
    starts.push_back(std::max<std::int64_t>(frames, 0));
    return starts;
}

// Needs ascending values and p from 0 to 100, and interpolates between neighbours: p = 20 over 311
// values gives x = 62, so sorted[62] itself.
double percentile(std::span<const float> sorted, double p) {
    if (sorted.empty()) return 0;
    const auto count = sorted.size();
    const double x = p * static_cast<double>(count - 1) / 100;
    const auto i = static_cast<std::size_t>(std::floor(x));
    const double low = sorted[i];
    const double high = sorted[std::min(i + 1, count - 1)];
    return low + (x - static_cast<double>(i)) * (high - low);
}

// Solves the system by Cholesky factorisation, a lower triangle times its conjugate transpose, and
// puts the solution in place of the right side. Only the upper triangle and the real diagonal of
// the row-major matrix are read. On false the right side is unchanged, so a caller can still use
// it.
bool solveHermitian(const double* re, const double* im, double* rightRe, double* rightIm, std::int64_t size) {
    using Complex = std::complex<double>;
    const auto m = static_cast<std::size_t>(size);
    std::vector<Complex> lower(m * m);
    const auto L = [&](std::size_t row, std::size_t column) -> Complex& { return lower[row * m + column]; };
    for (std::size_t i = 0; i < m; ++i) {
        double p = re[i * m + i];
        for (std::size_t k = 0; k < i; ++k) p -= std::norm(L(i, k));
        // A matrix that isn't positive definite shows up here as a pivot of zero or less. Written
        // as a negation so that NaN fails too.
        if (!(p > 0) || !std::isfinite(p)) return false;
        L(i, i) = std::sqrt(p);
        for (std::size_t j = i + 1; j < m; ++j) {
            // The entry below the diagonal is the conjugate of the stored one above it.
            Complex sum = std::conj(Complex(re[i * m + j], im[i * m + j]));
            for (std::size_t k = 0; k < i; ++k) sum -= L(j, k) * std::conj(L(i, k));
            L(j, i) = sum / L(i, i);
        }
    }
    std::vector<Complex> z(m);
    // Forward substitution with the lower triangle, then backward with its conjugate transpose
    // below; the second needs the whole of z.
    for (std::size_t j = 0; j < m; ++j) {
        Complex sum(rightRe[j], rightIm[j]);
        for (std::size_t k = 0; k < j; ++k) sum -= L(j, k) * z[k];
        z[j] = sum / L(j, j);
    }
    std::vector<Complex> x(m);
    for (std::size_t g = m; g-- > 0;) {
        Complex sum = z[g];
        for (std::size_t i = g + 1; i < m; ++i) sum -= std::conj(L(i, g)) * x[i];
        x[g] = sum / L(g, g);
    }
    // Checked in full before anything is written, so a solution that overflowed leaves the right
    // side as it was.
    for (const auto& value : x) {
        if (!std::isfinite(value.real()) || !std::isfinite(value.imag())) return false;
    }
    for (std::size_t j = 0; j < m; ++j) {
        rightRe[j] = x[j].real();
        rightIm[j] = x[j].imag();
    }
    return true;
}

// Fills one block's stretch of the four output columns. Blocks cover separate frames, so several
// threads can write to the shared output without a lock. `system` must start six frames before the
// sample that the delay aligns with the block's first frame.
void fitBlock(const float* microphone, const float* system, std::int64_t frames, const EchoFrameTransform& transform,
              const float* window, SharedPointers output, std::int64_t firstFrame) {
    if (frames < 1) return;
    const std::int64_t n = frames;
    const std::int64_t total = output.frames;
    // The output is four columns of `total` floats one after another: microphone, echo, residual,
    // system. framePowers cuts them apart in the same order.
    float* micPower = output.base + firstFrame;
    float* echoPower = output.base + total + firstFrame;
    float* residualPower = output.base + 2 * total + firstFrame;
    float* systemPower = output.base + 3 * total + firstFrame;

    BlockWorkspace workspace(n);
    // The two calls share the scratch buffers of the workspace and so have to run one after the
    // other.
    powersSpectra(microphone, n, transform, window, workspace, workspace.micRe, workspace.micIm);
    powersSpectra(system, workspace.systemFrames, transform, window, workspace, workspace.sysRe, workspace.sysIm);
    for (std::int64_t f = 0; f < n; ++f) {
        micPower[f] = powersMean(workspace.micRe, workspace.micIm, n, f);
        // System frame f + 6 is the one the delay aligns with microphone frame f.
        systemPower[f] = powersMean(workspace.sysRe, workspace.sysIm, workspace.systemFrames, f + taps - 2);
    }

    // Frames that carry the call's audio: clearly above the block's quieter frames.
    std::vector<float> sorted(systemPower, systemPower + n);
    std::sort(sorted.begin(), sorted.end());
    // Three times the 20th percentile: quiet frames around 1e-6 put it at 3e-6. The lower limit
    // keeps near-silent frames from counting as active when the percentile is close to zero.
    const float threshold = std::max(static_cast<float>(3 * percentile(sorted, 20)), 1e-10f);
    std::vector<bool> active(static_cast<std::size_t>(n));
    std::int64_t activeCount = 0;
    for (std::int64_t f = 0; f < n; ++f) {
        active[static_cast<std::size_t>(f)] = systemPower[f] > threshold;
        activeCount += active[static_cast<std::size_t>(f)] ? 1 : 0;
    }
    // Too little of the call to fit an echo. The residual becomes the microphone itself, so
    // classify sees 0 dB between them, which is above its highest threshold, and active frames can
    // count as local sound.
    if (activeCount < powersLeastActiveFrames) {
        std::fill(echoPower, echoPower + n, 0.0f);
        std::copy(micPower, micPower + n, residualPower);
        return;
    }

    for (std::int64_t f = 0; f < n; ++f) workspace.weights[f] = active[static_cast<std::size_t>(f)] ? 1.0f : 0.0f;
    for (int pass = 0; pass < powersPasses; ++pass) {
        // Both arrays still hold the means of the pass before, so they are cleared before the bins
        // are gone through again.
        std::fill(echoPower, echoPower + n, 0.0f);
        std::fill(residualPower, residualPower + n, 0.0f);
        for (std::int64_t b = 0; b < binCount; ++b) workspace.fitBin(b, residualPower, echoPower);
        const float scale = 1.0f / static_cast<float>(binCount);
        for (std::int64_t f = 0; f < n; ++f) {
            echoPower[f] *= scale;
            residualPower[f] *= scale;
        }
        // The powers are final after the last pass, and new weights would serve no further fit.
        if (pass == powersPasses - 1) break;
        // Fit again on the frames the echo explains (more than three quarters
        // of the microphone removed); too few of them, and every active frame.
        std::int64_t echoOnly = 0;
        for (std::int64_t f = 0; f < n; ++f) {
            // Frames with local speech keep much of their power after the echo is removed. Giving
            // them weight 0 stops that speech from pulling the next fit: a residual of 0.3 against
            // a microphone of 1 is left out, one of 0.2 is kept.
            const bool keep = active[static_cast<std::size_t>(f)] && residualPower[f] < 0.25f * micPower[f];
            workspace.weights[f] = keep ? 1.0f : 0.0f;
            echoOnly += keep ? 1 : 0;
        }
        // With 49 echo-only frames among 200 active ones, for example, the next pass goes back to
        // all 200.
        if (echoOnly < powersLeastEchoFrames) {
            for (std::int64_t f = 0; f < n; ++f) {
                workspace.weights[f] = active[static_cast<std::size_t>(f)] ? 1.0f : 0.0f;
            }
        }
    }
}

// Reads the tracks on the calling thread, group by group, and lets the pool fit the blocks of a
// group side by side. Memory for samples is thus bound to a group and the spread of its delays,
// not to the length of the recording. The four columns have one entry for each whole frame; a
// microphone shorter than one frame gives empty columns.
FramePowers framePowers(const EchoAudioSource& microphone, const EchoAudioSource& system,
                        const DelayFunction& delayMilliseconds, const ProgressFunction& progress, std::stop_token stop,
                        std::size_t threadCount) {
    const std::int64_t samples = microphone.sampleCount();
    if (samples < frameLength) return {};
    // Counts whole frames only: 1024 to 1279 samples make one frame, and 1280 make two.
    const std::int64_t frameCount = (samples - frameLength) / frameHop + 1;
    const double duration = static_cast<double>(samples) / static_cast<double>(sampleRate);
    std::vector<float> output(static_cast<std::size_t>(4 * frameCount), 0.0f);
    // Points into `output`, which must not be resized while blocks are being fitted.
    const SharedPointers shared{output.data(), frameCount};
    const std::vector<std::int64_t> starts = blockStarts(frameCount);
    const auto blockCount = static_cast<std::int64_t>(starts.size()) - 1;
    const EchoFrameTransform transform;
    const std::vector<float> window = powersHannWindow();
    EchoBlockPool pool(threadCount);

    std::vector<float> micSamples;
    std::vector<float> systemSamples;
    for (std::int64_t g = 0; g < blockCount;) {
        // Tested once per group, so a stop takes effect after the group at work is done.
        if (stop.stop_requested()) throw CancellationError();
        const std::int64_t e = std::min(g + powersBlocksPerGroup, blockCount);
        std::vector<std::int64_t> delays;
        for (std::int64_t i = g; i < e; ++i) {
            // One delay serves a whole block, taken at its middle in seconds. The last block may
            // end early: block 3 of an 18 s recording has its middle at (15 + 18) / 2 = 16.5 s,
            // not 17.5 s.
            const double middle =
                (5.0 * static_cast<double>(i) + std::min(duration, 5.0 * static_cast<double>(i) + 5)) / 2;
            delays.push_back(powersDelaySamples(delayMilliseconds(middle)));
        }
        const std::int64_t first = starts[static_cast<std::size_t>(g)];
        const std::int64_t end = starts[static_cast<std::size_t>(e)];
        // From the first sample of the group's first frame to the last sample of its last one,
        // including the part of a frame that reaches past the next hop.
        micSamples.assign(static_cast<std::size_t>((end - first - 1) * frameHop + frameLength), 0.0f);
        microphone.read(first * frameHop, static_cast<std::int64_t>(micSamples.size()), micSamples.data());
        const auto [smallest, largest] = std::minmax_element(delays.begin(), delays.end());
        const std::int64_t delayMax = *largest;
        const std::int64_t delayMin = *smallest;
        // The block with the largest delay reaches furthest back, so the read starts early enough
        // for that one. The position is negative when the delay and the lead reach back before the
        // start of the recording.
        const std::int64_t systemFrom = first * frameHop - delayMax - powersSystemLead;
        // The group's hops, the spread between its delays, the lead of earlier frames and one
        // frame length, so that the block with the smallest delay still finds its last frame
        // inside the buffer.
        systemSamples.assign(
            static_cast<std::size_t>((end - first) * frameHop + (delayMax - delayMin) + powersSystemLead + frameLength),
            0.0f);
        system.read(systemFrom, static_cast<std::int64_t>(systemSamples.size()), systemSamples.data());

        pool.forEach(static_cast<std::size_t>(e - g), [&](std::size_t index) {
            const auto i = g + static_cast<std::int64_t>(index);
            const std::int64_t blockFirst = starts[static_cast<std::size_t>(i)];
            const std::int64_t frames = starts[static_cast<std::size_t>(i) + 1] - blockFirst;
            const std::int64_t offset = (blockFirst - first) * frameHop;
            // Moves each block to its own delay within the shared read: with delays of 1600 and
            // 1616 samples, the block with 1600 starts 16 samples later than the other's alignment
            // would.
            fitBlock(micSamples.data() + offset, systemSamples.data() + offset + (delayMax - delays[index]), frames,
                     transform, window.data(), shared, blockFirst);
        });
        // Takes the share from 0.1 to 0.95 and leaves the rest to the classification that follows.
        if (progress) progress(0.1 + 0.85 * static_cast<double>(e) / static_cast<double>(blockCount));
        g = e;
    }

    FramePowers powers;
    const auto column = [&](std::int64_t c) {
        return std::vector<float>(output.begin() + c * frameCount, output.begin() + (c + 1) * frameCount);
    };
    powers.microphonePower = column(0);
    powers.echoPower = column(1);
    powers.residualPower = column(2);
    powers.systemPower = column(3);
    return powers;
}

}  // namespace auren::EchoAnalysis
