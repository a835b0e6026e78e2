/*
 * Answers the recorder's stop question from two places, asking the output check only when no
 * signal has already said yes.
 */
#include "AurenCLI/Commands/Record/OutputStopSource.hpp"

#include <utility>

namespace auren {

OutputStopSource::OutputStopSource(std::shared_ptr<RecorderStopSource> signals, std::function<bool()> outputFailed)
    : signals_(std::move(signals)), outputFailed_(std::move(outputFailed)) {}

bool OutputStopSource::shouldStop() const { return signals_->shouldStop() || outputFailed_(); }

}  // namespace auren
