#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "AurenSpeakers/Echo/EchoAnalysis.hpp"

namespace auren::EchoAnalysis {

// The buffers of one block fit, zeroed when made and freed with it. Spectra
// are stored bin after bin: bin b of microphone frame f at b × n + f, of
// system frame j at b × (n + 7) + j.
class BlockWorkspace {
    struct Release {
        void operator()(float* memory) const;
    };
    // Every buffer below, made first and freed last, also when a later one
    // cannot be made.
    std::vector<std::unique_ptr<float, Release>> allocations_;

public:
    explicit BlockWorkspace(std::int64_t frames);
    ~BlockWorkspace() = default;

    BlockWorkspace(const BlockWorkspace&) = delete;
    BlockWorkspace& operator=(const BlockWorkspace&) = delete;

    // Fits bin `bin` (0 … 246) with the current weights: eight complex taps
    // over system frames f + 7 − t by weighted least squares, then adds each
    // frame's residual and echo power of this bin to `residual` and `echo`
    // (the block's first frame of each column). A bin whose equations
    // cannot be solved gets no echo.
    void fitBin(std::int64_t bin, float* residual, float* echo);

    const std::int64_t frames;
    const std::int64_t systemFrames;
    float* micRe;
    float* micIm;
    float* sysRe;
    float* sysIm;
    float* weights;
    // One windowed frame and its spectrum (interleaved complex).
    float* frame;
    float* spectrum;

private:
    float* take(std::int64_t floats);

    float* weightedMicRe;
    float* weightedMicIm;
    float* weightedSysRe;
    float* weightedSysIm;
    std::array<double, taps * taps> gramRe{};
    std::array<double, taps * taps> gramIm{};
    std::array<double, taps> targetRe{};
    std::array<double, taps> targetIm{};
};

}  // namespace auren::EchoAnalysis
