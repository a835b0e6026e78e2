/*
 * Sets a live track up and tears it down, queues incoming audio, and creates, reuses and drops the
 * speech sessions that turn it into text. Frames enter through push and wait in a queue measured
 * in seconds; startSession takes the session prepared for an epoch or makes one on the spot.
 * prepareSession, push and startSession share the prepared and pushedEpochs records under the
 * state lock, which is released before a session is made or cancelled. A refused frame or a
 * session that cannot be made leads to fallBehind, which closes the input and journals the meeting
 * time to replay from.
 */
#include "AurenMeeting/Live/LiveTracks/LiveTrack.hpp"

#include <algorithm>
#include <utility>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Base/NumberText.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren {

const Log& LiveTrack::log() {
    static const Log logger("recorder");
    return logger;
}

// The tasks start only once the shared pointer exists, because a weak pointer to the track cannot
// be had inside its constructor. Each task holds its queue strongly and the track weakly, so
// waiting on the queue does not keep the track alive.
std::shared_ptr<LiveTrack> LiveTrack::make(Parameters parameters, WorkerPool& workers) {
    auto track = std::make_shared<LiveTrack>(Private{}, std::move(parameters), workers);
    const std::weak_ptr<LiveTrack> weak = track;
    auto speech =
        startTask(workers, [weak, input = track->input_](std::stop_token token) { runSpeech(weak, input, token); });
    auto journal = startTask(workers, [weak, queue = track->journal_](std::stop_token) { runJournal(weak, queue); });
    MutexLock lock(track->tasksMutex_);
    track->tasks_.speech = std::move(speech);
    track->tasks_.journal = std::move(journal);
    return track;
}

LiveTrack::LiveTrack(Private, Parameters parameters, WorkerPool& workers)
    : p_(std::move(parameters)),
      workers_(workers),
      input_(std::make_shared<WorkQueue<LiveInput>>(p_.queueSeconds,
                                                    [](const LiveInput& item) {
                                                        // Only frames have weight, by their duration: at the
                                                        // default capacity of 30 s, frames of 0.1 s fill the
                                                        // queue after about 300. The journal queue below
                                                        // likewise counts a finished phrase as 1 and a
                                                        // behind item as 0.
                                                        const auto* frame = std::get_if<FrameInput>(&item);
                                                        return frame ? frame->frame.duration() : 0.0;
                                                    })),
      journal_(std::make_shared<WorkQueue<JournalItem>>(
          static_cast<double>(std::max<std::int64_t>(p_.journalCapacity, 1)),
          [](const JournalItem& item) { return std::holds_alternative<FinalizedItem>(item) ? 1.0 : 0.0; })) {}

LiveTrack::~LiveTrack() {
    // The threads hold the track weakly and end at their next step; this may
    // be one of them, so none is waited for. Sessions still open are
    // cancelled on a thread of their own: a session's cancel waits for its
    // result thread, which may be the one running this destructor.
    input_->cancel();
    journal_->cancel();
    if (tasks_.speech) tasks_.speech->cancel();
    for (const auto& [serial, task] : tasks_.finishing) task.cancel();
    std::vector<std::shared_ptr<LiveSpeechSession>> open;
    // No lock is taken: once the last shared owner is gone, weak.lock() in the tasks and update
    // handlers yields null, so they no longer reach this state.
    for (auto& [serial, record] : state_.sessions) {
        if (record.session) open.push_back(std::move(record.session));
    }
    if (!open.empty()) {
        startTask(workers_, [open = std::move(open)](std::stop_token) {
            for (const auto& session : open) session->cancel();
        });
    }
}

// ---- Status values

TranscriptionState LiveTrack::transcription() const {
    MutexLock lock(stateMutex_);
    return state_.behindFrom ? TranscriptionState::behind : TranscriptionState::live;
}

std::optional<double> LiveTrack::lastFinalized() const {
    MutexLock lock(stateMutex_);
    return state_.lastFinalized;
}

std::optional<std::string> LiveTrack::lastPhrase() const {
    MutexLock lock(stateMutex_);
    return state_.lastPhrase;
}

// ---- Helpers

TranscriptSegment LiveTrack::shifted(TranscriptSegment segment, double offset, const std::string& track) {
    // With an offset of 12.5 s, a word at 0.4 to 0.9 s moves to 12.9 to 13.4 s.
    segment.start += offset;
    segment.end += offset;
    for (auto& word : segment.words) {
        word.start += offset;
        word.end += offset;
    }
    segment.track = track;
    return segment;
}

std::string LiveTrack::clause(std::string_view description) {
    // Callers put their own full stop after the text, so "Model missing." has to come back as
    // "Model missing". A text of nothing but dots comes back empty.
    std::string text = Unicode::trimmedWhitespace(description);
    while (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

std::string LiveTrack::clause(const std::exception_ptr& error) { return clause(errorDescription(error)); }

// ---- Input

void LiveTrack::push(const PCMFrame& frame, std::int64_t epoch) {
    {
        MutexLock lock(stateMutex_);
        // Marked before the frame is queued, so that prepareSession cannot move this epoch's
        // session to a later epoch while its audio still waits. Epochs without a prepared session
        // need no mark.
        if (state_.prepared.contains(epoch)) state_.pushedEpochs.insert(epoch);
    }
    if (input_->push(FrameInput{frame, epoch})) return;
    // Refused: a closed queue (finishing, cancelled or already behind) drops
    // the frame without a word.
    if (input_->snapshot().closed) return;
    {
        MutexLock lock(stateMutex_);
        if (state_.behindFrom || state_.cancelled) return;
    }
    p_.reporter.message("Transcription is behind on " + p_.track +
                        "; recording continues and saved audio will be processed after stop.");
    fallBehind(frame.startTime(), "queueFull");
}

void LiveTrack::pushBoundary() { input_->push(BoundaryInput{}, true); }

void LiveTrack::fallBehind(double from, const std::string& reason) {
    {
        MutexLock lock(stateMutex_);
        // The time only ever moves earlier. When the track is behind from 40 s, a loss at 25 s
        // replaces it and is journaled too, while one at 60 s is ignored, as is an equal or NaN
        // time.
        if (state_.cancelled || (state_.behindFrom && !(from < *state_.behindFrom))) return;
        state_.behindFrom = from;
        if (!state_.volatileText.entries.empty()) {
            state_.volatileText.entries.clear();
            publishVolatile();
        }
    }
    log().notice("Live %{public}s transcription behind from %{public}f s (%{public}s)",
                 {p_.track, NumberText::fixed(from, 6), reason});
    // Forced, so that a journal queue full of phrases cannot refuse the item. Both queue calls
    // come after the state lock is released.
    journal_->push(BehindItem{from, reason}, true);
    input_->cancel();
}

void LiveTrack::publishVolatile() {
    if (p_.onVolatile) p_.onVolatile(p_.track, state_.volatileText.segments());
}

// ---- Sessions

void LiveTrack::prepareSession(std::int64_t epoch, double epochStart, std::stop_token token) {
    {
        MutexLock lock(stateMutex_);
        if (state_.cancelled || state_.behindFrom || state_.prepared.contains(epoch)) return;
        // A session prepared for an earlier epoch that never got audio serves
        // this one.
        for (const auto& [earlier, serial] : state_.prepared) {
            // The map is ordered by epoch, so the search ends at the first one that is not
            // earlier. If serial 0 was prepared for epoch 0 and no frame of it came, preparing
            // epoch 1 just files serial 0 under 1.
            if (earlier >= epoch) break;
            if (state_.pushedEpochs.contains(earlier)) continue;
            // Copied first, because erasing the entry would leave earlier and serial referring to
            // freed memory. The loop must also end here, as its iterator is no longer valid.
            const std::int64_t unused = earlier;
            const std::int64_t moved = serial;
            state_.prepared.erase(unused);
            state_.prepared[epoch] = moved;
            return;
        }
    }
    std::int64_t serial = 0;
    try {
        serial = makeSession(token);
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        // An error that arrives after a stop was requested counts as the cancellation: the user is
        // not told and the track does not fall behind.
        if (token.stop_requested()) throw CancellationError();
        const std::string reason = clause(std::current_exception());
        p_.reporter.message(epoch == 0 ? "Live " + p_.track + " transcription unavailable: " + reason +
                                             ". Recording will continue and transcription will be retried after stop."
                                       : "Live " + p_.track + " transcription could not restart: " + reason +
                                             ". The rest is transcribed from the saved audio after stop.");
        fallBehind(epochStart, "sessionUnavailable");
        return;
    }
    if (token.stop_requested()) {
        // makeSession has already stored the session, so it must be taken out again as well as
        // cancelled.
        discardSession(serial);
        throw CancellationError();
    }
    bool superfluous = false;
    {
        MutexLock lock(stateMutex_);
        // Checked again because the lock was free while the session was being made: another call
        // may have prepared this epoch, or the track may have been cancelled.
        superfluous = state_.prepared.contains(epoch) || state_.cancelled;
        if (!superfluous) state_.prepared[epoch] = serial;
    }
    if (superfluous) discardSession(serial);
}

std::int64_t LiveTrack::makeSession(std::stop_token token) {
    std::int64_t serial = 0;
    {
        MutexLock lock(stateMutex_);
        // Drawn before the session exists because its update handler needs it. A failed attempt
        // merely leaves a gap in the numbers; sessions still sort in the order they were begun,
        // which result() relies on for equal start times.
        serial = state_.nextSerial++;
    }
    // Held weakly, since the track owns the session and a strong pointer in its handler could keep
    // both alive for good.
    TranscriptUpdateHandler onUpdate = [weak = weak_from_this(), serial](const TranscriptUpdate& update) {
        const auto self = weak.lock();
        if (!self) return;
        if (update.isFinal) {
            self->finalized(update.segment, serial);
        } else {
            self->heard(update.segment, serial);
        }
    };
    auto session = p_.makeSpeech(p_.locale, p_.backend, p_.contextualStrings, std::move(onUpdate), token);
    bool cancelled = false;
    {
        MutexLock lock(stateMutex_);
        cancelled = state_.cancelled;
    }
    // A cancel that came while the session was being made could not find it in the map, so it is
    // cancelled here.
    if (cancelled || token.stop_requested()) {
        session->cancel();
        throw CancellationError();
    }
    std::optional<std::string> engine = session->engine();
    MutexLock lock(stateMutex_);
    state_.sessions[serial] = SessionRecord{std::move(session), std::move(engine)};
    return serial;
}

void LiveTrack::discardSession(std::int64_t serial) {
    std::shared_ptr<LiveSpeechSession> session;
    {
        MutexLock lock(stateMutex_);
        const auto record = state_.sessions.find(serial);
        if (record == state_.sessions.end()) return;
        // Moved out so that cancel, which waits for the session's result thread, runs without the
        // state lock. A serial no longer in the map is ignored.
        session = std::move(record->second.session);
        state_.sessions.erase(record);
    }
    if (session) session->cancel();
}

std::optional<std::int64_t> LiveTrack::startSession(std::int64_t epoch, double at, std::stop_token token) {
    std::optional<std::int64_t> serial;
    {
        MutexLock lock(stateMutex_);
        // The prepared session serves only the first start of its epoch. If a gap later ends it,
        // the next start in the same epoch finds nothing prepared and makes a new session.
        state_.pushedEpochs.erase(epoch);
        if (const auto prepared = state_.prepared.find(epoch); prepared != state_.prepared.end()) {
            serial = prepared->second;
            state_.prepared.erase(prepared);
        }
    }
    if (!serial) {
        try {
            serial = makeSession(token);
        } catch (const CancellationError&) {
            // No message here, unlike the failure below. If the whole track was cancelled,
            // fallBehind returns without recording anything.
            fallBehind(at, "sessionUnavailable");
            return std::nullopt;
        } catch (...) {
            p_.reporter.message("Live " + p_.track + " transcription could not restart: " +
                                clause(std::current_exception()) +
                                ". The rest is transcribed from the saved audio after stop.");
            fallBehind(at, "sessionUnavailable");
            return std::nullopt;
        }
    }
    MutexLock lock(stateMutex_);
    // Ties the session's time 0 to the meeting time, so results can be shifted later: with at =
    // 90, a phrase at 2 s belongs at 92 s.
    if (const auto record = state_.sessions.find(*serial); record != state_.sessions.end()) record->second.base = at;
    state_.current = serial;
    return serial;
}

}  // namespace auren
