#pragma once

#include <memory>

#include "AurenCore/Concurrency/TaskHandle.hpp"
#include "AurenSpeech/Engine/AnalyzerInput.hpp"
#include "AurenSpeech/Engine/SpeechAnalyzer.hpp"
#include "AurenSpeech/Engine/ResultCollector.hpp"
#include "AurenSpeech/Sessions/BoundedInput.hpp"

namespace auren {

namespace ResultTask {

// Starts the task that feeds an analysis' results, in order, into the
// collector, each applied before the next is taken. When the results end
// while a live input (`input`, none for a file) has not ended, the analysis
// stopped early: the task fails the input with "Speech results ended before
// audio input was finished.", cancels the analyzer and ends with that error.
// An error of the results fails the input likewise, cancels the analyzer and
// ends the task with it. Cancelling the task stops its waiting for results.
TaskHandle<void> consume(std::shared_ptr<ResultCollector> collector, std::shared_ptr<SpeechAnalyzer> analyzer,
                         std::shared_ptr<BoundedInput<AnalyzerInput>> input);

}  // namespace ResultTask

}  // namespace auren
