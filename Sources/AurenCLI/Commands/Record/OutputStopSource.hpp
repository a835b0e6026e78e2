#pragma once

#include <functional>
#include <memory>

#include "AurenMeeting/Live/Control/RecorderStopSource.hpp"

namespace auren {

// The stop source of a foreground recording that prints its live lines:
// the recording stops as it does on a signal (through `signals`), and also
// once `outputFailed` says that standard output can no longer be written
// (its reader has gone, or the disk is full), since nobody reads the lines
// any more. Whether the stop came from there is the command's to tell
// afterwards; the audio is saved either way.
class OutputStopSource final : public RecorderStopSource {
public:
    OutputStopSource(std::shared_ptr<RecorderStopSource> signals, std::function<bool()> outputFailed);

    bool shouldStop() const override;
    void restoreDefaultHandlers() override { signals_->restoreDefaultHandlers(); }
    void setInterruptNotice(std::optional<std::string> line) override { signals_->setInterruptNotice(std::move(line)); }
    bool stopsOnSignal() const noexcept override { return signals_->stopsOnSignal(); }
    // A signal wakes the recorder at once; a failed output is seen on its
    // next regular pass.
    void setStopListener(std::function<void()> listener) override { signals_->setStopListener(std::move(listener)); }

private:
    const std::shared_ptr<RecorderStopSource> signals_;
    const std::function<bool()> outputFailed_;
};

}  // namespace auren
