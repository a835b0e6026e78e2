/*
 * Owns the buffers of one block fit and estimates, bin by bin, how much of the microphone spectrum
 * eight delayed copies of the system spectrum explain. The caller fills the spectra and weights,
 * then calls fitBin for each bin, which adds to the caller's per-frame sums. Scratch buffers are
 * reused between bins, so one workspace serves one thread at a time.
 */
#include "AurenSpeakers/Echo/EchoBlockWorkspace.hpp"

#include "AurenSpeakers/Echo/EchoFrameTransform.hpp"

namespace auren::EchoAnalysis {

BlockWorkspace::BlockWorkspace(std::int64_t frames)
    : frames(frames),
      systemFrames(frames + taps - 1),
      micRe(take(binCount * frames)),
      micIm(take(binCount * frames)),
      sysRe(take(binCount * systemFrames)),
      sysIm(take(binCount * systemFrames)),
      weights(take(frames)),
      frame(take(EchoFrameTransform::size)),
      spectrum(take(2 * EchoFrameTransform::bins)),
      weightedMicRe(take(frames)),
      weightedMicIm(take(frames)),
      weightedSysRe(take(taps * frames)),
      weightedSysIm(take(taps * frames)) {}

void BlockWorkspace::Release::operator()(float* memory) const { EchoFrameTransform::release(memory); }

float* BlockWorkspace::take(std::int64_t floats) {
    // Room for the constructor's eleven buffers, so adding one never regrows the vector while a
    // new pointer has no owner yet.
    allocations_.reserve(16);
    // At least one float, so a block of zero frames still asks for a real buffer.
    allocations_.emplace_back(EchoFrameTransform::allocate(static_cast<std::size_t>(floats > 0 ? floats : 1)));
    return allocations_.back().get();
}

void BlockWorkspace::fitBin(std::int64_t bin, float* residual, float* echo) {
    const std::int64_t n = frames;
    const float* mRe = micRe + bin * n;
    const float* mIm = micIm + bin * n;
    // Tap t reads system frame f + 7 − t for microphone frame f.
    const auto tapRe = [&](std::int64_t t) { return sysRe + bin * systemFrames + (taps - 1 - t); };
    // With eight taps, frame 0 reads system frame 7 through tap 0 and frame 0 through tap 7; hence
    // the seven extra system frames.
    const auto tapIm = [&](std::int64_t t) { return sysIm + bin * systemFrames + (taps - 1 - t); };

    for (std::int64_t f = 0; f < n; ++f) {
        weightedMicRe[f] = mRe[f] * weights[f];
        weightedMicIm[f] = mIm[f] * weights[f];
    }
    // Weights go on one factor of each product only; on both they would count squared.
    for (std::int64_t t = 0; t < taps; ++t) {
        const float* xRe = tapRe(t);
        const float* xIm = tapIm(t);
        for (std::int64_t f = 0; f < n; ++f) {
            weightedSysRe[t * n + f] = xRe[f] * weights[f];
            weightedSysIm[t * n + f] = xIm[f] * weights[f];
        }
    }
    // Σ conj(a) × b in single precision, kept in double.
    const auto conjugateDot = [n](const float* aRe, const float* aIm, const float* bRe, const float* bIm, double& re,
                                  double& im) {
        float sumRe = 0;
        float sumIm = 0;
        for (std::int64_t f = 0; f < n; ++f) {
            sumRe += aRe[f] * bRe[f] + aIm[f] * bIm[f];
            sumIm += aRe[f] * bIm[f] - aIm[f] * bRe[f];
        }
        re = sumRe;
        im = sumIm;
    };
    double trace = 0;
    for (std::int64_t j = 0; j < taps; ++j) {
        // The matrix is Hermitian, so only the diagonal and the half above it are computed.
        for (std::int64_t k = j; k < taps; ++k) {
            conjugateDot(tapRe(j), tapIm(j), weightedSysRe + k * n, weightedSysIm + k * n, gramRe[j * taps + k],
                         gramIm[j * taps + k]);
        }
        conjugateDot(tapRe(j), tapIm(j), weightedMicRe, weightedMicIm, targetRe[j], targetIm[j]);
        trace += gramRe[j * taps + j];
    }
    // A thousandth of the mean diagonal, so it scales with the signal: a trace of 8 over eight
    // taps adds 0.001. The tiny constant keeps the diagonal positive when the system is silent.
    const double lambda = 0.001 * trace / taps + 1e-12;
    for (std::int64_t j = 0; j < taps; ++j) gramRe[j * taps + j] += lambda;

    std::array<float, taps> hRe{};
    std::array<float, taps> hIm{};
    // The solution replaces the target. On failure the taps stay zero, so the whole microphone
    // power counts as residual.
    if (solveHermitian(gramRe.data(), gramIm.data(), targetRe.data(), targetIm.data(), taps)) {
        for (std::int64_t t = 0; t < taps; ++t) {
            hRe[t] = static_cast<float>(targetRe[t]);
            hIm[t] = static_cast<float>(targetIm[t]);
        }
    }
    for (std::int64_t f = 0; f < n; ++f) {
        float eRe = 0;
        float eIm = 0;
        for (std::int64_t t = 0; t < taps; ++t) {
            const float xRe = tapRe(t)[f];
            const float xIm = tapIm(t)[f];
            eRe += hRe[t] * xRe - hIm[t] * xIm;
            eIm += hRe[t] * xIm + hIm[t] * xRe;
        }
        const float dRe = mRe[f] - eRe;
        const float dIm = mIm[f] - eIm;
        // Unweighted power, added to earlier bins: microphone 3 + 4i with echo 3 adds 16 here and
        // 9 to the echo.
        residual[f] += dRe * dRe + dIm * dIm;
        echo[f] += eRe * eRe + eIm * eIm;
    }
}

}  // namespace auren::EchoAnalysis
