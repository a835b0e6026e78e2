/*
 * Audio threads push frames through emit(), which offers them to a bounded stream and turns a full
 * queue into a counted drop or the end of the stream. The ended flag is only a quick check there:
 * if end() runs between that check and the offer, the stream itself answers terminated and the
 * frame is discarded.
 */
#include "AurenAudio/Capture/CaptureReceiver.hpp"

#include "AurenCore/Base/AurenError.hpp"

namespace auren {

CaptureReceiver::CaptureReceiver(double origin, std::shared_ptr<CapturedAudioStream> continuation,
                                 CaptureOverflow overflow)
    : originValue_(origin), continuation_(std::move(continuation)), overflow_(overflow) {}

void CaptureReceiver::emit(const std::string& track, PCMFrame frame) {
    if (ended_.value()) return;
    const bool followsDrop = drops_.withLock([&](Drops& drops) { return drops.pending.contains(track); });
    switch (continuation_->offer(CapturedAudio{track, std::move(frame), followsDrop, std::nullopt})) {
        case CapturedAudioStream::Offer::accepted:
            // The mark goes only when a frame gets through. If frame 1 is queued, 2 and 3 are
            // dropped and 4 is queued, the count is 2 and frame 4 carries followsDrop.
            if (followsDrop) drops_.withLock([&](Drops& drops) { drops.pending.erase(track); });
            break;
        case CapturedAudioStream::Offer::full:
            if (overflow_ == CaptureOverflow::dropAndCount) {
                drops_.withLock([&](Drops& drops) {
                    drops.counts[track] += 1;
                    drops.pending.insert(track);
                });
            } else {
                end(AurenError::incomplete(std::string(overflowMessage)));
            }
            break;
        case CapturedAudioStream::Offer::terminated:
            break;
    }
}

// The flag is set and the stream finished under one lock, so of two racing endings the first one's
// error is kept.
void CaptureReceiver::end(std::exception_ptr error) {
    ended_.withLock([&](bool& ended) {
        if (ended) return;
        ended = true;
        continuation_->finish(std::move(error));
    });
}

void CaptureReceiver::finish() { end(std::exception_ptr()); }

std::int64_t CaptureReceiver::droppedBuffers(std::optional<std::string_view> track) const {
    return drops_.withLock([&](Drops& drops) -> std::int64_t {
        if (track) {
            const auto found = drops.counts.find(*track);
            return found != drops.counts.end() ? found->second : 0;
        }
        std::int64_t total = 0;
        for (const auto& [name, count] : drops.counts) total += count;
        return total;
    });
}

}  // namespace auren
