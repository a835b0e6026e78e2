/*
 * Answers a request to quit while meetings are being deleted, recorded or saved, and turns an
 * answer put off into a later reply. A quit enters at meetingShouldTerminate, which looks at the
 * bulk deletion first, then the recording, then the open reviews. Where it has to ask or wait it
 * returns later, and the button handlers or the polling coroutine carry the quit on from there.
 * They end in a reply of true, in calledOff with false, or in the reviews' close, which replies
 * itself. Questions and waits hold the object weakly and carry their own copy of the reply
 * function.
 */
#include "AurenApp/Delegate/MeetingQuit.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include "AurenApp/Delegate/AurenAppDelegate.hpp"
#include "AurenApp/Delegate/MeetingSavingWindow.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Recorder/RecorderPhase.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingRecording.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingState.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingBulkRun.hpp"

namespace auren {

std::shared_ptr<MeetingQuit> MeetingQuit::make(MeetingQuitParts parts) {
    return std::make_shared<MeetingQuit>(Private{}, std::move(parts));
}

std::shared_ptr<MeetingQuit> MeetingQuit::install(AppHooks& hooks, MeetingQuitParts parts) {
    // Copied at this moment, so a readingQuitCancelled bound to the hooks after this call does not
    // reach the object.
    if (!parts.quitCancelled) parts.quitCancelled = hooks.readingQuitCancelled;
    const std::shared_ptr<MeetingQuit> side = make(std::move(parts));
    // The hook holds a strong pointer, so the hooks keep the object alive even when the caller
    // drops the returned one.
    hooks.meetingShouldTerminate = [side] { return side->meetingShouldTerminate(); };
    // A meeting starts, records or finishes: the launch opens Meetings.
    hooks.settings.meetingRecording = [state = side->parts().state] {
        // Only the state function is captured here, not the object. It gives null once the app is
        // gone, which counts as no meeting.
        const MeetingAppState* const meetings = state ? state() : nullptr;
        if (meetings == nullptr || !meetings->recording) return false;
        const MeetingState current = meetings->recording->state();
        return current.is<MeetingState::Starting>() || current.is<MeetingState::Active>() ||
               current.is<MeetingState::Finishing>();
    };
    return side;
}

MeetingQuitParts MeetingQuit::live(std::shared_ptr<std::weak_ptr<AurenAppDelegate>> app, const AppParts& parts) {
    WorkerPool* const workers = parts.main->workers();
    return MeetingQuitParts{
        .main = parts.main,
        .timer = workers != nullptr ? workers->timer() : TaskTimer::live(),
        .state = [app]() -> MeetingAppState* {
            // The delegate is looked up on each call, so these parts can be built before `app` is
            // filled. Until then the state is null and a reply goes nowhere.
            const std::shared_ptr<AurenAppDelegate> self = app->lock();
            return self ? &self->meetings() : nullptr;
        },
        .ask = liveAsk(),
        .replyToTerminate =
            [app](bool shouldTerminate) {
                if (const std::shared_ptr<AurenAppDelegate> self = app->lock()) self->replyToTerminate(shouldTerminate);
            },
    };
}

// ---- The answer ----

TerminateReply MeetingQuit::meetingShouldTerminate() {
    // The deletion comes first because bulkEnded calls this method again after the run, so a
    // recording or open reviews still get their turn then.
    if (const std::optional<TerminateReply> bulk = quitAfterBulkDeletion()) return *bulk;
    MeetingAppState* const st = state();
    if (!st || !st->recording) return quitAfterClosingReviews();
    // Read once before the question: the same value picks the question's text, the meaning of its
    // buttons and the time limit of the wait after it.
    const bool inProcess = recordsInApp();
    const MeetingState& now = st->recording->state();
    if (now.is<MeetingState::Starting>() || now.is<MeetingState::Active>()) {
        ask(MeetingQuitAlert::recording(inProcess),
                   [weak = weak_from_this(), reply = parts_.replyToTerminate, inProcess](std::size_t button) {
                       if (const std::shared_ptr<MeetingQuit> self = weak.lock()) {
                           self->recordingAnswered(button, inProcess);
                       } else if (reply) {
                           reply(true);
                       }
                   });
        return TerminateReply::later;
    }
    // Finishing, failed or idle: an in-app recording that still saves is
    // waited for without a question.
    if (inProcess) {
        waitBeforeQuitting(true);
        return TerminateReply::later;
    }
    return quitAfterClosingReviews();
}

void MeetingQuit::recordingAnswered(std::size_t button, bool inProcess) {
    switch (MeetingQuitAlert::recordingAnswer(button, inProcess)) {
        case MeetingQuitAlert::RecordingAnswer::stopAndSave:
            // The state is fetched anew, since the app or its recording may have gone while the
            // question was open. confirmStop comes before the wait, whose first poll would
            // otherwise find an active meeting without a requested stop and call the quit off.
            if (MeetingAppState* const st = state(); st && st->recording) st->recording->confirmStop();
            waitBeforeQuitting(inProcess);
            return;
        case MeetingQuitAlert::RecordingAnswer::keepRecording:
            // The recorder child goes on by itself.
            bulkQuitDecided(true);
            // When the reviews answer later, their close sends the reply, so replying here as well
            // would answer one quit twice.
            if (quitAfterClosingReviews() == TerminateReply::now) reply(true);
            return;
        case MeetingQuitAlert::RecordingAnswer::cancel:
            calledOff();
            return;
    }
}

TerminateReply MeetingQuit::quitAfterClosingReviews() {
    return parts_.closeReviews ? parts_.closeReviews() : TerminateReply::now;
}

// ---- Waiting for the recording ----

bool MeetingQuit::recordsInApp() const {
    return parts_.inApp.isRecording && parts_.inApp.isRecording();
}

void MeetingQuit::waitBeforeQuitting(bool inProcess) {
    if (inProcess) showSavingWindow();
    // The coroutine is static and gets a copy of the parts, so its timer and reply function
    // outlive this object.
    launch(parts_.main, waiting(weak_from_this(), inProcess, parts_));
}

Task<void> MeetingQuit::waiting(std::weak_ptr<MeetingQuit> weak, bool inProcess, MeetingQuitParts parts) {
    // With a step of 200 ms the limits allow about 50 polls for a recorder child (10 s) and 3000
    // inside the app (600 s).
    const BootClock::time_point deadline = parts.timer->now() + (inProcess ? inAppLimit : childLimit);
    // Stays true on each way out but one: a passed deadline or a vanished recording also goes on
    // to quit, and only a stop that did not take calls the quit off.
    bool stopped = true;
    while (true) {
        {
            // The strong pointer lives only in this inner block. It is released before the sleep,
            // so the wait does not keep the object alive, and no pointer into the state is held
            // across a suspension.
            const std::shared_ptr<MeetingQuit> self = weak.lock();
            MeetingAppState* const st = self ? self->state() : nullptr;
            if (!st || !st->recording || parts.timer->now() >= deadline) break;
            const MeetingRecording& recording = *st->recording;
            const MeetingState& now = recording.state();
            if (const auto* active = now.as<MeetingState::Active>();
                active && active->status.phase != RecorderPhase::stopping && !recording.stopRequested()) {
                // The stop did not take.
                stopped = false;
                break;
            }
            if (inProcess) {
                // Offered on each poll and before isRecording is asked, so a recording that ends
                // by leaving its labelling can be seen as over in the same step.
                if (parts.inApp.leaveLabellingToItsChild) parts.inApp.leaveLabellingToItsChild();
                if (!parts.inApp.isRecording || !parts.inApp.isRecording()) break;
            } else if (!now.is<MeetingState::Starting>() && !now.is<MeetingState::Active>()) {
                // The recorder saves and labels in its own process.
                break;
            }
        }
        // A sleep that returns false ends the wait only if this task was also asked to stop;
        // otherwise the loop polls again.
        if (!co_await sleepFor(parts.timer, pollInterval) && (co_await currentToken()).stop_requested()) break;
    }
    // Locked again because the object may have gone during the last sleep; the reply then comes
    // from the copied parts.
    const std::shared_ptr<MeetingQuit> self = weak.lock();
    if (!self) {
        if (parts.replyToTerminate) parts.replyToTerminate(true);
        co_return;
    }
    // Drops the saving window before the reviews or the notice below can appear.
    self->savingWindow_.reset();
    if (stopped) {
        self->bulkQuitDecided(true);
        if (self->quitAfterClosingReviews() == TerminateReply::now) self->reply(true);
        co_return;
    }
    // The quit is answered before this box opens. The box only informs, so its button is ignored.
    self->calledOff();
    MeetingAppState* const st = self->state();
    const std::string* const notice = st && st->notice ? &*st->notice : nullptr;
    self->parts_.ask(MeetingQuitAlert::notStopped(notice), [](std::size_t) {});
}

void MeetingQuit::showSavingWindow() {
    savingWindow_ = MeetingSavingWindow::show(savingText);
}

// ---- A deletion of several meetings ----

std::optional<TerminateReply> MeetingQuit::quitAfterBulkDeletion() {
    if (!parts_.bulk.running) return std::nullopt;
    const std::optional<MeetingBulkAction> action = parts_.bulk.running();
    if (!action) return std::nullopt;
    // The question speaks of at least one meeting: a missing count or a count of 0 both give 1.
    const int remaining = std::max(1, parts_.bulk.remaining ? parts_.bulk.remaining() : 1);
    ask(MeetingQuitAlert::bulk(MeetingBulkRun::quitQuestion(remaining, *action)),
               [weak = weak_from_this(), reply = parts_.replyToTerminate](std::size_t button) {
                   if (const std::shared_ptr<MeetingQuit> self = weak.lock()) {
                       self->bulkAnswered(button);
                   } else if (reply) {
                       reply(true);
                   }
               });
    return TerminateReply::later;
}

void MeetingQuit::bulkAnswered(std::size_t button) {
    const MeetingQuitAlert::BulkAnswer answer = MeetingQuitAlert::bulkAnswer(button);
    if (answer == MeetingQuitAlert::BulkAnswer::cancel) {
        calledOff();
        return;
    }
    bulkQuitting_ = true;
    // Set before finishCurrent, so that a run ending through that cancel already holds its report
    // back.
    if (parts_.bulk.setQuitting) parts_.bulk.setQuitting(true);
    if (answer == MeetingQuitAlert::BulkAnswer::quitNow && parts_.bulk.finishCurrent) parts_.bulk.finishCurrent();
    if (!parts_.bulk.whenEnded) return bulkEnded();
    parts_.bulk.whenEnded([weak = weak_from_this(), reply = parts_.replyToTerminate] {
        if (const std::shared_ptr<MeetingQuit> self = weak.lock()) {
            self->bulkEnded();
        } else if (reply) {
            reply(true);
        }
    });
}

void MeetingQuit::bulkEnded() {
    bulkQuitting_ = false;
    if (parts_.bulk.setQuitting) parts_.bulk.setQuitting(false);
    // The quit is judged afresh, as a meeting may be recording by now. The waiting flag is cleared
    // first, because this quit no longer depends on the run.
    switch (meetingShouldTerminate()) {
        case TerminateReply::cancel:
            calledOff();
            return;
        case TerminateReply::now:
            bulkQuitDecided(true);
            reply(true);
            return;
        case TerminateReply::later:
            // That path replies.
            return;
    }
}

void MeetingQuit::bulkQuitDecided(bool terminating) {
    const std::optional<MeetingBulkReportHold::Report> report =
        parts_.bulk.quitDecided ? parts_.bulk.quitDecided(terminating) : std::nullopt;
    if (!terminating && report) parts_.ask(MeetingQuitAlert::report(*report), [](std::size_t) {});
}

// ---- The end of a quit put off ----

void MeetingQuit::calledOff() {
    // The reopen-after-quit flag goes with the reply.
    reply(false);
    if (parts_.quitCancelled) parts_.quitCancelled();
    bulkQuitDecided(false);
}

void MeetingQuit::ask(const MeetingQuitAlert& alert, MeetingQuitParts::Answer answer) const {
    // The answer runs on a later turn of the main executor, so that it never
    // comes before the quit has heard the later it answers.
    parts_.ask(alert, [main = parts_.main, answer = std::move(answer)](std::size_t button) {
        // The posted task owns a copy of the answer, so it does not need the box that called it.
        main->post([answer, button] { answer(button); });
    });
}

void MeetingQuit::reply(bool shouldTerminate) const {
    if (parts_.replyToTerminate) parts_.replyToTerminate(shouldTerminate);
}

// ---- The question box ----

std::function<void(const MeetingQuitAlert&, MeetingQuitParts::Answer)> MeetingQuit::liveAsk() {
    return [](const MeetingQuitAlert& alert, MeetingQuitParts::Answer answer) {
        if (QWidget* const active = QApplication::activeWindow()) active->raise();
        auto* const box = new QMessageBox();
        // The box has no parent and no other owner, so closing it is what frees it.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setObjectName(QString::fromStdString(alert.name));
        box->setIcon(QMessageBox::Warning);
        box->setWindowTitle(QStringLiteral("Murmel"));
        box->setTextFormat(Qt::PlainText);
        box->setText(QString::fromStdString(alert.message));
        box->setInformativeText(QString::fromStdString(alert.informative));
        // The box's text format covers its main text only. The informative text has its own label,
        // which exists only after setInformativeText, so this loop must come after it.
        for (QLabel* const label : box->findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
        // Kept in the order of alert.buttons, so an index here is the index the answer expects,
        // however the platform arranges the buttons on screen.
        std::vector<QPushButton*> shown;
        for (const std::string& title : alert.buttons) {
            shown.push_back(box->addButton(QString::fromStdString(title), QMessageBox::ActionRole));
        }
        if (alert.defaultButton < shown.size()) box->setDefaultButton(shown[alert.defaultButton]);
        if (alert.escapeButton < shown.size()) box->setEscapeButton(shown[alert.escapeButton]);
        box->setWindowModality(Qt::ApplicationModal);
        QObject::connect(box, &QMessageBox::finished, box,
                         [box, shown, escape = alert.escapeButton, answer = std::move(answer)](int) {
                             // Starts from the escape button for a box closed without a click.
                             // With three buttons and escape index 2, a click on the second gives
                             // 1 and closing the box gives 2.
                             std::size_t chosen = escape;
                             for (std::size_t index = 0; index < shown.size(); ++index) {
                                 if (box->clickedButton() == shown[index]) chosen = index;
                             }
                             if (answer) answer(chosen);
                         });
        // Shown, not opened: open() would make a box without a parent modal
        // to no window at all.
        box->show();
        box->raise();
        box->activateWindow();
    };
}

}  // namespace auren
