/*
 * Feeds one track's queued audio frames into speech sessions and takes back the text they
 * recognise. The queue loop hands its items to `feed`, which ends the current session at a
 * boundary, a new epoch or a long gap, starts one when none is current, and appends the frame in
 * session time. Results return through `heard` and `finalized`, which find the session by its
 * serial and shift the segment by that session's base. The loop and the callbacks share `state_`
 * under `stateMutex_`, which is released while a session is started, fed or cancelled.
 */
#include <algorithm>
#include <utility>

#include "AurenAudio/Recording/FrameContinuity.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Overloaded.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenMeeting/LiveTracks/LiveTrack.hpp"

namespace auren {

namespace {

// The characters of the latest phrase kept for the status.
constexpr std::size_t phraseCharacters = 200;

// The frame with its samples restamped to `start`; nothing when that is not a
// valid frame.
std::optional<PCMFrame> restamped(const PCMFrame& frame, double start) {
    // The constructor throws for values it does not accept; turning that into nothing lets `feed`
    // keep the frame as it arrived.
    try {
        return PCMFrame(frame.sharedSamples(), frame.sampleRate(), frame.channels(), start);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The frame without its first `dropFrames` sample frames (all channels),
// starting at `start`; nothing when that is not a valid frame.
std::optional<PCMFrame> trimmed(const PCMFrame& frame, std::int64_t dropFrames, double start) {
    // Samples of all channels lie together, so dropping 100 frames of stereo skips 200 floats.
    // `dropFrames` must not exceed the frame count, or the range would start past the end; `feed`
    // checks this before calling.
    const auto skip = static_cast<std::size_t>(dropFrames) * static_cast<std::size_t>(frame.channels());
    std::vector<float> rest(frame.samples().begin() + static_cast<std::ptrdiff_t>(skip), frame.samples().end());
    try {
        return PCMFrame(std::move(rest), frame.sampleRate(), frame.channels(), start);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

// The track is locked anew for each item, so waiting on the queue does not keep it alive.
void LiveTrack::runSpeech(const std::weak_ptr<LiveTrack>& weak, const std::shared_ptr<WorkQueue<LiveInput>>& input,
                          std::stop_token token) {
    FeedPosition position;
    while (auto item = input->next(token)) {
        const auto self = weak.lock();
        if (!self) return;
        if (!self->feed(std::move(*item), position, token)) break;
    }
    // After a failed append nothing is current any more, so this finishes only a session that was
    // still in use.
    if (const auto self = weak.lock()) self->endCurrent();
}

void LiveTrack::endCurrent() {
    std::optional<std::int64_t> current;
    {
        std::lock_guard lock(stateMutex_);
        // Reading and clearing the serial in one locked step keeps two callers from finishing the
        // same session.
        current = std::exchange(state_.current, std::nullopt);
    }
    if (current) finishLater(*current);
}

// False tells the loop to stop; true means go on, also when the item was a boundary or a frame
// with nothing new in it.
bool LiveTrack::feed(LiveInput item, FeedPosition& position, std::stop_token token) {
    // Where the last frame fed ended; only this loop moves it.
    std::optional<double> lastFedEnd;
    {
        std::lock_guard lock(stateMutex_);
        if (state_.behindFrom || state_.cancelled) return false;
        lastFedEnd = state_.lastFedEnd;
    }
    if (std::holds_alternative<BoundaryInput>(item)) {
        endCurrent();
        // The next frame then skips the continuity check, so a pause around the boundary counts
        // neither as a gap nor as an overlap.
        position.firstFrame = true;
        return true;
    }
    auto& [incoming, epoch] = std::get<FrameInput>(item);
    std::optional<PCMFrame> frame = incoming;

    if (position.firstFrame || epoch != position.epoch) {
        endCurrent();
    } else {
        const auto decision = FrameContinuity::classify(incoming.startTime(),
                                                        static_cast<std::int64_t>(incoming.frameCount()),
                                                        incoming.sampleRate(), lastFedEnd);
        const double expected = lastFedEnd.value_or(incoming.startTime());
        const bool skip = std::visit(
            Overloaded{
                [&](const FrameContinuity::Contiguous&) {
                    // The frame takes the previous end as its start, so a small difference between
                    // the two does not reach the session.
                    if (auto stamped = restamped(incoming, expected)) frame = std::move(stamped);
                    return false;
                },
                [&](const FrameContinuity::Gap& gap) {
                    // After a shorter gap the session goes on, and the frame keeps its own later
                    // start, so the pause stays visible in session time.
                    if (gap.seconds > sessionGap) endCurrent();
                    return false;
                },
                [&](const FrameContinuity::Overlap& overlap) {
                    // With 1,600 incoming frames, an overlap of 1,600 or more leaves nothing new
                    // and the frame is skipped; an overlap of 400 feeds the last 1,200, starting
                    // at `expected`.
                    if (overlap.dropFrames >= static_cast<std::int64_t>(incoming.frameCount())) return true;
                    frame = trimmed(incoming, overlap.dropFrames, expected);
                    return !frame.has_value();
                },
            },
            decision);
        if (skip) {
            // `lastFedEnd` stays as it was, so the next frame is still measured against the last
            // audio really fed.
            position.firstFrame = false;
            return true;
        }
    }

    bool needsSession = false;
    {
        std::lock_guard lock(stateMutex_);
        needsSession = !state_.current;
    }
    if (needsSession && !startSession(epoch, frame->startTime(), token)) return false;

    std::int64_t serial = 0;
    std::shared_ptr<LiveSpeechSession> session;
    double base = frame->startTime();
    {
        std::lock_guard lock(stateMutex_);
        // The lock was free while the session was being started, so the current serial and its
        // session are looked up afresh.
        if (!state_.current) return false;
        serial = *state_.current;
        const auto record = state_.sessions.find(serial);
        if (record == state_.sessions.end() || !record->second.session) return false;
        session = record->second.session;
        base = record->second.base.value_or(base);
    }

    const double start = frame->startTime();
    const double duration = frame->duration();
    try {
        // A session counts time from its base: with a base of 120 s, a frame at 121.5 s goes in at
        // 1.5 s. A start before the base is raised to 0.
        session->append(PCMFrame(frame->sharedSamples(), frame->sampleRate(), frame->channels(),
                                 std::max(start - base, 0.0)),
                        token);
    } catch (...) {
        const auto error = std::current_exception();
        bool cancelled = false;
        {
            std::lock_guard lock(stateMutex_);
            cancelled = state_.cancelled;
        }
        // An error that comes with a cancellation or a stop request ends the loop without a
        // message and without falling behind.
        if (!cancelled && !token.stop_requested()) {
            p_.reporter.message("Live transcription paused for " + p_.track + ": " + clause(error) +
                                ". Audio remains on disk.");
            {
                std::lock_guard lock(stateMutex_);
                // Cleared before the session is cancelled, so that the closing `endCurrent` of the
                // loop does not try to finish a failed session.
                state_.current.reset();
            }
            session->cancel();
            {
                std::lock_guard lock(stateMutex_);
                if (const auto record = state_.sessions.find(serial); record != state_.sessions.end()) {
                    // The record itself stays, with its base and finals; without a session,
                    // `heard` ignores further volatile text for this serial.
                    record->second.session.reset();
                }
            }
            fallBehind(start, "speechFailed");
        }
        return false;
    }

    {
        std::lock_guard lock(stateMutex_);
        if (const auto record = state_.sessions.find(serial); record != state_.sessions.end()) {
            record->second.fed += duration;
        }
        state_.lastFedEnd = start + duration;
    }
    position.epoch = epoch;
    position.firstFrame = false;
    return true;
}

// ---- Recogniser updates, on whatever thread the session calls back on

void LiveTrack::heard(const TranscriptSegment& segment, std::int64_t serial) {
    if (!p_.onVolatile) return;
    std::lock_guard lock(stateMutex_);
    if (state_.cancelled || state_.behindFrom) return;
    const auto record = state_.sessions.find(serial);
    if (record == state_.sessions.end() || !record->second.session) return;
    // Published with the lock still held, so publications follow the order in which the text
    // changed.
    if (state_.volatileText.addVolatile(shifted(segment, record->second.base.value_or(0), p_.track), serial)) {
        publishVolatile();
    }
}

// Unlike `heard`, this takes text even after a cancellation, after falling behind or once the
// session pointer is gone. A serial without a record is shifted by 0.
void LiveTrack::finalized(const TranscriptSegment& segment, std::int64_t serial) {
    TranscriptSegment final;
    {
        std::lock_guard lock(stateMutex_);
        const auto record = state_.sessions.find(serial);
        const double base = record == state_.sessions.end() ? 0 : record->second.base.value_or(0);
        final = shifted(segment, base, p_.track);
        if (record != state_.sessions.end()) record->second.finals.push_back(final);
        // Moves forward only: a segment ending at 40 s that arrives after one ending at 42 s
        // leaves the value at 42.
        state_.lastFinalized =
            state_.lastFinalized ? std::max(*state_.lastFinalized, final.end) : final.end;
        state_.lastPhrase = Graphemes::prefix(final.text, phraseCharacters);
        state_.volatileText.final(final);
    }
    if (p_.showPhrases) p_.reporter.phrase(final, p_.track);
    // A segment the journal does not take is noted as a hole from its start, and its volatile text
    // is released here.
    if (journal_->push(FinalizedItem{final})) return;
    noteJournalHole(final.start, "journalFull");
    releaseVolatile(final.id);
}

}  // namespace auren
