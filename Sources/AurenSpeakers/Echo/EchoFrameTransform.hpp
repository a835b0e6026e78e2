#pragma once

#include <cstddef>
#include <cstdint>

namespace auren {

// The forward real DFT of one 1024-sample frame in single precision,
// unnormalised: X[k] = Σ x[n] e^{−2πikn/1024}, k = 0 … 512. The plan is made
// once, with the object; `transform` may then run on any number of threads
// at once, each with buffers of its own from `allocate`.
class EchoFrameTransform {
public:
    static constexpr std::int64_t size = 1024;
    static constexpr std::int64_t bins = size / 2 + 1;

    EchoFrameTransform();
    ~EchoFrameTransform();

    EchoFrameTransform(const EchoFrameTransform&) = delete;
    EchoFrameTransform& operator=(const EchoFrameTransform&) = delete;

    // `input`: `size` floats; `output`: `bins` complex values as
    // interleaved real and imaginary floats. Both from `allocate`.
    void transform(float* input, float* output) const;

    // Zeroed, suitably aligned memory for `transform`; release with `release`.
    static float* allocate(std::size_t floats);
    static void release(float* memory);

private:
    void* plan_ = nullptr;
};

}  // namespace auren
