#include "AurenMeeting/Live/Replay/TrackReplayer.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Concurrency/LockedValue.hpp"
#include "AurenCore/Concurrency/TaskHandle.hpp"
#include "AurenMeeting/Live/LiveTracks/LiveTrack.hpp"
#include "AurenMeeting/Live/Replay/ReplayChunkReader.hpp"
#include "AurenMeeting/Live/Replay/ReplayLimits.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionLockFile.hpp"

namespace auren::TrackReplayer {

namespace {

// Frames read at a time; one buffer serves a whole chunk.
constexpr std::int64_t bufferFrames = 4096;

// One speech session of a replay and the finals its callback delivered
// (session time), kept to salvage text when it cannot be finished.
struct ReplaySession {
    std::shared_ptr<LiveSpeechSession> speech;
    std::shared_ptr<LockedValue<std::vector<TranscriptSegment>>> finals;
};
using Current = LockedValue<std::optional<ReplaySession>>;

// The audio fed so far against what the replay has to feed, told to the
// request's progress function. Shared with the chunk batches, which may
// outlive the feed loop.
class FedProgress {
public:
    FedProgress(double total, std::function<void(double fraction)> report)
        : total_(total), report_(std::move(report)) {}

    void add(double seconds) {
        if (!report_) return;
        double fraction = 1;
        {
            MutexLock lock(mutex_);
            fed_ += seconds;
            if (total_ > 0) fraction = std::clamp(fed_ / total_, 0.0, 1.0);
        }
        report_(fraction);
    }

private:
    const double total_;
    const std::function<void(double fraction)> report_;
    Mutex mutex_;
    double fed_ AUREN_GUARDED_BY(mutex_) = 0;
};

// The seconds of the chunks from `startPoint` on, overlaps counted once: what
// the feed loop appends when every chunk is read to its end.
double audioToFeed(const std::vector<AudioChunkRecord>& sortedChunks, double startPoint) {
    double total = 0;
    std::optional<double> reached;
    for (const auto& chunk : sortedChunks) {
        const double from = std::max({chunk.start, startPoint, reached.value_or(startPoint)});
        if (chunk.end > from) total += chunk.end - from;
        reached = std::max(reached.value_or(chunk.end), chunk.end);
    }
    return total;
}

struct Context {
    std::filesystem::path directory;
    std::string track;
    std::string locale;
    SpeechBackend backend;
    std::vector<std::string> contextualStrings;
    LiveSpeechFactory factory;
    ReplayLimits limits;
    std::stop_token token;
    const SystemEnv& env;
    std::shared_ptr<FedProgress> progress;
};

// What the feed loop has done so far; read again by the salvage path.
struct FeedState {
    std::vector<TranscriptSegment> collected;
    std::optional<double> base;       // meeting time of the current session's origin
    double fed = 0;                   // seconds appended to the current session
    std::optional<double> fedEnd;     // meeting time just after the last appended buffer
};

void checkCancelled(std::stop_token token) {
    if (token.stop_requested()) throw CancellationError();
}

ReplaySession make(const Context& context) {
    auto finals = std::make_shared<LockedValue<std::vector<TranscriptSegment>>>(std::vector<TranscriptSegment>{});
    TranscriptUpdateHandler onUpdate = [finals](const TranscriptUpdate& update) {
        if (update.isFinal) finals->withLock([&](auto& list) { list.push_back(update.segment); });
    };
    auto speech = context.limits.run(
        context.limits.start(), "start",
        [](std::shared_ptr<LiveSpeechSession> late) {
            if (late) late->cancel();
        },
        [factory = context.factory, locale = context.locale, backend = context.backend,
         strings = context.contextualStrings, onUpdate](std::stop_token token) {
            return factory(locale, backend, strings, onUpdate, token);
        },
        context.token);
    return ReplaySession{std::move(speech), std::move(finals)};
}

std::shared_ptr<LiveSpeechSession> currentSpeech(Current& current) {
    auto session = current.value();
    if (!session) throw CancellationError();
    return session->speech;
}

std::vector<TranscriptSegment> shiftedAll(const std::vector<TranscriptSegment>& segments, double origin,
                                          const std::string& track) {
    std::vector<TranscriptSegment> out;
    out.reserve(segments.size());
    for (const auto& segment : segments) out.push_back(LiveTrack::shifted(segment, origin, track));
    return out;
}

std::vector<TranscriptSegment> finishCurrent(Current& current, double origin, const Context& context, double fed) {
    const auto speech = currentSpeech(current);
    auto segments = context.limits.run(
        context.limits.finish(fed), "finish", nullptr,
        [speech](std::stop_token token) { return speech->finish(token); }, context.token);
    current.withLock([](auto& value) { value.reset(); });
    return shiftedAll(segments, origin, context.track);
}

void append(std::vector<TranscriptSegment>& to, std::vector<TranscriptSegment> segments) {
    to.insert(to.end(), std::make_move_iterator(segments.begin()), std::make_move_iterator(segments.end()));
}

// The reading and appending of one chunk, run as one batch of append steps.
// It keeps its own copy of the feed state's session part, changed under the
// lock, until the feed loop takes it back; once taken (also when the loop
// has left on a time-out or a stop) the batch changes nothing more and ends.
class ReplayChunkFeed {
public:
    ReplayChunkFeed(std::unique_ptr<ReplayChunkReader> reader, double chunkStart, std::vector<float> buffer,
                    std::shared_ptr<LiveSpeechSession> speech, std::shared_ptr<FedProgress> progress,
                    const FeedState& state)
        : reader_(std::move(reader)),
          chunkStart_(chunkStart),
          buffer_(std::move(buffer)),
          speech_(std::move(speech)),
          progress_(std::move(progress)),
          base_(state.base),
          fed_(state.fed),
          fedEnd_(state.fedEnd) {}

    void run(ReplayStepWatch* watch, std::stop_token token) {
        const double rate = reader_->sampleRate();
        const int channels = reader_->channels();
        std::optional<double> base;
        {
            MutexLock lock(mutex_);
            base = base_;
        }
        while (reader_->position() < reader_->length()) {
            checkCancelled(token);
            const std::int64_t position = reader_->position();
            const std::int64_t count = reader_->read(buffer_, bufferFrames);
            if (count == 0) break;
            const double time = chunkStart_ + static_cast<double>(position) / rate;
            if (!base) {
                base = time;
                // Run by change() with the lock held.
                change([&]() AUREN_NO_THREAD_SAFETY_ANALYSIS { base_ = time; });
            }
            PCMFrame frame(std::vector<float>(buffer_.begin(), buffer_.begin() + count * channels), rate, channels,
                           std::max(time - *base, 0.0));
            {
                const ReplayStepWatch::Step step(watch);
                speech_->append(frame, token);
            }
            const double end = chunkStart_ + static_cast<double>(reader_->position()) / rate;
            // Run by change() with the lock held.
            change([&]() AUREN_NO_THREAD_SAFETY_ANALYSIS {
                fed_ += frame.duration();
                fedEnd_ = end;
            });
            progress_->add(frame.duration());
        }
    }

    // Hands the session part back into `state`; the batch changes it no more.
    void takeInto(FeedState& state) {
        MutexLock lock(mutex_);
        taken_ = true;
        state.base = base_;
        state.fed = fed_;
        state.fedEnd = fedEnd_;
    }

private:
    template <class Change>
    void change(Change apply) {
        MutexLock lock(mutex_);
        if (taken_) throw CancellationError();  // the feed loop has left this batch
        apply();
    }

    const std::unique_ptr<ReplayChunkReader> reader_;
    const double chunkStart_;
    std::vector<float> buffer_;
    const std::shared_ptr<LiveSpeechSession> speech_;
    const std::shared_ptr<FedProgress> progress_;

    Mutex mutex_;
    bool taken_ AUREN_GUARDED_BY(mutex_) = false;
    std::optional<double> base_ AUREN_GUARDED_BY(mutex_);
    double fed_ AUREN_GUARDED_BY(mutex_) = 0;
    std::optional<double> fedEnd_ AUREN_GUARDED_BY(mutex_);
};

void feed(const std::vector<AudioChunkRecord>& chunks, int sessionFolder, const Context& context, double startPoint,
          Current& current, FeedState& state) {
    const std::stop_token token = context.token;
    for (const auto& chunk : chunks) {
        checkCancelled(token);
        auto reader = std::make_unique<ReplayChunkReader>(sessionFolder, context.directory, chunk.relativePath, context.env);
        const double rate = reader->sampleRate();
        const double resume = state.fedEnd ? std::max(*state.fedEnd, startPoint) : startPoint;

        if (state.base && std::max(chunk.start, resume) - *state.fedEnd > LiveTrack::sessionGap) {
            append(state.collected, finishCurrent(current, *state.base, context, state.fed));
            checkCancelled(token);
            auto next = make(context);
            current.withLock([&](auto& value) { value = std::move(next); });
            state.base.reset();
            state.fed = 0;
        }

        if (chunk.start < resume) {
            const double first = std::ceil(rate * (resume - chunk.start) - 0.000001);
            const std::int64_t length = reader->length();
            reader->seek(!(first < static_cast<double>(length)) ? length
                                                                 : std::max<std::int64_t>(static_cast<std::int64_t>(first), 0));
        }

        std::vector<float> buffer;
        try {
            buffer.resize(static_cast<std::size_t>(bufferFrames) * static_cast<std::size_t>(reader->channels()));
        } catch (const std::bad_alloc&) {
            throw AurenError::io("Could not allocate a replay buffer.");
        }

        // Each append is limited on its own, but the chunk's appends run as
        // one batch: one job and one watch on the timer for the whole chunk.
        const auto chunkFeed = std::make_shared<ReplayChunkFeed>(std::move(reader), chunk.start, std::move(buffer),
                                                                 currentSpeech(current), context.progress, state);
        try {
            context.limits.runSteps(
                context.limits.append(), "append",
                [chunkFeed](ReplayStepWatch* watch, std::stop_token batchToken) { chunkFeed->run(watch, batchToken); },
                token);
        } catch (...) {
            chunkFeed->takeInto(state);
            throw;
        }
        chunkFeed->takeInto(state);
    }
    checkCancelled(token);
    append(state.collected, finishCurrent(current, state.base.value_or(startPoint), context, state.fed));
    checkCancelled(token);
}

}  // namespace

std::vector<TranscriptSegment> replay(const Request& request, std::stop_token token) {
    const std::filesystem::path& directory = request.directory;
    const std::string& track = request.track;
    const std::string& locale = request.locale;
    const SpeechBackend backend = request.backend;
    const std::vector<std::string>& contextualStrings = request.contextualStrings;
    const double from = request.from;
    LiveSpeechFactory makeSpeech = request.makeSpeech;
    const std::optional<StopTimeouts>& timeouts = request.timeouts;
    if (!std::isfinite(from)) throw AurenError::invalidInput("The replay start time must be a finite number.");
    const double startPoint = std::max(from, 0.0);
    const SystemEnv& env = request.env;
    const SessionManifest manifest = SessionArchive::readManifest(directory, env);

    std::vector<AudioChunkRecord> chunks;
    for (const auto& chunk : manifest.chunks) {
        if (chunk.track == track && chunk.end > startPoint) chunks.push_back(chunk);
    }
    std::stable_sort(chunks.begin(), chunks.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    const UniqueFD sessionFolder = SessionLockFile::openSessionFolder(directory, env);

    const Context context{directory,
                          track,
                          locale,
                          backend,
                          contextualStrings,
                          makeSpeech ? std::move(makeSpeech) : LiveSpeechFactory(appleSpeechFactory),
                          ReplayLimits(timeouts, request.workers),
                          token,
                          env,
                          std::make_shared<FedProgress>(audioToFeed(chunks, startPoint), request.progress)};
    ReplaySession first;
    try {
        first = make(context);
    } catch (const ReplayTimeout& timeout) {
        throw ReplayIncomplete({}, timeout.message());
    }

    Current current(std::move(first));
    FeedState state;
    try {
        // A stop of the caller cancels the session being fed, so that a
        // pending append or finish ends promptly; nobody waits for that.
        std::stop_callback onCancel(token, [&current, &workers = request.workers.get()] {
            if (const auto session = current.value()) {
                startTask(workers, [speech = session->speech](std::stop_token) { speech->cancel(); });
            }
        });
        feed(chunks, sessionFolder.get(), context, startPoint, current, state);
        return std::move(state.collected);
    } catch (...) {
        const auto error = std::current_exception();
        const double origin = state.base.value_or(startPoint);
        const auto session = current.value();
        if (isCancellation(error) || token.stop_requested()) {
            if (session) session->speech->cancel();
            throw;
        }
        std::vector<TranscriptSegment> salvaged;
        if (session) {
            if (errorIs<ReplayTimeout>(error)) {
                // The session does not respond: it is cancelled without waiting.
                startTask(context.limits.workers(), [speech = session->speech](std::stop_token) { speech->cancel(); });
            } else {
                session->speech->cancel();
            }
            salvaged = shiftedAll(session->finals->value(), origin, track);
        }
        append(state.collected, std::move(salvaged));
        throw ReplayIncomplete(std::move(state.collected), errorDescription(error));
    }
}

}  // namespace auren::TrackReplayer
