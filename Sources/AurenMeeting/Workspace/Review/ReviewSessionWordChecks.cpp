// ReviewSession's word checks: which are ready for the snapshot shown, and
// the one background read of them at a time.

#include "AurenMeeting/Workspace/Review/ReviewSession.hpp"

#include <utility>

namespace auren {

void ReviewSession::readWordChecks() {
    requireMainThread();
    if (wordCheckReads_.dropForReread()) startWordChecksRead();
}

void ReviewSession::startWordChecksRead() {
    requireMainThread();
    // The read works on copies: the session may adopt another snapshot, or
    // go, while it runs.
    WordChecksReader reader = wordCheckReads_.begin();
    wordCheckReads_.running(
        launch(main_, wordChecksReadTask(weak_from_this(), std::move(reader), state_.snapshot, state_.session)));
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
    const State& state = self->state();
    switch (self->wordCheckReads_.ended(std::move(read), state.snapshot, self->editQueue_.closed())) {
    case ReviewWordCheckReads::End::readAgain:
        self->startWordChecksRead();
        co_return;
    case ReviewWordCheckReads::End::dropped:
        co_return;
    case ReviewWordCheckReads::End::taken:
        break;
    }
    if (state.onChange) {
        const auto onChange = state.onChange;  // a copy: the call may replace it
        onChange();
    }
}

}  // namespace auren
