#pragma once

#include <QPointer>

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/Task.hpp"
#include "AurenStorage/Session/Screen/ScreenContextRecord.hpp"

namespace auren {

class ReviewWindow;
struct ReviewWindowShared;
class ScreenTextPanel;

// The review's screen text commands: the panel opened over the meeting's
// saved screen context, and the next bounded batch of its snapshots
// recognised under the session's processing lease, its result dropped once
// the panel or the window has closed. Main thread only.
class ReviewScreenText {
public:
    static constexpr const char* couldNotContinue =
        "OCR could not continue; another operation may be using this meeting. Try again later.";

    ReviewScreenText(ReviewWindow& window, ReviewWindowShared& shared) : window_(window), shared_(shared) {}
    ReviewScreenText(const ReviewScreenText&) = delete;
    ReviewScreenText& operator=(const ReviewScreenText&) = delete;

    // The screen text button: reads the record and the word list off the
    // main thread, then shows the panel, or the reason there is none.
    void showScreenText();
    // The panel's recognize button: one batch of at most 8 snapshots.
    void recognizeNextScreenBatch(ScreenTextPanel& panel);

    // What opening read: the record (none: no screen context) and the word
    // list's terms (none: unreadable).
    struct Read {
        std::optional<ScreenContextRecord> record;
        std::optional<std::vector<std::string>> known;
    };
    // Back on the main thread: the panel, or the problem (`read` none: the
    // record could not be read); the button enabled again.
    void opened(std::optional<Read> read);
    // Back on the main thread after a batch (`record` none: it failed):
    // dropped unless `panel` is still the window's and it is not closing.
    void batchEnded(ScreenTextPanel& panel, std::optional<ScreenContextRecord> record);
    // The batch running, if any, cancelled (the window is closing).
    void cancelBatch();

private:
    // The panel closed: its batch cancelled, and the window's panel
    // forgotten when it is this one.
    void panelFinished(const ScreenTextPanel* panel);

    ReviewWindow& window_;
    ReviewWindowShared& shared_;
    // The panel shown, and its batch running.
    QPointer<ScreenTextPanel> screenTextPanel_;
    std::optional<LaunchedTask<void>> screenOCRTask_;
};

}  // namespace auren
