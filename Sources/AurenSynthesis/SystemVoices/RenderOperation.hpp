#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/ClosableQueue.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Files/SoundFileOpening.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"
#include "AurenSynthesis/Publishing/ExclusivePublisher.hpp"
#include "AurenSynthesis/Speech/RenderedAudio.hpp"

namespace auren {

// Samples an engine handed over, copied off its worker.
struct RenderChunk {
    std::vector<std::int16_t> samples;
    int sampleRate = 0;
    int channels = 1;
};

// One render of the system-voice renderer in progress, shared by the
// caller's thread and the engine's worker. The worker only offers chunks and
// reads `cancelRequested`; the 16-bit PCM temporary (WAV, or CAF for WAV and
// m4a outputs), the AAC encoding and the publication are the caller's.
// Completion runs once: afterwards neither temporary remains.
class RenderOperation {
public:
    struct Files {
        // The hidden PCM temporary beside the output (".auren-<UUID>.caf").
        std::filesystem::path temporary;
        // The output asked for.
        std::filesystem::path output;
        // "wav", "caf" or "m4a".
        std::string fileExtension;
    };

    RenderOperation(Files files, ExclusivePublisher::ExclusiveRename exclusiveRename, const SystemEnv& env);
    ~RenderOperation();
    RenderOperation(const RenderOperation&) = delete;
    RenderOperation& operator=(const RenderOperation&) = delete;

    // Set by a stop request or a failure; the engine's sink answers stop
    // from it, and the encoding and the publication give up on it.
    std::atomic<bool> cancelRequested{false};
    // The engine's chunks in order, closed when the engine is done (with
    // its error when it failed).
    ClosableQueue<RenderChunk> chunks;

    // Writes one chunk to the temporary, opening it on the first. Throws
    // AurenError::io for a chunk of no valid format or of another format
    // than the first, and for a failed write.
    void accept(const RenderChunk& chunk);
    // Finishes the render: with an error it only cleans up and rethrows it;
    // else it closes the temporary, encodes it for m4a, publishes the file
    // without replacing anything and returns what was written. Throws
    // AurenError::incomplete when no frames came, CancellationError once
    // cancelled, and the publisher's errors.
    RenderedAudio complete(std::exception_ptr error);

    // The m4a temporary beside the PCM one (".auren-<UUID>.m4a").
    std::filesystem::path encodedPath() const;
    // Removes the temporaries of renders killed midway from `folder`: each
    // ".auren-<UUID>.<wav|caf|m4a>" regular file of this user whose PCM
    // temporary no render holds (a render holds its PCM temporary's lock
    // until it is over). Failures are left for a later render.
    static void removeKilledRenders(const std::filesystem::path& folder, const SystemEnv& env) noexcept;

    // AAC, mono, 64 kbit/s, from the PCM file at `source` through the
    // dictation audio's encoder, in reads of at most 8192 frames.
    void encodeM4A(const std::filesystem::path& source, const std::filesystem::path& destination,
                   double sampleRate) const;

private:
    void closeWriter() noexcept;
    void removeTemporaries() const noexcept;

    const Files files_;
    const ExclusivePublisher::ExclusiveRename exclusiveRename_;
    const SystemEnv& env_;
    SNDFILE* writer_ = nullptr;
    // The PCM temporary's lock, held until the render is over.
    UniqueFD claim_;
    int sampleRate_ = 0;
    int channels_ = 0;
    std::int64_t frameCount_ = 0;
    bool completed_ = false;
};

}  // namespace auren
