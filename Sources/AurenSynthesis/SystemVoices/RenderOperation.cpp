/*
 * Gathers a render's chunks in a PCM temporary, encodes it when the output is m4a, publishes the
 * result and removes what is left. Chunks go through accept() one by one, then complete() runs
 * once; the format and frame count gathered on the way feed the encoding and the reported
 * duration. The writer and counters have no lock, so both calls belong to one thread, while other
 * threads use the atomic flag and the queue. A file lock held through claim_ lets
 * removeKilledRenders(), run by another render, tell a temporary in use from a leftover.
 */
#include "AurenSynthesis/SystemVoices/RenderOperation.hpp"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "AurenAudio/Dictation/DictationAudioFile.hpp"
#include "AurenAudio/Dictation/M4AFileEncoder.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"

namespace auren {

namespace {

// Also how often the encoding looks for cancellation: at 22050 Hz one block is about 0.37 seconds
// of speech.
constexpr sf_count_t renderEncodingFrames = 8192;
constexpr std::int64_t renderAACBitRate = 64000;

// Closes a libsndfile handle when it goes out of scope.
struct RenderSoundFile {
    SNDFILE* file = nullptr;
    ~RenderSoundFile() {
        if (file != nullptr) sf_close(file);
    }
};

}  // namespace

RenderOperation::RenderOperation(Files files, ExclusivePublisher::ExclusiveRename exclusiveRename,
                                 const SystemEnv& env)
    : files_(std::move(files)), exclusiveRename_(std::move(exclusiveRename)), env_(env) {}

// After complete() the writer is already closed and this does nothing; removing the temporaries is
// left to complete().
RenderOperation::~RenderOperation() { closeWriter(); }

// Keeps the UUID of the PCM temporary, by which renderIsRunning() finds the lock that covers this
// file too.
std::filesystem::path RenderOperation::encodedPath() const {
    std::filesystem::path encoded = files_.temporary;
    encoded.replace_extension("m4a");
    return encoded;
}

void RenderOperation::accept(const RenderChunk& chunk) {
    // Empty chunks do not open the file, so an utterance made only of them ends in complete() as
    // one without frames.
    if (completed_ || chunk.samples.empty()) return;
    // Samples are interleaved, so 7 samples in 2 channels are refused. The channel test stands
    // before the remainder, which would otherwise divide by zero.
    if (chunk.sampleRate <= 0 || chunk.channels < 1 || chunk.samples.size() % static_cast<std::size_t>(chunk.channels) != 0) {
        throw AurenError::io("Speech renderer emitted an invalid audio format.");
    }
    if (writer_ == nullptr) {
        SF_INFO info{};
        info.samplerate = chunk.sampleRate;
        info.channels = chunk.channels;
        // An m4a render takes the CAF branch as well.
        info.format = files_.fileExtension == "wav" ? (SF_FORMAT_WAV | SF_FORMAT_PCM_16)
                                                    : (SF_FORMAT_CAF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE);
        UniqueFD file = AtomicFile::createForWriting(files_.temporary, false, env_);
        // A second descriptor of the same open file keeps its lock after the
        // writer closes: the temporaries are this render's until it is over.
        claim_.reset(::fcntl(file.get(), F_DUPFD_CLOEXEC, 0));
        // The lock belongs to the open file, which both descriptors share, so it outlasts the
        // writer's close. It is asked for without waiting, and a refusal drops the claim but not
        // the render.
        if (claim_ && env_.files.lock(claim_.get(), LOCK_EX | LOCK_NB) != 0) claim_.reset();
        // release() gives the descriptor away, so `file` no longer closes it; claim_ stays this
        // object's own.
        const SoundFileOpening::Opened opened = SoundFileOpening::descriptor(file.release(), SFM_WRITE, info, true);
        if (opened.file == nullptr) {
            throw AurenError::io("Could not write " + files_.temporary.string() + ": " + opened.description);
        }
        writer_ = opened.file;
        sampleRate_ = chunk.sampleRate;
        channels_ = chunk.channels;
    } else if (chunk.sampleRate != sampleRate_ || chunk.channels != channels_) {
        // The file's header holds a single rate and channel count, fixed by the first chunk.
        throw AurenError::io("Speech renderer changed PCM format mid-utterance.");
    }
    // A frame is one sample per channel: 4096 samples in stereo are 2048 frames. The check above
    // makes the division exact.
    const auto frames = static_cast<sf_count_t>(chunk.samples.size() / static_cast<std::size_t>(chunk.channels));
    // Fewer frames than asked means a failed write, such as on a full disk.
    if (sf_writef_short(writer_, chunk.samples.data(), frames) != frames) {
        throw AurenError::io("Could not write " + files_.temporary.string() + ": " + sf_strerror(writer_));
    }
    frameCount_ += frames;
}

// May be called repeatedly. Closing makes libsndfile finish the header's sizes, so it must come
// before the file is read or published.
void RenderOperation::closeWriter() noexcept {
    if (writer_ != nullptr) sf_close(writer_);
    writer_ = nullptr;
}

namespace {

// The UUID of a render's temporary name (".auren-<UUID>.<wav|caf|m4a>"), none
// for any other name.
std::optional<std::string> killedRenderUUID(const std::string& name) {
    constexpr std::string_view prefix = ".auren-";
    // The prefix has 7 characters, the UUID 36 and the extension 4, so only names of 47 characters
    // go on and the substr calls below stay in range.
    if (name.size() != prefix.size() + 36 + 4 || !name.starts_with(prefix)) return std::nullopt;
    const std::string extension = name.substr(prefix.size() + 36);
    if (extension != ".wav" && extension != ".caf" && extension != ".m4a") return std::nullopt;
    const std::string uuid = name.substr(prefix.size(), 36);
    const auto parsed = UUID::parse(uuid);
    // Writing the parsed UUID back must give the same text, so a spelling this program would not
    // produce is left alone.
    if (!parsed || parsed->uuidString() != uuid) return std::nullopt;
    return uuid;
}

// Whether a render holds the lock of the PCM temporary of `uuid` in `folder`.
bool renderIsRunning(int folder, const std::string& uuid, const SystemEnv& env) {
    // The m4a temporary has no lock of its own; the PCM file of the same UUID speaks for it.
    for (const char* extension : {".wav", ".caf"}) {
        const std::string name = ".auren-" + uuid + extension;
        // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps a pipe of that name from
        // holding up the open.
        const UniqueFD file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!file) continue;
        // These locks conflict between separate opens even within one process, so a parallel
        // render here is noticed too. Any failure to lock counts as running, which errs towards
        // keeping the file.
        if (env.files.lock(file.get(), LOCK_EX | LOCK_NB) != 0) return true;
        (void)env.files.lock(file.get(), LOCK_UN);
    }
    return false;
}

}  // namespace

void RenderOperation::removeKilledRenders(const std::filesystem::path& folder, const SystemEnv& env) noexcept {
    try {
        const UniqueFD opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!opened) return;
        std::error_code error;
        // With the error code, a folder that cannot be listed gives an empty loop. A failure while
        // advancing throws instead and ends in the catch below.
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            const std::string name = entry.path().filename().string();
            const auto uuid = killedRenderUUID(name);
            if (!uuid) continue;
            struct stat status {};
            // The entry itself is examined, not a link's target: links, folders and other users'
            // files are passed over.
            if (::fstatat(opened.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode) ||
                status.st_uid != env.effectiveUser())
                continue;
            if (renderIsRunning(opened.get(), *uuid, env)) continue;
            (void)env.files.remove(opened.get(), name.c_str(), 0);
        }
    } catch (const std::exception&) {
        // Left for a later render.
    }
}

void RenderOperation::removeTemporaries() const noexcept {
    // Either may be absent (never made, or already published): nothing to say then.
    (void)env_.files.remove(AT_FDCWD, files_.temporary.c_str(), 0);
    if (files_.fileExtension == "m4a") (void)env_.files.remove(AT_FDCWD, encodedPath().c_str(), 0);
}

RenderedAudio RenderOperation::complete(std::exception_ptr error) {
    if (completed_) throw CancellationError();
    // Set before the work, so a failed completion is spent as well and later chunks are ignored.
    completed_ = true;
    closeWriter();
    try {
        // Rethrown inside the try, so that the caller's error gets the same cleanup as one raised
        // here.
        if (error) std::rethrow_exception(error);
        if (frameCount_ == 0 || sampleRate_ <= 0) throw AurenError::incomplete("Speech renderer produced no audio frames.");
        std::filesystem::path finished = files_.temporary;
        if (files_.fileExtension == "m4a") {
            finished = encodedPath();
            encodeM4A(files_.temporary, finished, sampleRate_);
        }
        // Catches a stop that came after the encoder's last check; the publisher can ask again
        // through isCancelled.
        if (cancelRequested) throw CancellationError();
        ExclusivePublisher::PublishRequest request;
        request.source = finished;
        request.destination = files_.output;
        request.existing = "Speech output already exists";
        request.exclusiveRename = exclusiveRename_;
        request.isCancelled = [this] { return cancelRequested.load(); };
        ExclusivePublisher::publish(request, env_);
    } catch (...) {
        removeTemporaries();
        throw;
    }
    // For m4a the encoded file was published, and the PCM temporary is still there.
    removeTemporaries();
    // Length and frames are those of the PCM, also for m4a: 44100 frames at 22050 Hz give 2.0
    // seconds.
    return RenderedAudio{files_.output, static_cast<double>(frameCount_) / sampleRate_, frameCount_,
                         static_cast<double>(sampleRate_)};
}

void RenderOperation::encodeM4A(const std::filesystem::path& source, const std::filesystem::path& destination,
                                double sampleRate) const {
    SF_INFO info{};
    RenderSoundFile input{SoundFileOpening::path(source, SFM_READ, info).file};
    if (input.file == nullptr || info.channels < 1) throw AurenError::io("Could not read " + source.string() + ".");
    const auto channels = static_cast<std::size_t>(info.channels);
    M4AFileEncoder encoder(AtomicFile::createForWriting(destination, false, env_), destination.string(),
                           static_cast<int>(sampleRate), renderAACBitRate, env_);
    std::vector<float> buffer(static_cast<std::size_t>(renderEncodingFrames) * channels);
    std::vector<float> mono;
    // 20000 frames are read as 8192, 8192 and 3616.
    for (sf_count_t position = 0; position < info.frames;) {
        if (cancelRequested) throw CancellationError();
        const sf_count_t wanted = std::min(renderEncodingFrames, info.frames - position);
        const sf_count_t read = sf_readf_float(input.file, buffer.data(), wanted);
        // A read may be short, as position moves by what came; without this stop, a read of
        // nothing would repeat forever.
        if (read <= 0) throw AurenError::incomplete("Speech PCM ended before its declared frame count.");
        mono.resize(static_cast<std::size_t>(read));
        for (std::size_t frame = 0; frame < mono.size(); ++frame) {
            float sum = 0;
            for (std::size_t channel = 0; channel < channels; ++channel) sum += buffer[frame * channels + channel];
            // The mean, not the sum, keeps the mix in range: 0.5 and -0.1 give 0.2, and two
            // full-scale channels do not clip.
            mono[frame] = sum / static_cast<float>(channels);
        }
        encoder.write(mono);
        position += read;
    }
    encoder.finish();
    // Measured on the file itself, so finish() has to come first.
    if (!(DictationAudioFile::seconds(destination) > 0)) {
        throw AurenError::incomplete("AAC encoder produced no audio frames.");
    }
}

}  // namespace auren
