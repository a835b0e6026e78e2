/*
 * Moves each appended frame onto a serial queue, where it is mixed down, resampled if needed and
 * passed to the encoder. The first usable frame opens the file, and a change of input format
 * replaces the converter while the same file goes on. Ending the recording drains the resampler,
 * closes the file and then either hands it over or removes it. The state needs no lock because the
 * queue's jobs alone touch it.
 */
#include "AurenAudio/Dictation/DictationAudioWriter.hpp"

#include <limits>
#include <string>
#include <vector>

#include "AurenAudio/Recording/RecordingFormatConverter.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren {

namespace {

const Log& log() {
    static const Log instance("history");
    return instance;
}

}  // namespace

// Members are initialized in the order of their declaration, url_ first, so the path is read from
// the store before the store is moved.
DictationAudioWriter::DictationAudioWriter(DictationHistoryStore store, const UUID& id, const SystemEnv& env)
    : url_(store.partialAudioURL(id)),
      store_(std::move(store)),
      env_(env) {}

DictationAudioWriter::~DictationAudioWriter() = default;

void DictationAudioWriter::append(const PCMFrame& frame) {
    // The frame is captured by value, as the caller's reference may be gone when the job runs.
    queue_.async([this, frame] {
        if (ended_ || failed_ || frame.frameCount() < 1) return;
        try {
            write(frame);
        } catch (const std::exception& error) {
            log().error("Dictation audio could not be written: %{public}s", {error.what()});
            // One failure ends the recording for good: later frames are dropped, and finish()
            // removes the file instead of handing over audio with a gap.
            failed_ = true;
        }
    });
}

void DictationAudioWriter::write(const PCMFrame& frame) {
    if (frame.frameCount() > std::numeric_limits<std::uint32_t>::max()) {
        throw AurenError::invalidInput("Unsupported audio frame.");
    }
    if (!file_) openFile();
    if (converter_ && (converter_->inputRate != frame.sampleRate() || converter_->inputChannels != frame.channels())) {
        // What the old converter still holds belongs before this frame.
        convert(nullptr, true);
        // Left empty, it is built anew below for the new format, for example when the input goes
        // from 48 000 to 44 100 Hz.
        converter_.reset();
    }
    if (!converter_) {
        // Built aside and stored only when complete, so a throw leaves no converter without the
        // resampler it needs.
        Converter converter{frame.sampleRate(), frame.channels(), nullptr};
        if (frame.sampleRate() != sampleRate) {
            converter.resampler = StreamingResampler::make(frame.sampleRate(), sampleRate, channels);
            if (!converter.resampler) throw AurenError::invalidInput("No converter for this audio format.");
        }
        converter_ = std::move(converter);
    }
    convert(&frame, false);
}

void DictationAudioWriter::openFile() {
    store_.prepareAudioFolder();
    DictationHistoryStore::removeAudioFile(url_, env_);
    // Private from the start; never through a link left in its place.
    UniqueFD file = AtomicFile::createForWriting(url_, true, env_);
    try {
        file_ = std::make_unique<M4AFileEncoder>(std::move(file), url_.filename().string(), sampleRate, bitRate, env_);
    } catch (...) {
        // file_ is still null here, so finish() and discard() would not know of the file just
        // created; it has to be removed now.
        removeFile();
        throw;
    }
}

void DictationAudioWriter::convert(const PCMFrame* frame, bool endOfStream) {
    if (!converter_ || !file_) return;
    std::vector<float> output;
    if (frame != nullptr) {
        const PCMFrame mono = RecordingFormatConverter::mono(*frame);
        if (converter_->resampler) {
            converter_->resampler->process(mono.samples(), output);
        } else {
            output = mono.samples();
        }
    }
    // The resampler may hold back the tail of its input; this brings it out, after which the
    // converter takes no more frames.
    if (endOfStream && converter_->resampler) converter_->resampler->finish(output);
    if (output.empty()) return;
    file_->write(output);
    // Output is mono, so samples and frames are the same count. It grows only after a write that
    // did not throw.
    framesWritten_ += static_cast<std::int64_t>(output.size());
}

std::optional<DictationHistoryStore::FinishedAudio> DictationAudioWriter::finish() {
    return queue_.sync([this]() -> std::optional<DictationHistoryStore::FinishedAudio> {
        if (ended_) return std::nullopt;
        ended_ = true;
        // Remembered because file_ is reset before the decision whether there is a file to remove.
        const bool hadFile = file_ != nullptr;
        if (!failed_ && file_) {
            try {
                if (converter_) convert(nullptr, true);
                // The file is only whole once its index is written.
                file_->finish();
            } catch (const std::exception& error) {
                log().error("Dictation audio could not be finished: %{public}s", {error.what()});
                failed_ = true;
            }
        }
        // Closes the descriptor before the file is handed over or removed.
        file_.reset();
        converter_.reset();
        if (!hadFile) return std::nullopt;
        const double seconds = static_cast<double>(framesWritten_) / sampleRate;
        // 80 000 frames give 5.0 s. A file that was opened but received no samples counts as empty
        // and is removed.
        if (!failed_ && seconds > 0) return DictationHistoryStore::FinishedAudio{url_, seconds};
        removeFile();
        return std::nullopt;
    });
}

void DictationAudioWriter::discard() {
    queue_.sync([this] {
        ended_ = true;
        // After finish() this is false, which is what spares a file already handed over.
        const bool hadFile = file_ != nullptr;
        file_.reset();
        converter_.reset();
        if (hadFile) removeFile();
    });
}

void DictationAudioWriter::removeFile() const noexcept {
    try {
        DictationHistoryStore::removeAudioFile(url_, env_);
    } catch (const std::exception& error) {
        // Left for the history's sweep of stale partial files.
        log().error("Dictation audio could not be removed: %{public}s", {error.what()});
    }
}

}  // namespace auren
