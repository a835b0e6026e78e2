#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include <QPointer>
#include <QWidget>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Live/LiveTranscript/LiveTranscriptReader.hpp"

namespace auren {

class ReviewWindow;

// What belongs to the one meeting the Meetings section shows, made with its
// view and ending with it: the transcript reader of its session folder, the
// review embedded in the view (set once), whether the review was asked for
// already, the progress bar and the ellipsis button of its header (the same
// two views move into the embedded review's header), whether the main
// window closes once the review has closed, and a navigation waiting for
// that close. Held by the view; closures hold it weakly. Main thread only.
struct MeetingContentState {
    MeetingContentState(std::filesystem::path directory, const SystemEnv& env, QWidget* progress, QWidget* more)
        : reader(std::move(directory), env), progress(progress), more(more) {}

    LiveTranscriptReader reader;
    std::shared_ptr<ReviewWindow> review;
    bool requestedReview = false;
    QPointer<QWidget> progress;
    bool closeMainWindow = false;
    std::function<void()> afterClose;
    QPointer<QWidget> more;
};

}  // namespace auren
