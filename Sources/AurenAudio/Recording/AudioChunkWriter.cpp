/*
 * Turns captured frames into chunk files and journals where a track's timeline breaks. append()
 * compares a frame's start with the end its track has reached, then sends it straight to write(),
 * through trimOverlap() to lose audio already held, or through discontinuity() to start a new
 * chunk. write() opens a chunk when the track has none, advances the track's expected time, and
 * closes or flushes the chunk once enough audio has gathered. Closing a chunk leaves the track's
 * timeline state in place, so the next frame is still judged against it.
 */
#include "AurenAudio/Recording/AudioChunkWriter.hpp"

#include <cmath>
#include <cstdio>
#include <utility>
#include <variant>
#include <vector>

#include "AurenAudio/Recording/CaptureLog.hpp"
#include "AurenAudio/Recording/FrameContinuity.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Base/NumberText.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenCore/Session/TrackName.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/FolderChain.hpp"

namespace auren {

namespace {

std::string text(double value) { return NumberText::describe(value); }

std::int64_t audioBytes(int channels, std::int64_t frames) { return static_cast<std::int64_t>(channels) * frames * 2; }

PCMFrame emptyFrame(const PCMFrame& like, double start) {
    return PCMFrame(std::vector<float>{}, like.sampleRate(), like.channels(), start);
}

}  // namespace

// The registrar is built from archive_ because the parameter has been moved from by then; this
// relies on archive_ being declared before registrar_. env is held by reference and must outlive
// the writer.
AudioChunkWriter::AudioChunkWriter(std::shared_ptr<SessionArchive> archive, double chunkDuration,
                                   bool throughDescriptor, double flushSeconds, bool registeringAside,
                                   const SystemEnv& env)
    : archive_(std::move(archive)),
      chunkDuration_(chunkDuration),
      throughDescriptor_(throughDescriptor),
      flushSeconds_(flushSeconds),
      env_(env),
      registrar_(registeringAside ? std::make_unique<ChunkRegistrar>(archive_, env) : nullptr) {}

// archive is copied rather than moved, because archive->env() is read in the same argument list
// and the order of evaluation is not fixed.
AudioChunkWriter::AudioChunkWriter(std::shared_ptr<SessionArchive> archive, double chunkDuration,
                                   bool throughDescriptor, double flushSeconds, bool registeringAside)
    : AudioChunkWriter(archive, chunkDuration, throughDescriptor, flushSeconds, registeringAside, archive->env()) {}

AudioChunkWriter::~AudioChunkWriter() = default;

std::string AudioChunkWriter::chunkPath(const std::string& track, std::int64_t number) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%06lld", static_cast<long long>(number));
    return "audio/" + track + "/" + digits + ".caf";
}

CapturedAudio AudioChunkWriter::append(const CapturedAudio& audio) {
    MutexLock lock(mutex_);
    if (registrar_) registrar_->rethrowFailure();
    const std::string& track = audio.track;
    if (track != TrackName::microphone && track != TrackName::system) {
        throw AurenError::invalidInput("Invalid capture track.");
    }
    const PCMFrame& frame = audio.frame;
    const auto frameCount = static_cast<std::int64_t>(frame.frameCount());
    // Returning before the lookup means an empty frame neither creates a track nor uses up a noted
    // gap.
    if (frameCount < 1) return audio;
    const double start = frame.startTime();
    const double rate = frame.sampleRate();

    const auto known = tracks_.find(track);
    if (known == tracks_.end()) {
        // With no earlier audio the timeline counts from 0, so a flagged first frame at 3 s is
        // journaled as a break from 0 to 3, unless a tail was already recorded. An unflagged one
        // just opens the first chunk.
        if (audio.discontinuity && start > 0) return discontinuity(track, frame, audio.discontinuity->rawValue, 0);
        return write(track, frame);
    }
    TrackState& state = known->second;
    const double expected = state.expected;
    const bool sameFormat = rate == state.sampleRate && frame.channels() == state.channels;
    // The reason to journal: a noted one, else what this frame shows.
    auto reason = [&](const char* fallback) { return state.pendingReason.value_or(fallback); };

    const FrameContinuity::Decision decision = FrameContinuity::classify(start, frameCount, rate, expected);
    if (std::holds_alternative<FrameContinuity::Gap>(decision)) {
        return discontinuity(track, frame, reason("timestampGap"), expected);
    }
    if (const auto* contiguous = std::get_if<FrameContinuity::Contiguous>(&decision)) {
        const double drift = contiguous->driftSeconds;
        if (sameFormat && !state.boundary) {
            // The interval is measured in the track's own timestamps: after a log at 100 s, the
            // next can come with a frame starting at 160 s or later.
            if (std::abs(drift) > 0.01 && (!state.lastDriftLog || start - *state.lastDriftLog >= 60)) {
                state.lastDriftLog = start;
                char seconds[64];
                std::snprintf(seconds, sizeof seconds, "%f", drift);
                captureLog().info("%{public}s timestamps drift %{public}f s from the samples", {track, seconds});
            }
            // Trimming zero frames just restamps the frame at the expected time, so small
            // timestamp jitter does not reach the chunk.
            return write(track, frame.trimmed(0, expected));
        }
        const std::string why = reason("formatChanged");
        // A late or exact start can stand as the new chunk's start. An early one would begin
        // before the previous chunk's end, so its repeated head is dropped or, when that is less
        // than one frame, its start is moved up to the expected time.
        if (drift >= 0) return discontinuity(track, frame, why, expected);
        const std::int64_t drop = std::min(FrameContinuity::dropCount(expected - start, rate, frameCount), frameCount);
        if (drop >= 1) {
            std::optional<PCMFrame> rest = trimOverlap(frame, drop, expected, track);
            // Nothing was written, so the boundary and its reason stay pending for the next frame.
            if (!rest) return CapturedAudio{track, emptyFrame(frame, expected)};
            return discontinuity(track, *rest, why, expected);
        }
        return discontinuity(track, frame.trimmed(0, expected), why, expected);
    }
    const auto& overlap = std::get<FrameContinuity::Overlap>(decision);
    std::optional<PCMFrame> rest = trimOverlap(frame, overlap.dropFrames, expected, track);
    if (!rest) return CapturedAudio{track, emptyFrame(frame, expected)};
    // The overlap is cut first, so what is left is stamped at the expected time. A pending
    // boundary or a new format still needs a new chunk, even though no time is missing between the
    // two.
    if (state.boundary || !sameFormat) return discontinuity(track, *rest, reason("formatChanged"), expected);
    return write(track, *rest);
}

CapturedAudio AudioChunkWriter::discontinuity(const std::string& track, const PCMFrame& frame,
                                              const std::string& reason, double expected) {
    close(track);
    const auto recorded = gapRecordedThrough_.find(track);
    // Time already journaled by recordUnavailableTails() is not reported twice. With audio ending
    // at 10 and a tail recorded to 12, a frame at 13 journals 12 to 13, while one at 11 journals
    // nothing and still starts a new chunk at 11.
    const double previousEnd = std::max(recorded == gapRecordedThrough_.end() ? 0.0 : recorded->second, expected);
    if (frame.startTime() >= previousEnd) {
        archive_->recordEvent(MeetingEventKind::audioDiscontinuity, {{"track", track},
                                                                     {"previousEnd", text(previousEnd)},
                                                                     {"nextStart", text(frame.startTime())},
                                                                     {"reason", reason}});
    }
    return write(track, frame);
}

CapturedAudio AudioChunkWriter::write(const std::string& track, const PCMFrame& frame) {
    gapRecordedThrough_.erase(track);
    if (!current_.contains(track)) open(track, frame);
    OpenChunk& chunk = current_.at(track);
    if (chunk.descriptorFile) {
        chunk.descriptorFile->write(frame);
    } else if (chunk.file) {
        chunk.file->write(frame);
    } else {
        throw AurenError::io("Missing audio writer.");
    }
    chunk.frames += static_cast<std::int64_t>(frame.frameCount());
    // Derived from the total frame count rather than summed frame by frame, so rounding does not
    // build up: a chunk starting at 2 s with 480000 frames at 48000 Hz ends at 12.
    chunk.end = chunk.start + static_cast<double>(chunk.frames) / chunk.sampleRate;

    // The timeline moves on before the chunk may be closed or flushed, so it counts this frame
    // even when either of those throws. Clearing the boundary here makes a noted gap last until
    // audio is written.
    TrackState& state = tracks_[track];
    state.expected = chunk.end;
    state.sampleRate = chunk.sampleRate;
    state.channels = chunk.channels;
    state.pendingReason.reset();
    state.boundary = false;
    {
        MutexLock stats(statsMutex_);
        openBytes_[track] = audioBytes(chunk.channels, chunk.frames);
        lastFrameEnd_ = std::max(lastFrameEnd_, chunk.end);
    }
    // The check follows the write and a frame is not split, so a chunk can run past chunkDuration_
    // by part of a frame. close() erases the entry that chunk refers to, so chunk must not be used
    // after it.
    if (chunkDuration_ <= static_cast<double>(chunk.frames) / chunk.sampleRate) {
        close(track);
    } else if (flushSeconds_ <= static_cast<double>(chunk.frames - chunk.flushedFrames) / chunk.sampleRate) {
        flush(chunk);
    }
    return CapturedAudio{track, frame};
}

void AudioChunkWriter::flush(OpenChunk& chunk) {
    int fd = -1;
    if (chunk.descriptorFile) {
        chunk.descriptorFile->flush();
        fd = chunk.descriptorFile->descriptor();
    } else if (chunk.file) {
        chunk.file->flush(std::filesystem::path(chunk.relativePath).filename().string());
        fd = chunk.file->descriptor();
    }
    chunk.flushedFrames = chunk.frames;
    // Writes into a file whose folder was deleted still succeed: without this
    // look the recording would go on into a file nobody can reach.
    if (fd >= 0 && !AtomicFile::isStillAt(fd, archive_->directory() / chunk.relativePath, env_)) {
        throw AurenError::io("The session folder was removed or cannot be reached: " + chunk.relativePath +
                             " is no longer in it.");
    }
}

// Returns nothing when the whole frame repeats earlier audio, though the event is journaled either
// way. Dropping 480 frames at 48000 Hz is journaled as 0.01 s.
std::optional<PCMFrame> AudioChunkWriter::trimOverlap(const PCMFrame& frame, std::int64_t dropFrames,
                                                      double expected, const std::string& track) {
    const auto frameCount = static_cast<std::int64_t>(frame.frameCount());
    const std::int64_t dropped = std::min(dropFrames, frameCount);
    archive_->recordEvent(MeetingEventKind::timestampOverlap,
                          {{"track", track},
                           {"previousEnd", text(expected)},
                           {"nextStart", text(frame.startTime())},
                           {"droppedSeconds", text(static_cast<double>(dropped) / frame.sampleRate())}});
    captureLog().notice("Dropped %{public}ld overlapping %{public}s frames", {std::to_string(dropped), track});
    if (dropped >= frameCount) return std::nullopt;
    return frame.trimmed(dropped, expected);
}

void AudioChunkWriter::open(const std::string& track, const PCMFrame& frame) {
    // The number is used up before any step that can fail, so a failed open leaves a hole in the
    // numbering rather than a second try at the same path.
    const std::int64_t number = ++sequence_[track];
    const std::string relativePath = chunkPath(track, number);
    const std::filesystem::path url = archive_->directory() / relativePath;
    const std::string refusal =
        "Refusing to overwrite existing audio chunk: " + relativePath + ". Start a new recording session.";
    // Without descriptors an existing chunk is refused before anything is
    // journaled; the exclusive creation below refuses it in either mode.
    if (!throughDescriptor_ && AtomicFile::entryType(url, env_)) throw AurenError::io(refusal);
    // Settled before the event, so a rate or channel count without a standard format leaves no
    // chunkOpened entry in the journal.
    const auto format = AudioFormat::standard(frame.sampleRate(), frame.channels());
    if (!format) throw AurenError::invalidInput("Could not allocate PCM audio buffer.");
    archive_->recordEvent(MeetingEventKind::chunkOpened, {{"track", track},
                                                          {"relativePath", relativePath},
                                                          {"start", text(frame.startTime())},
                                                          {"sampleRate", text(frame.sampleRate())},
                                                          {"channels", std::to_string(frame.channels())}});
    UniqueFD fd;
    try {
        // Registering aside, the listing at the end makes the chunk's name durable.
        fd = AtomicFile::createForWriting(url, !registrar_, env_);
    } catch (const AurenError& error) {
        if (error.kind() == AurenError::Kind::invalidInput) throw AurenError::io(refusal);
        throw;
    }
    OpenChunk chunk;
    if (throughDescriptor_) {
        chunk.descriptorFile = std::make_unique<DescriptorChunkFile>(fd.release(), *format);
    } else {
        chunk.file = std::make_unique<ChunkAudioFile>(std::move(fd), *format, env_);
    }
    chunk.relativePath = relativePath;
    chunk.start = chunk.end = frame.startTime();
    chunk.sampleRate = frame.sampleRate();
    chunk.channels = frame.channels();
    current_.insert_or_assign(track, std::move(chunk));
}

void AudioChunkWriter::close(const std::string& track) {
    const auto found = current_.find(track);
    if (found == current_.end()) return;
    // The chunk leaves current_ before anything can fail, so one that throws here is not closed a
    // second time by finish(), and a later frame opens a new one.
    OpenChunk chunk = std::move(found->second);
    current_.erase(found);
    const std::string mismatch = "Finalized audio does not match the recorded frames: " + chunk.relativePath + ".";
    const DescriptorChunkFile::Declared expected{chunk.sampleRate, chunk.channels, chunk.frames};
    if (chunk.descriptorFile) {
        if (chunk.descriptorFile->close() != expected) throw AurenError::incomplete(mismatch);
    } else {
        // The read back goes by path, so the file has to be finished first or its header could
        // still lack the last frames.
        if (chunk.file) chunk.file->close();
        if (ChunkAudioFile::readDeclared(archive_->directory() / chunk.relativePath, env_) != expected) {
            throw AurenError::incomplete(mismatch);
        }
    }
    AudioChunkRecord record{newUUIDString(), track, chunk.relativePath, chunk.start, chunk.end,
                            chunk.sampleRate, chunk.channels, chunk.frames, std::nullopt};
    if (registrar_) {
        registrar_->hand(std::move(record));
    } else {
        archive_->registerChunk(record);
    }
    // Both counters change under one lock, so bytesWritten() cannot see this chunk twice or not at
    // all. The sum reads chunk because record may have been moved from.
    MutexLock stats(statsMutex_);
    finalizedBytes_ += audioBytes(chunk.channels, chunk.frames);
    openBytes_.erase(track);
}

void AudioChunkWriter::finish() {
    MutexLock lock(mutex_);
    finishLocked();
}

void AudioChunkWriter::finishLocked() {
    // The names are copied out because close() erases from current_, which would invalidate a loop
    // over it. An error from close() also skips the drain.
    std::vector<std::string> open;
    for (const auto& [track, chunk] : current_) open.push_back(track);
    for (const std::string& track : open) close(track);
    if (registrar_) registrar_->drain();
}

// A track without earlier audio has no end to measure a gap from, so the note is dropped. The
// boundary flag makes even a frame that follows on exactly start a new chunk.
void AudioChunkWriter::markGap(const std::string& track, const GapReason& reason) {
    const auto known = tracks_.find(track);
    if (known == tracks_.end()) return;
    TrackState& state = known->second;
    if (state.pendingReason != GapReason::overflow.rawValue) state.pendingReason = reason.rawValue;
    state.boundary = true;
}

void AudioChunkWriter::noteGap(const std::string& track, const GapReason& reason) {
    MutexLock lock(mutex_);
    markGap(track, reason);
}

void AudioChunkWriter::closeAll(const GapReason& expectingGap) {
    MutexLock lock(mutex_);
    // Gaps are marked first so that they stand even if closing a chunk throws. markGap() changes
    // entries but adds none, so the loop over tracks_ stays valid.
    for (const auto& [track, state] : tracks_) markGap(track, expectingGap);
    finishLocked();
}

void AudioChunkWriter::recordUnavailableTails(const std::set<std::string>& tracks, double at) {
    MutexLock lock(mutex_);
    for (const std::string& track : tracks) {
        const auto known = tracks_.find(track);
        const auto recorded = gapRecordedThrough_.find(track);
        const double previousEnd = std::max(known == tracks_.end() ? 0.0 : known->second.expected,
                                            recorded == gapRecordedThrough_.end() ? 0.0 : recorded->second);
        // With audio ending at 10, a call at 15 journals 10 to 15, a repeat at 15 nothing, and one
        // at 20 journals 15 to 20. A NaN or infinite time is skipped.
        if (!std::isfinite(at) || !(at > previousEnd)) continue;
        archive_->recordEvent(MeetingEventKind::audioDiscontinuity, {{"track", track},
                                                                     {"previousEnd", text(previousEnd)},
                                                                     {"nextStart", text(at)},
                                                                     {"reason", GapReason::audioUnavailable.rawValue}});
        gapRecordedThrough_[track] = at;
    }
}

std::int64_t AudioChunkWriter::bytesWritten() const {
    MutexLock stats(statsMutex_);
    std::int64_t total = finalizedBytes_;
    for (const auto& [track, bytes] : openBytes_) total += bytes;
    return total;
}

double AudioChunkWriter::lastFrameEnd() const {
    MutexLock stats(statsMutex_);
    return lastFrameEnd_;
}

}  // namespace auren
