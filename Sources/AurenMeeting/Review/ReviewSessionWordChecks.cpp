// ReviewSession's word checks: which are ready for the snapshot shown, and
// the one background read of them at a time.

#include "AurenMeeting/Review/ReviewSession.hpp"

#include <utility>

namespace auren {

const ReviewWordChecks* ReviewSession::readyChecks() const {
    requireMainThread();
    if (!state_.wordChecks || state_.wordChecks->key != WordChecks::keyOf(state_.snapshot)) return nullptr;
    return &*state_.wordChecks;
}

void ReviewSession::readWordChecks() {
    requireMainThread();
    state_.wordChecks.reset();
    if (state_.wordChecksRead) {
        state_.wordChecksStale = true;
        return;
    }
    startWordChecksRead();
}

void ReviewSession::startWordChecksRead() {
    requireMainThread();
    state_.wordChecksStale = false;
    ++state_.wordChecksReads;
    // The read works on copies: the session may adopt another snapshot, or
    // go, while it runs.
    state_.wordChecksRead = launch(main_, wordChecksReadTask(weak_from_this(), state_.wordChecksReader,
                                                             state_.snapshot, state_.session));
}

Task<void> ReviewSession::wordChecksReadTask(std::weak_ptr<ReviewSession> weak, WordChecksReader reader,
                                             SpeakerSessionSnapshot snapshot, std::filesystem::path session) {
    std::optional<WordChecks> read;
    try {
        Task<WordChecks> reading = reader(std::move(snapshot), std::move(session));
        read = co_await std::move(reading);
    } catch (...) {
        // A failed or cancelled read leaves no checks; the guards then take
        // the base as readable and the refusal questions answer nothing.
    }

    const auto self = weak.lock();
    if (!self) co_return;
    State& state = self->state();
    state.wordChecksRead.reset();
    if (state.closed) co_return;
    if (state.wordChecksStale) {
        self->startWordChecksRead();
        co_return;
    }
    if (!read || read->key != WordChecks::keyOf(state.snapshot)) co_return;
    state.wordChecks = std::move(read);
    state.checks.clear();
    if (state.onChange) {
        const auto onChange = state.onChange;  // a copy: the call may replace it
        onChange();
    }
}

}  // namespace auren
