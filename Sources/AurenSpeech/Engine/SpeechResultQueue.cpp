/*
 * Forwards the operations of a result sequence to one ClosableQueue, so order, blocking and the
 * rule that the first ending counts all rest on that queue.
 */
#include "AurenSpeech/Engine/SpeechResultQueue.hpp"

#include <utility>

namespace auren {

void SpeechResultQueue::push(SpeechResult result) { results_.offer(std::move(result)); }

void SpeechResultQueue::finish() { results_.close(); }

void SpeechResultQueue::fail(std::exception_ptr error) { results_.close(std::move(error)); }

void SpeechResultQueue::cancel() { results_.cancel(); }

std::optional<SpeechResult> SpeechResultQueue::next(std::stop_token token) { return results_.next(std::move(token)); }

}  // namespace auren
