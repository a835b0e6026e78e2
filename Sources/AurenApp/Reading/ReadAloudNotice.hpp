#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace auren {

class DictationOverlay;
class Executor;
class OverlayHideTimer;
class TaskTimer;

// Read-aloud's notice: a dictation overlay panel of its own, centred at the
// bottom of the screen under the pointer, showing a title and a text for
// four seconds after the latest notice (an older hide never hides a newer
// notice). Made on first use; GUI thread only.
class ReadAloudNotice {
public:
    static constexpr std::chrono::seconds shownFor{4};

    struct Request {
        std::shared_ptr<Executor> main;
        // The hide's clock.
        std::shared_ptr<TaskTimer> timer;
    };

    explicit ReadAloudNotice(Request request);
    ~ReadAloudNotice();
    ReadAloudNotice(const ReadAloudNotice&) = delete;
    ReadAloudNotice& operator=(const ReadAloudNotice&) = delete;

    void show(const std::string& title, const std::string& text);

    // The panel, made on first use.
    DictationOverlay& overlay();

private:
    const Request request_;
    std::unique_ptr<DictationOverlay> overlay_;
    std::unique_ptr<OverlayHideTimer> hide_;
};

}  // namespace auren
