/*
 * Finds speech in blocks of samples with whisper.cpp's Silero detector, for several threads at
 * once. The constructor loads the model once per context and lists every context as free; a call
 * to speech() takes one from that list, waits while none is left, and gives it back when it
 * returns or throws. The mutex guards that list and is not held during detection, so calls with
 * different contexts run side by side.
 */
#include "Support/Voiceprint/WhisperVadSpeechDetector.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenStorage/Models/FileDigest.hpp"

#include <whisper.h>

namespace auren {

namespace {

// The model file's SHA-256, read through a descriptor of our own.
std::string vadDetectorModelDigest(const std::filesystem::path& modelFile) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, so the
    // model has to be named by its real file.
    const int fd = ::open(modelFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) throw AurenError::unavailable("The voice activity model cannot be opened.");
    // A plain descriptor has no owner that closes it, so both ways out of this block do.
    try {
        const FileDigest digest = FileDigest::of(fd, FileDigest::Algorithm::sha256, modelFile.string(), {}, {});
        ::close(fd);
        return digest.hex;
    } catch (...) {
        ::close(fd);
        throw;
    }
}

}  // namespace

namespace {

struct VadDetectorContextFree {
    void operator()(whisper_vad_context* context) const { whisper_vad_free(context); }
};
struct VadDetectorSegmentsFree {
    void operator()(whisper_vad_segments* segments) const { whisper_vad_free_segments(segments); }
};

}  // namespace

struct WhisperVadSpeechDetector::Impl {
    // Owns the contexts; `free` only borrows them, and a context missing from it is in use by a
    // call.
    std::vector<std::unique_ptr<whisper_vad_context, VadDetectorContextFree>> contexts;
    std::vector<whisper_vad_context*> free;  // guarded by the detector's mutex
};

WhisperVadSpeechDetector::WhisperVadSpeechDetector(const std::filesystem::path& modelFile, int threads)
    : impl_(std::make_unique<Impl>()) {
    model_ = ModelDescriptor{"silero-vad", "v5 (whisper.cpp format)", vadDetectorModelDigest(modelFile)};
    whisper_vad_context_params parameters = whisper_vad_default_context_params();
    parameters.n_threads = 1;
    parameters.use_gpu = false;
    // Zero or a negative count still gives one context: with none, speech() would wait forever.
    contexts_ = static_cast<std::size_t>(std::max(1, threads));
    for (std::size_t index = 0; index < contexts_; ++index) {
        impl_->contexts.emplace_back(whisper_vad_init_from_file_with_params(modelFile.c_str(), parameters));
        // A throw here also frees the contexts loaded so far, as impl_ already owns them.
        if (!impl_->contexts.back()) throw AurenError::unavailable("The voice activity model did not load.");
        impl_->free.push_back(impl_->contexts.back().get());
    }
}

std::vector<SpeechSpan> WhisperVadSpeechDetector::speech(std::span<const float> samples, std::stop_token token) {
    if (token.stop_requested()) throw CancellationError();
    if (samples.empty()) return {};
    // whisper.cpp takes the sample count as an int; INT_MAX samples are about 37 hours at 16 kHz.
    if (samples.size() > static_cast<std::size_t>(INT_MAX)) throw AurenError::invalidInput("The audio block is too long for the voice activity detector.");
    whisper_vad_params parameters = whisper_vad_default_params();
    parameters.speech_pad_ms = 0;
    // A free context for this call, given back however the call ends.
    struct Lease {
        WhisperVadSpeechDetector& owner;
        whisper_vad_context* context = nullptr;
        explicit Lease(WhisperVadSpeechDetector& detector) : owner(detector) {
            std::unique_lock lock(owner.mutex_);
            owner.released_.wait(lock, [this] { return !owner.impl_->free.empty(); });
            context = owner.impl_->free.back();
            owner.impl_->free.pop_back();
        }
        ~Lease() {
            {
                const std::lock_guard lock(owner.mutex_);
                owner.impl_->free.push_back(context);
            }
            // One context came back, so one waiter is woken, after the lock is released so that it
            // need not wait for it.
            owner.released_.notify_one();
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
    };
    // Declared before `segments`, so the segments are freed before another call can get the
    // context.
    const Lease lease(*this);
    const std::unique_ptr<whisper_vad_segments, VadDetectorSegmentsFree> segments(whisper_vad_segments_from_samples(
        lease.context, parameters, samples.data(), static_cast<int>(samples.size())));
    if (!segments) throw AurenError::incomplete("The voice activity detector failed.");
    const auto total = static_cast<std::int64_t>(samples.size());
    std::vector<SpeechSpan> spans;
    for (int index = 0; index < whisper_vad_segments_n_segments(segments.get()); ++index) {
        // Times are in hundredths of a second: 160 samples each.
        const auto start = static_cast<std::int64_t>(whisper_vad_segments_get_segment_t0(segments.get(), index) * 160.0F);
        const auto end = static_cast<std::int64_t>(whisper_vad_segments_get_segment_t1(segments.get(), index) * 160.0F);
        // A time past the block is cut to its end: 101 hundredths give 16160, which becomes 16000
        // in a block of 16000 samples. A span left empty by this is dropped.
        const SpeechSpan span{std::clamp<std::int64_t>(start, 0, total), std::clamp<std::int64_t>(end, 0, total)};
        if (span.end > span.start) spans.push_back(span);
    }
    return spans;
}

// Defined here because unique_ptr can only delete Impl where the type is complete.
WhisperVadSpeechDetector::~WhisperVadSpeechDetector() = default;

}  // namespace auren
