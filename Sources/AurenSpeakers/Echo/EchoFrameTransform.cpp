/*
 * Plans one single-precision real-to-complex FFT on throwaway buffers, then runs it on whatever
 * buffers a caller passes. Making and destroying the plan take the planner lock; running it takes
 * none.
 */
#include "AurenSpeakers/Echo/EchoFrameTransform.hpp"

#include <fftw3.h>

#include <algorithm>
#include <new>

#include "AurenSpeakers/Echo/EchoFFTPlanner.hpp"

namespace auren {

EchoFrameTransform::EchoFrameTransform() {
    float* input = allocate(size);
    float* output = allocate(2 * bins);
    {
        // FFTW's planner is not thread-safe, unlike executing a finished plan.
        const auto planning = EchoFFTPlanner::lock();
        plan_ = fftwf_plan_dft_r2c_1d(static_cast<int>(size), input, reinterpret_cast<fftwf_complex*>(output),
                                      FFTW_ESTIMATE);
    }
    release(input);
    release(output);
    // Thrown once both scratch buffers are released, because the destructor does not run for a
    // half-built object.
    if (plan_ == nullptr) throw std::bad_alloc();
}

EchoFrameTransform::~EchoFrameTransform() {
    const auto planning = EchoFFTPlanner::lock();
    fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
}

void EchoFrameTransform::transform(float* input, float* output) const {
    fftwf_execute_dft_r2c(static_cast<fftwf_plan>(plan_), input, reinterpret_cast<fftwf_complex*>(output));
}

float* EchoFrameTransform::allocate(std::size_t floats) {
    // A request for zero floats still gets one, so null means that memory ran out.
    auto* memory = static_cast<float*>(fftwf_malloc(std::max<std::size_t>(floats, 1) * sizeof(float)));
    if (memory == nullptr) throw std::bad_alloc();
    std::fill(memory, memory + std::max<std::size_t>(floats, 1), 0.0f);
    return memory;
}

void EchoFrameTransform::release(float* memory) { fftwf_free(memory); }

}  // namespace auren
