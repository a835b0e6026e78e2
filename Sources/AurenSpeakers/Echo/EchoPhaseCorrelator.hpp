#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace auren::EchoAnalysis {

// The delay of the call's audio in the microphone over one 10-second window,
// by cross-correlation with the phase transform: both windows zero-padded to
// 2^19 samples, their cross spectrum reduced to its phase, and the largest
// absolute correlation searched from −300 ms to +1500 ms. The transforms are
// planned once, with the object, and serve every slot: each slot has buffers
// of its own (12 MB), so searches in different slots may run at once, one a
// slot at a time.
class PhaseCorrelator {
public:
    static constexpr std::int64_t length = 160'000;
    static constexpr std::int64_t size = 524'288;
    static constexpr std::int64_t earliestLag = -4'800;
    static constexpr std::int64_t latestLag = 24'000;

    struct Peak {
        // Samples; positive when the microphone hears the call later.
        std::int64_t lag = 0;
        // The peak over the median of every searched lag.
        double ratio = 0;

        bool operator==(const Peak&) const = default;
    };

    // At least one slot.
    explicit PhaseCorrelator(std::size_t slots = 1);
    ~PhaseCorrelator();

    PhaseCorrelator(const PhaseCorrelator&) = delete;
    PhaseCorrelator& operator=(const PhaseCorrelator&) = delete;

    std::size_t slotCount() const { return slots_.size(); }

    // Two windows of `length` samples (a shorter one is padded with zeros),
    // searched in slot 0 or `slot`. The most negative lag wins a tie.
    Peak peak(std::span<const float> microphone, std::span<const float> system) { return peak(0, microphone, system); }
    Peak peak(std::size_t slot, std::span<const float> microphone, std::span<const float> system);

private:
    struct FreeBuffer {
        void operator()(double* buffer) const noexcept;
    };
    using Buffer = std::unique_ptr<double[], FreeBuffer>;
    struct Slot {
        Buffer padded;
        Buffer micSpectrum;
        Buffer sysSpectrum;
        std::vector<double> lags;
        std::vector<double> sorted;
    };

    // Zero-pads `window` into the slot's padded buffer and transforms it
    // into `spectrum`.
    void transform(Slot& slot, std::span<const float> window, double* spectrum) const;
    void release() noexcept;

    void* forward_ = nullptr;
    void* inverse_ = nullptr;
    std::vector<Slot> slots_;
};

}  // namespace auren::EchoAnalysis
