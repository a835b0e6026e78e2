/*
 * Runs the loop that moves analysis results into the collector and links both ends: trouble with
 * the results also stops the audio side.
 */
#include "AurenSpeech/Sessions/ResultTask.hpp"

#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"

namespace auren::ResultTask {

TaskHandle<void> consume(std::shared_ptr<ResultCollector> collector, std::shared_ptr<SpeechAnalyzer> analyzer,
                         std::shared_ptr<BoundedInput<AnalyzerInput>> input) {
    return startTask(WorkerPool::current(), [collector = std::move(collector), analyzer = std::move(analyzer),
                       input = std::move(input)](std::stop_token token) {
        try {
            while (auto result = analyzer->nextResult(token)) collector->accept(*result);
        } catch (...) {
            // Fails the input first, so a blocked sender wakes with the real cause.
            if (input) input->fail(std::current_exception());
            analyzer->cancelAndFinishNow();
            throw;
        }
        // A finished or cancelled session has already ended its input, so running out of results
        // is normal then.
        if (!input || input->isEnded()) return;
        const auto early = AurenError::incomplete("Speech results ended before audio input was finished.");
        input->fail(std::make_exception_ptr(early));
        analyzer->cancelAndFinishNow();
        throw early;
    });
}

}  // namespace auren::ResultTask
