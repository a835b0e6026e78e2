#include "AurenMeeting/Workspace/Sessions/SessionImporterSteps.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "AurenAudio/Recording/AudioChunkWriter.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Concurrency/ClosableQueue.hpp"
#include "AurenCore/Session/TrackName.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/CountingSpeechSession.hpp"
#include "AurenMeeting/Live/Replay/TrackReplayer.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionImporter.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace auren::SessionImporter {

std::size_t bufferFrames(double sampleRate) {
    // NaN and rates below 4096 give 4096; the cap keeps the cast in range.
    if (!(sampleRate > 4096.0)) return 4096;
    return static_cast<std::size_t>(std::min(sampleRate, 1048576.0));
}

namespace {

// Each frame of `frames` interleaved frames of `width` channels, added in
// channel order from zero and scaled, into `mono` (stereo, the common case,
// in a loop the compiler can vectorise).
void mixToMono(const float* samples, std::size_t frames, std::size_t width, float* mono) {
    if (width == 1) {
        std::copy(samples, samples + frames, mono);
        return;
    }
    const float scale = 1.0f / static_cast<float>(width);
    if (width == 2) {
        for (std::size_t frame = 0; frame < frames; ++frame) {
            mono[frame] = ((0.0f + samples[2 * frame]) + samples[2 * frame + 1]) * scale;
        }
        return;
    }
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const float* channel = samples + frame * width;
        float sum = 0.0f;
        for (std::size_t index = 0; index < width; ++index) sum += channel[index];
        mono[frame] = sum * scale;
    }
}

AurenError importerNotFloatSamples() {
    return AurenError::io("The imported audio did not decode to floating-point samples.");
}

void requireWholeFrames(std::span<const float> samples, int channels) {
    if (channels < 1 || samples.size() % static_cast<std::size_t>(channels) != 0) throw importerNotFloatSamples();
}

}  // namespace

std::vector<float> monoSamples(std::span<const float> samples, int channels) {
    requireWholeFrames(samples, channels);
    const auto width = static_cast<std::size_t>(channels);
    std::vector<float> mono(samples.size() / width);
    mixToMono(samples.data(), mono.size(), width, mono.data());
    return mono;
}

}  // namespace auren::SessionImporter

namespace auren::SessionImporter::Steps {

namespace stepsfs = std::filesystem;

namespace {

// Reads of the audio mixed to mono, each with how much of the file had been
// read after it, and the frames they hold together. A read's samples are
// lent to the frame the writer writes, and kept for a later read once the
// writer has let go of them.
struct CopyBatch {
    struct Read {
        std::shared_ptr<std::vector<float>> mono;
        double fraction = 0;
    };
    std::vector<Read> reads;  // the first `count` are this batch's; the others keep their samples for later
    std::size_t count = 0;
    std::size_t frames = 0;
};

// The frames a batch holds (about 22 seconds at 48 kHz, 4 MB), and the
// batches going round: one being filled, one being written, the rest
// waiting for either side.
constexpr std::size_t copyBatchFrames = std::size_t{1} << 20;
constexpr std::size_t copyBatchCount = 4;

AurenError importerAllocationFailure() { return AurenError::io("Could not allocate an audio buffer for the import."); }

}  // namespace

const Log& log() {
    static const Log log("recorder");
    return log;
}

void checkStop(const std::stop_token& token) {
    if (token.stop_requested()) throw CancellationError();
}

void ProgressMeter::report(double fraction) {
    if (!std::isfinite(fraction)) return;
    const double value = std::clamp(fraction, 0.0, 1.0);
    {
        MutexLock lock(mutex_);
        if (!(value > last_)) return;
        last_ = value;
    }
    if (forward_) forward_(value);
}

std::unique_ptr<AudioFileReader> openAudio(const stepsfs::path& url,
                                           const SessionImportRequest::OpenAudio& open) {
    if (url.empty()) throw AurenError::invalidInput("The audio to import must be a local file.");
    std::error_code error;
    const stepsfs::path resolved = stepsfs::canonical(url, error);
    if (error || !stepsfs::is_regular_file(resolved, error) || error) {
        throw AurenError::invalidInput(url.string() + " is not an audio file that can be read.");
    }
    const std::string fileName = url.filename().string();
    std::unique_ptr<AudioFileReader> audio;
    bool hasFrames = false;
    try {
        audio = open(resolved);
        hasFrames = audio->hasFrames();
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        throw AurenError::invalidInput(fileName + " could not be read as audio (" +
                                       errorDescription(std::current_exception()) + ").");
    }
    const double rate = audio->sampleRate();
    const std::optional<std::int64_t> length = audio->lengthFrames();
    if (!std::isfinite(rate) || rate <= 0 || audio->channels() < 1 || (length && *length <= 0) || !hasFrames) {
        throw AurenError::invalidInput(fileName + " has no audio to import.");
    }
    // All a file cut off within its first block holds is that block's part.
    if (audio->cutBeforeAudio()) {
        throw AurenError::invalidInput(fileName + " has no audio to import: the file ends before its audio begins.");
    }
    return audio;
}

double copyAudio(AudioFileReader& audio, const stepsfs::path& url, const std::shared_ptr<SessionArchive>& archive,
                 ProgressMeter& progress, double scale, const std::stop_token& token) {
    const double rate = audio.sampleRate();
    const int channels = audio.channels();
    const auto width = static_cast<std::size_t>(channels);
    const std::size_t capacity = bufferFrames(rate);
    const std::string fileName = url.filename().string();
    // Batches hold whole reads: as many as fit in copyBatchFrames, at least one.
    const std::size_t batchFrames = std::max(copyBatchFrames, capacity);
    std::vector<CopyBatch> batches(copyBatchCount);
    for (CopyBatch& batch : batches) batch.reads.reserve(batchFrames / capacity + 1);
    // No flush while a chunk is open: an import that dies leaves its import
    // folder, which a later import sweeps, so a half-written chunk is never
    // read; each chunk is still synced and checked when it closes. Each
    // chunk is registered while the next one is written.
    AudioChunkWriter writer(archive, 30.0, true, 30.0, true);

    // The audio is read and mixed to mono on a thread of its own while this
    // one writes the chunks: each decoded block is mixed where the decoder
    // left it, into a read whose samples this side hands to the writer as
    // they are. The batches go round with their reads, `spare` ones to the
    // reader and filled ones back in `filled`, so that neither side
    // allocates once they have gone round. A batch goes once it is full, or
    // at once when no other one waits for the writer: the writer starts
    // with the first read, and the two wake each other once a batch while
    // the writer is behind. The reader closes `filled` at the end, with its
    // error or a cancellation once `token` is stopped; when this side leaves
    // early, its thread is stopped and joined before anything it uses goes
    // away.
    ClosableQueue<CopyBatch> spare;
    ClosableQueue<CopyBatch> filled;
    for (CopyBatch& batch : batches) spare.offer(std::move(batch));
    std::jthread reader([&](std::stop_token leaving) {
        const auto send = [&filled](std::optional<CopyBatch>& batch) {
            filled.offer(std::move(*batch));
            batch.reset();
        };
        try {
            std::optional<CopyBatch> batch;
            for (bool ended = false; !ended;) {
                checkStop(token);
                if (leaving.stop_requested()) throw CancellationError();
                if (batch && batch->frames + capacity > batchFrames) send(batch);
                if (!batch) {
                    batch = spare.next(leaving);
                    if (!batch) throw CancellationError();  // never closed: this side left
                    batch->count = 0;
                    batch->frames = 0;
                }
                if (batch->count == batch->reads.size()) batch->reads.emplace_back();
                CopyBatch::Read& read = batch->reads[batch->count];
                try {
                    if (!read.mono) read.mono = std::make_shared<std::vector<float>>();
                    read.mono->resize(capacity);
                } catch (const std::bad_alloc&) {
                    throw importerAllocationFailure();
                }
                std::vector<float>& mono = *read.mono;
                std::size_t frames = 0;
                bool wholeFrames = true;
                try {
                    ended = audio.readBlocks(capacity, [&](std::span<const float> block) {
                        if (block.size() % width != 0) wholeFrames = false;
                        if (!wholeFrames) return;
                        const std::size_t blockFrames = block.size() / width;
                        if (mono.size() < frames + blockFrames) mono.resize(frames + blockFrames);
                        mixToMono(block.data(), blockFrames, width, mono.data() + frames);
                        frames += blockFrames;
                    }) == 0;
                } catch (const CancellationError&) {
                    throw;
                } catch (...) {
                    throw AurenError::io("Could not read the audio in " + fileName + " (" +
                                         errorDescription(std::current_exception()) + ").");
                }
                if (!wholeFrames) throw importerNotFloatSamples();
                if (!ended && frames > 0) {
                    mono.resize(frames);
                    read.fraction = std::min(audio.fractionRead(), 1.0);
                    ++batch->count;
                    batch->frames += frames;
                }
                if (batch->count > 0 && (ended || batch->frames >= batchFrames || filled.size() == 0)) send(batch);
            }
            filled.close();
        } catch (...) {
            filled.close(std::current_exception());
        }
    });

    std::int64_t framesDone = 0;
    for (;;) {
        checkStop(token);
        std::optional<CopyBatch> batch = filled.next(token);
        if (!batch) break;
        for (std::size_t index = 0; index < batch->count; ++index) {
            checkStop(token);
            CopyBatch::Read& read = batch->reads[index];
            const auto frames = static_cast<std::int64_t>(read.mono->size());
            writer.append(CapturedAudio{TrackName::microphone,
                                        PCMFrame(std::shared_ptr<const std::vector<float>>(read.mono), rate, 1,
                                                 static_cast<double>(framesDone) / rate)});
            // The writer keeps no frame; samples something else still holds are left to it.
            if (read.mono.use_count() != 1) read.mono.reset();
            framesDone += frames;
            progress.report(scale * read.fraction);
        }
        spare.offer(std::move(*batch));
    }
    reader.join();
    writer.finish();
    if (framesDone == 0) throw AurenError::invalidInput(fileName + " has no audio to import.");
    return static_cast<double>(framesDone) / rate;
}

std::vector<TranscriptSegment> transcribeAudio(const AudioTranscription& transcription,
                                               const std::function<void(double)>& progress,
                                               const std::stop_token& token) {
    const stepsfs::path& session = transcription.session;
    const double seconds = transcription.seconds;
    const std::string& locale = transcription.locale;
    const SpeechBackend backend = transcription.backend;
    const std::vector<std::string>& vocabulary = transcription.vocabulary;
    const LiveSpeechFactory& makeSpeech = transcription.makeSpeech;
    struct Fed {
        Mutex mutex;
        double total = 0;
    };
    const double whole = std::max(seconds, 1e-9);
    const auto fed = std::make_shared<Fed>();
    const LiveSpeechFactory counting = [&makeSpeech, fed, whole, &progress](
                                           const std::string& speechLocale, SpeechBackend speechBackend,
                                           const std::vector<std::string>& contextualStrings,
                                           TranscriptUpdateHandler onUpdate, std::stop_token caller) {
        auto base = makeSpeech(speechLocale, speechBackend, contextualStrings, std::move(onUpdate), std::move(caller));
        return std::make_shared<CountingSpeechSession>(std::move(base), [fed, whole, &progress](double added) {
            double fraction = 0;
            {
                MutexLock lock(fed->mutex);
                fed->total += added;
                fraction = std::min(fed->total / whole, 1.0);
            }
            progress(fraction);
        });
    };
    try {
        return TrackReplayer::replay({.directory = session,
                                      .track = TrackName::microphone,
                                      .locale = locale,
                                      .backend = backend,
                                      .contextualStrings = vocabulary,
                                      .makeSpeech = counting,
                                      .timeouts = std::nullopt,
                                      .workers = transcription.workers,
                                      .env = transcription.env},
                                     token);
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        if (token.stop_requested()) throw;
        throw TranscriptionFailure("The imported audio could not be transcribed (" +
                                   errorDescription(std::current_exception()) + ").");
    }
}

}  // namespace auren::SessionImporter::Steps
