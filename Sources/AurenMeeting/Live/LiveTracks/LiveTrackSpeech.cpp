/*
 * Feeds a track's queued audio to a succession of recogniser sessions and takes in what they
 * recognise. For each item, feed decides whether the current session must end, sessionToFeed
 * starts one when none is current, and append hands the frame over on the session's own time axis.
 * Results come back through heard and finalized, possibly on other threads, so the shared state is
 * guarded by stateMutex_. A failed append cancels the session, marks the track as behind and ends
 * the feeding loop.
 */
#include <algorithm>
#include <utility>

#include "AurenAudio/Recording/FrameContinuity.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Base/Overloaded.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenMeeting/Live/LiveTracks/LiveTrack.hpp"

namespace auren {

namespace {

// The characters of the latest phrase kept for the status.
constexpr std::size_t phraseCharacters = 200;

// The frame without its first `dropFrames` sample frames, restamped to
// `start`; nothing when that is not a valid frame.
std::optional<PCMFrame> liveTrimmedFrame(const PCMFrame& frame, std::int64_t dropFrames, double start) {
    try {
        return frame.trimmed(dropFrames, start);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

void LiveTrack::runSpeech(const std::weak_ptr<LiveTrack>& weak, const std::shared_ptr<WorkQueue<LiveInput>>& input,
                          std::stop_token token) {
    FeedPosition position;
    while (auto item = input->next(token)) {
        const auto self = weak.lock();
        if (!self) return;
        if (!self->feed(std::move(*item), position, token)) break;
    }
    // Reached when the input ends and when feed refuses to go on; a session still current is
    // finished in both cases. After speechFailed none is current, so nothing happens here.
    if (const auto self = weak.lock()) self->endCurrent();
}

void LiveTrack::endCurrent() {
    std::optional<std::int64_t> current;
    {
        MutexLock lock(stateMutex_);
        // Taking the serial out under the lock means a session is handed to finishLater once,
        // however often this is called, and finishLater runs unlocked.
        current = std::exchange(state_.current, std::nullopt);
    }
    if (current) finishLater(*current);
}

bool LiveTrack::feed(LiveInput item, FeedPosition& position, std::stop_token token) {
    // Where the last frame fed ended; only this loop moves it.
    std::optional<double> lastFedEnd;
    {
        MutexLock lock(stateMutex_);
        if (state_.behindFrom || state_.cancelled) return false;
        lastFedEnd = state_.lastFedEnd;
    }
    if (std::holds_alternative<BoundaryInput>(item)) {
        endCurrent();
        // The next frame then skips the comparison with lastFedEnd and keeps its own start time.
        position.firstFrame = true;
        return true;
    }
    auto& [incoming, epoch] = std::get<FrameInput>(item);
    std::optional<PCMFrame> frame = incoming;

    // Across a boundary or a change of epoch the old end time says nothing about the new frame, so
    // it is not aligned and gets a new session.
    if (position.firstFrame || epoch != position.epoch) {
        endCurrent();
    } else {
        frame = alignedToFed(incoming, lastFedEnd);
        if (!frame) {
            position.firstFrame = false;
            // Nothing of the frame is left to feed, but that is no failure: true keeps the loop
            // running.
            return true;
        }
    }

    const auto session = sessionToFeed(epoch, frame->startTime(), token);
    if (!session || !append(*session, *frame, token)) return false;
    position.epoch = epoch;
    position.firstFrame = false;
    return true;
}

std::optional<PCMFrame> LiveTrack::alignedToFed(const PCMFrame& incoming, std::optional<double> lastFedEnd) {
    const auto decision = FrameContinuity::classify(incoming.startTime(), static_cast<std::int64_t>(incoming.frameCount()),
                                                    incoming.sampleRate(), lastFedEnd);
    const double expected = lastFedEnd.value_or(incoming.startTime());
    return std::visit(
        Overloaded{
            [&](const FrameContinuity::Contiguous&) -> std::optional<PCMFrame> {
                // Stamped with the exact end of the last frame, so small timing differences do not
                // reach the session: with an end of 10.000, a contiguous frame at 10.004 is fed as
                // 10.000.
                if (auto stamped = liveTrimmedFrame(incoming, 0, expected)) return stamped;
                return incoming;
            },
            [&](const FrameContinuity::Gap& gap) -> std::optional<PCMFrame> {
                // A gap up to sessionGap stays inside the session as a jump in time; a longer one
                // ends it, and sessionToFeed then starts another at this frame.
                if (gap.seconds > sessionGap) endCurrent();
                return incoming;
            },
            [&](const FrameContinuity::Overlap& overlap) -> std::optional<PCMFrame> {
                // With 480 frames, an overlap of 480 drops the whole frame, while one of 120
                // leaves 360 that start at lastFedEnd.
                if (overlap.dropFrames >= static_cast<std::int64_t>(incoming.frameCount())) return std::nullopt;
                return liveTrimmedFrame(incoming, overlap.dropFrames, expected);
            },
        },
        decision);
}

std::optional<LiveTrack::FedSession> LiveTrack::sessionToFeed(std::int64_t epoch, double at, std::stop_token token) {
    bool needsSession = false;
    {
        MutexLock lock(stateMutex_);
        needsSession = !state_.current;
    }
    if (needsSession && !startSession(epoch, at, token)) return std::nullopt;

    // The lock was free while startSession ran, so the state is read again: the session may be
    // gone by now.
    MutexLock lock(stateMutex_);
    if (!state_.current) return std::nullopt;
    const std::int64_t serial = *state_.current;
    const auto record = state_.sessions.find(serial);
    if (record == state_.sessions.end() || !record->second.session) return std::nullopt;
    // Without a recorded base this frame's start serves as one, which puts the frame at 0 on the
    // session's axis.
    return FedSession{serial, record->second.session, record->second.base.value_or(at)};
}

bool LiveTrack::append(const FedSession& fed, const PCMFrame& frame, std::stop_token token) {
    const double start = frame.startTime();
    const double duration = frame.duration();
    try {
        // With a base of 30.0, a frame at 31.5 is appended at 1.5; a start before the base is held
        // at 0. The lock is not held here, because the session may call heard or finalized, which
        // take it.
        fed.session->append(PCMFrame(frame.sharedSamples(), frame.sampleRate(), frame.channels(),
                                     std::max(start - fed.base, 0.0)),
                            token);
    } catch (...) {
        speechFailed(fed, start, std::current_exception(), token);
        return false;
    }

    MutexLock lock(stateMutex_);
    if (const auto record = state_.sessions.find(fed.serial); record != state_.sessions.end()) {
        record->second.fed += duration;
    }
    // Kept in meeting time and moved only after a successful append, since alignedToFed measures
    // the next frame against it.
    state_.lastFedEnd = start + duration;
    return true;
}

void LiveTrack::speechFailed(const FedSession& fed, double from, const std::exception_ptr& error,
                             std::stop_token token) {
    {
        MutexLock lock(stateMutex_);
        // An append that throws because the track is being cancelled or stopped is not reported
        // and does not put the track behind.
        if (state_.cancelled) return;
    }
    if (token.stop_requested()) return;
    p_.reporter.message("Live transcription paused for " + p_.track + ": " + clause(error) +
                        ". Audio remains on disk.");
    {
        MutexLock lock(stateMutex_);
        // Cleared before the cancel, so that the session is no longer the current one while it is
        // being cancelled.
        state_.current.reset();
    }
    fed.session->cancel();
    {
        MutexLock lock(stateMutex_);
        if (const auto record = state_.sessions.find(fed.serial); record != state_.sessions.end()) {
            // Only the session is dropped; the record stays with its finals and base, and heard
            // ignores late volatile words once the session is empty.
            record->second.session.reset();
        }
    }
    // Counted from the start of the frame that failed, so that frame belongs to the incomplete
    // part.
    fallBehind(from, "speechFailed");
}

// ---- Recogniser updates, on whatever thread the session calls back on

void LiveTrack::heard(const TranscriptSegment& segment, std::int64_t serial) {
    if (!p_.onVolatile) return;
    MutexLock lock(stateMutex_);
    if (state_.cancelled || state_.behindFrom) return;
    const auto record = state_.sessions.find(serial);
    if (record == state_.sessions.end() || !record->second.session) return;
    if (state_.volatileText.addVolatile(shifted(segment, record->second.base.value_or(0), p_.track), serial)) {
        publishVolatile();
    }
}

// Unlike heard, this accepts results after a cancel, a fall behind or the loss of the session, so
// late final text is kept. Without a record the base is 0 and the phrase is not added to any
// finals.
void LiveTrack::finalized(const TranscriptSegment& segment, std::int64_t serial) {
    TranscriptSegment final;
    {
        MutexLock lock(stateMutex_);
        const auto record = state_.sessions.find(serial);
        const double base = record == state_.sessions.end() ? 0 : record->second.base.value_or(0);
        final = shifted(segment, base, p_.track);
        if (record != state_.sessions.end()) record->second.finals.push_back(final);
        // The maximum keeps this from moving back when a phrase with an earlier end arrives later.
        state_.lastFinalized =
            state_.lastFinalized ? std::max(*state_.lastFinalized, final.end) : final.end;
        state_.lastPhrase = Graphemes::prefix(final.text, phraseCharacters);
        state_.volatileText.final(final);
    }
    if (p_.showPhrases) p_.reporter.phrase(final, p_.track);
    if (journal_->push(FinalizedItem{final})) return;
    // A refused push means journalItem will not see this phrase, so its two duties, noting the
    // hole and releasing the volatile text, are done here.
    noteJournalHole(final.start, "journalFull");
    releaseVolatile(final.id);
}

}  // namespace auren
