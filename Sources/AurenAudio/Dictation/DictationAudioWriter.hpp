#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "AurenAudio/Dictation/M4AFileEncoder.hpp"
#include "AurenAudio/Values/StreamingResampler.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Concurrency/SerialQueue.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Session/PCMFrame.hpp"
#include "AurenStorage/UserStores/DictationHistoryService.hpp"
#include "AurenStorage/UserStores/DictationHistoryStore.hpp"

namespace auren {

// Keeps the sound of one dictation for the dictation history: encodes the
// microphone frames, as they arrive, into "<UUID>.partial.m4a" in the
// history's audio folder (AAC, 16 kHz, mono, 32 000 bit/s, mode 0600).
// Frames of any rate and channel count are mixed down to one channel and
// resampled; they are written back to back in the order appended, their start
// times unused. The history service then takes the file with finish(), or the
// dictation is dropped with discard().
//
// Every operation runs on the writer's own serial queue
// ("ca.tavaro.auren.dictation-audio"): append() returns at once, finish() and
// discard() wait for the frames appended before them. None of them throws: a
// failure is logged (category "history") and ends in a missing recording.
// The file is created, flushed and removed through the file layer
// (AtomicFile.hpp) in the environment the writer is made with; the audio
// folder is made by the history store, in its own.
// finish() and discard() must not be called from the writer's queue.
class DictationAudioWriter final : public DictationAudioRecording {
public:
    // The stored format.
    static constexpr int sampleRate = 16000;
    static constexpr int channels = 1;
    static constexpr std::int64_t bitRate = 32000;

    // Touches no file: the first frame with samples creates it.
    DictationAudioWriter(DictationHistoryStore store, const UUID& id, const SystemEnv& env);
    ~DictationAudioWriter() override;
    DictationAudioWriter(const DictationAudioWriter&) = delete;
    DictationAudioWriter& operator=(const DictationAudioWriter&) = delete;

    // The partial file (store.partialAudioURL(id)).
    const std::filesystem::path& url() const noexcept { return url_; }

    // Queues the frame; frames without samples, and every frame after a
    // failure or the end, are ignored.
    void append(const PCMFrame& frame);

    // Ends the recording: the partial file with its length when it holds
    // audio; otherwise nothing, and the file is removed. A second call gives
    // nothing.
    std::optional<DictationHistoryStore::FinishedAudio> finish() override;
    // Ends the recording and removes the file it was writing (not a file
    // already handed over by finish()).
    void discard() override;

private:
    // From the frames' format to the file's: mixed down, then resampled
    // unless already at the file's rate.
    struct Converter {
        double inputRate = 0;
        int inputChannels = 0;
        std::unique_ptr<StreamingResampler> resampler;
    };

    void write(const PCMFrame& frame);
    void openFile();
    void convert(const PCMFrame* frame, bool endOfStream);
    void removeFile() const noexcept;

    const std::filesystem::path url_;
    const DictationHistoryStore store_;
    const SystemEnv& env_;
    // Touched only on the queue.
    std::unique_ptr<M4AFileEncoder> file_;
    std::optional<Converter> converter_;
    std::int64_t framesWritten_ = 0;
    bool failed_ = false;
    bool ended_ = false;
    // Last, so that it finishes its jobs before the state goes away.
    SerialQueue queue_{"ca.tavaro.auren.dictation-audio"};
};

}  // namespace auren
