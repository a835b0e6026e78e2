// A review's word checks read again in the background, one read at a time.

#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordCheckRefresh.hpp"

#include <optional>
#include <utility>

#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"

namespace auren {

void ReviewWordCheckRefresh::read() {
    if (session_.wordCheckReads().dropForReread()) start();
}

void ReviewWordCheckRefresh::start() {
    ReviewWordCheckReads& reads = session_.wordCheckReads();
    ReviewWordCheckReads::Reader reader = reads.begin();
    const ReviewSession::State& state = session_.state();
    reads.running(launch(session_.main(),
                         task(session_.weak_from_this(), std::move(reader), state.snapshot, state.session)));
}

Task<void> ReviewWordCheckRefresh::task(std::weak_ptr<ReviewSession> weak, ReviewWordCheckReads::Reader reader,
                                        SpeakerSessionSnapshot snapshot, std::filesystem::path session) {
    std::optional<ReviewWordChecks> read;
    try {
        Task<ReviewWordChecks> reading = reader(std::move(snapshot), std::move(session));
        read = co_await std::move(reading);
    } catch (...) {
        // A failed or cancelled read leaves no checks; the guards then take
        // the base as readable and the refusal questions answer nothing.
    }

    const auto self = weak.lock();
    if (!self) co_return;
    const ReviewSession::State& state = self->state();
    switch (self->wordCheckReads().ended(std::move(read), state.snapshot, self->editQueue().closed())) {
    case ReviewWordCheckReads::End::readAgain:
        self->wordCheckRefresh().start();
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
