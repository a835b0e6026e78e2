#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "AurenAudio/Recording/ChunkAudioFile.hpp"
#include "AurenAudio/Recording/ChunkRegistrar.hpp"
#include "AurenAudio/Recording/DescriptorChunkFile.hpp"
#include "AurenAudio/Values/CapturedAudio.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace auren {

// Writes a meeting's audio into the session's chunk files and keeps each
// track's timeline truthful. Per track ("mic", "system") it writes CAF files
// of 16-bit PCM of about `chunkDuration` seconds each, numbered from 1, at
// "audio/<track>/<number>.caf" (six digits at least). Frames within
// FrameContinuity::tolerance of where the track's previous frame ended are
// written back to back on the sample clock (drift is only logged); a later
// frame closes the chunk, is journaled as an "audioDiscontinuity" and opens a
// new chunk at its own start; an earlier frame loses its repeated head, which
// is journaled as a "timestampOverlap". Every chunk is verified against what
// was written when it closes, then registered with the archive: at once,
// or with `registeringAside`, for a session nothing reads before it is
// finished, by a ChunkRegistrar that checks it while the next chunk is
// written and lists every chunk together when finish() drains it (a chunk's
// name is then made durable by that listing rather than when its file is
// created); a failed check is thrown by a later append() or by finish().
//
// While a chunk is open, every `flushSeconds` of audio written into it its
// header is brought up to date and its data flushed to disk, so that a
// killed process or a lost machine leaves the chunk a valid CAF file of all
// the audio up to its last flush (the work happens on the caller's thread,
// the pump's runner, never on the capture's). A flush also makes sure the
// chunk is still in the session folder: a folder deleted or made unreachable
// under a recording stops it with an error within one flush interval.
//
// Operations run one at a time (one mutex held for each whole operation);
// bytesWritten() and lastFrameEnd() read counters under a lock of their own
// and never wait for an operation. Every error is thrown to the caller; the
// writer never retries and never deletes a file.
class AudioChunkWriter {
public:
    // `throughDescriptor`: every chunk is a DescriptorChunkFile (flushed and
    // read back through its descriptor at close); otherwise a ChunkAudioFile
    // (checked by reading the closed file again). Either way chunks are
    // created exclusively with mode 0600 by the storage layer, through the
    // file steps of `env` (which the registrar flushes with too). Touches no
    // file.
    AudioChunkWriter(std::shared_ptr<SessionArchive> archive, double chunkDuration, bool throughDescriptor,
                     double flushSeconds, bool registeringAside, const SystemEnv& env);
    // The same in the environment the archive works in.
    AudioChunkWriter(std::shared_ptr<SessionArchive> archive, double chunkDuration, bool throughDescriptor,
                     double flushSeconds = defaultFlushSeconds, bool registeringAside = false);
    ~AudioChunkWriter();
    AudioChunkWriter(const AudioChunkWriter&) = delete;
    AudioChunkWriter& operator=(const AudioChunkWriter&) = delete;

    // Writes one frame and returns it as written (start corrected, or its
    // overlapping head removed), without flags. An empty frame is returned
    // untouched; a frame dropped whole as overlap comes back empty, stamped
    // at the expected time. "Invalid capture track." for a track other than
    // "mic" and "system".
    CapturedAudio append(const CapturedAudio& audio);

    // Marks the next frame of a track that has written audio as the start of
    // a new chunk, journaled with `reason` (an "overflow" already noted wins).
    void noteGap(const std::string& track, const GapReason& reason);

    // Journals, for each named track, the stretch from the end of its known
    // audio to `at` as unavailable audio (once; a repeat does nothing).
    void recordUnavailableTails(const std::set<std::string>& tracks, double at);

    // noteGap for every known track, then finish().
    void closeAll(const GapReason& expectingGap);

    // Closes every open chunk, "mic" before "system"; the first error stops
    // it. Registering aside, it then waits for the registrar to list every
    // chunk.
    void finish();

    // Audio bytes written so far (channels × frames × 2 of closed and open chunks).
    std::int64_t bytesWritten() const;
    // The latest chunk end reached by any written frame; 0 before the first.
    double lastFrameEnd() const;

    // The audio an open chunk holds between two flushes of it.
    static constexpr double defaultFlushSeconds = 5;

    // "audio/<track>/<number>.caf", the number zero-padded to six digits.
    static std::string chunkPath(const std::string& track, std::int64_t number);

private:
    struct TrackState {
        double expected = 0;
        double sampleRate = 0;
        int channels = 0;
        std::optional<std::string> pendingReason;
        bool boundary = false;
        std::optional<double> lastDriftLog;
    };
    struct OpenChunk {
        std::unique_ptr<ChunkAudioFile> file;
        std::unique_ptr<DescriptorChunkFile> descriptorFile;
        std::string relativePath;
        double start = 0;
        double end = 0;
        double sampleRate = 0;
        int channels = 0;
        std::int64_t frames = 0;
        std::int64_t flushedFrames = 0;  // the frames its header claimed at its last flush
    };

    CapturedAudio discontinuity(const std::string& track, const PCMFrame& frame, const std::string& reason,
                                double expected) AUREN_REQUIRES(mutex_);
    CapturedAudio write(const std::string& track, const PCMFrame& frame) AUREN_REQUIRES(mutex_);
    std::optional<PCMFrame> trimOverlap(const PCMFrame& frame, std::int64_t dropFrames, double expected,
                                        const std::string& track);
    void markGap(const std::string& track, const GapReason& reason) AUREN_REQUIRES(mutex_);
    void open(const std::string& track, const PCMFrame& frame) AUREN_REQUIRES(mutex_);
    void close(const std::string& track) AUREN_REQUIRES(mutex_);
    void flush(OpenChunk& chunk) AUREN_REQUIRES(mutex_);
    void finishLocked() AUREN_REQUIRES(mutex_);

    const std::shared_ptr<SessionArchive> archive_;
    const double chunkDuration_;
    const bool throughDescriptor_;
    const double flushSeconds_;
    const SystemEnv& env_;
    // Set when registering aside.
    const std::unique_ptr<ChunkRegistrar> registrar_;

    Mutex mutex_;
    std::map<std::string, OpenChunk> current_ AUREN_GUARDED_BY(mutex_);
    std::map<std::string, std::int64_t> sequence_ AUREN_GUARDED_BY(mutex_);
    std::map<std::string, TrackState> tracks_ AUREN_GUARDED_BY(mutex_);
    std::map<std::string, double> gapRecordedThrough_ AUREN_GUARDED_BY(mutex_);

    mutable Mutex statsMutex_;
    std::int64_t finalizedBytes_ AUREN_GUARDED_BY(statsMutex_) = 0;
    std::map<std::string, std::int64_t> openBytes_ AUREN_GUARDED_BY(statsMutex_);
    double lastFrameEnd_ AUREN_GUARDED_BY(statsMutex_) = 0;
};

}  // namespace auren
