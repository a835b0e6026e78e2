/*
 * Connects AppBulkMeetings to the running app: the Qt question before a move to the Trash, the
 * closures that reach the delegate's objects, and the closures through which a quit follows a bulk
 * run. Each lookup is made when the closure is called, so none keeps a pointer from an earlier
 * time. The quit's closures work on the same MeetingAppState that the run writes, which is how
 * cancelling, waiting and the held report meet.
 */
#include "AurenApp/Delegate/AppBulkMeetings.hpp"

#include <utility>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QString>

#include "AurenApp/Delegate/AurenAppDelegate.hpp"
#include "AurenApp/MainWindow/MainWindowController.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingsPane.hpp"
#include "AurenApp/MeetingCommands/MeetingCommands.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingController.hpp"
#include "AurenMeeting/Workspace/Controller/SessionUses.hpp"
#include "AurenApp/MainWindow/Widgets/PlainTextBox.hpp"

namespace auren {

namespace {

using BulkAppCell = std::shared_ptr<std::weak_ptr<AurenAppDelegate>>;

// The move to the Trash's question: the plan's title and text as plain
// text, its forget box unticked, "Move to Trash" then "Cancel";
// application-modal, the app raised first.
std::optional<bool> askBulkDelete(const MeetingBulkPlan& plan) {
    QMessageBox box;
    box.setObjectName(QStringLiteral("meetingCommandPrompt"));
    PlainTextBox::fill(box, QMessageBox::Warning, plan.confirmationTitle(), plan.confirmationText());
    box.setWindowModality(Qt::ApplicationModal);
    QPushButton* const move =
        box.addButton(QString::fromUtf8(AppBulkMeetings::moveButton), QMessageBox::AcceptRole);
    QPushButton* const cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Enter moves to the Trash; Escape, or closing the window, counts as Cancel and gives nothing.
    box.setDefaultButton(move);
    box.setEscapeButton(cancel);
    auto* forget = new QCheckBox(QString::fromStdString(plan.forgetSamplesTitle()));
    forget->setChecked(false);
    // The box takes over the parentless checkbox and deletes it with itself, so `forget` may be
    // read only while `box` is alive.
    box.setCheckBox(forget);
    // Shown before exec so that raising and activating act on a visible window; exec then blocks
    // in an event loop of its own until an answer.
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
    // Compares the button, because exec's return value is not a meaningful code when buttons are
    // custom ones.
    if (box.clickedButton() != move) return std::nullopt;
    return forget->isChecked();
}

}  // namespace

// The closures share the one cell and lock it at each call, so they can be made before the
// delegate is put into it.
AppBulkMeetingsParts AppBulkMeetings::live(BulkAppCell app, std::shared_ptr<Executor> main, UserDefaults defaults) {
    return AppBulkMeetingsParts{
        .main = std::move(main),
        .defaults = std::move(defaults),
        .state = [app]() -> MeetingAppState* {
            const std::shared_ptr<AurenAppDelegate> self = app->lock();
            // The strong reference ends on return, so the pointer is good only while others keep
            // the delegate alive; fetch it again after anything that runs an event loop.
            return self ? &self->meetings() : nullptr;
        },
        .uses = [app]() -> SessionUses* {
            const std::shared_ptr<AurenAppDelegate> self = app->lock();
            // Without a controller the bulk action returns before asking anything.
            if (!self || !self->meetings().controller) return nullptr;
            return &self->meetings().controller->uses();
        },
        .commands = [app]() -> std::shared_ptr<MeetingCommands> {
            const std::shared_ptr<AurenAppDelegate> self = app->lock();
            if (!self) return nullptr;
            // Called before the field is read, so that whatever it sets up is in place; its own
            // result is not used.
            self->meetingCommands();
            return self->meetings().meetingCommands;
        },
        .pane = [app]() -> MeetingsPane* {
            const std::shared_ptr<AurenAppDelegate> self = app->lock();
            MainWindowController* const window = self ? self->mainWindow() : nullptr;
            // Looks only for an existing pane; the cast gives null for none or for another type.
            return window ? dynamic_cast<MeetingsPane*>(window->existingController(MainSection::meetings)) : nullptr;
        },
        .refreshReviewTitle =
            [app](const std::string& sessionID) {
                const std::shared_ptr<AurenAppDelegate> self = app->lock();
                const std::shared_ptr<MeetingReviewLinks> links = self ? self->meetings().reviewLinks : nullptr;
                if (links && links->refreshReviewTitle) links->refreshReviewTitle(sessionID);
            },
        .prompts = MeetingCommandPrompts::live(),
        .confirmBulkDelete = askBulkDelete,
    };
}

namespace {

// Waits for the bulk run `run` to end, then calls `ended`, whatever way the
// run ended.
Task<void> bulkRunAwaited(LaunchedTask<void> run, std::function<void()> ended) {
    // `run` is a copy in this frame, so the wait still has its handle after the run's end has
    // reset the one in the state.
    try {
        co_await run;
    } catch (...) {
        // The run's own end has already been handled; only its end matters here.
    }
    // Outside the try, so an exception from `ended` itself is not swallowed.
    ended();
}

}  // namespace

// `state` must hold a function: unlike the parts' getters it is called without a check, and only a
// null result is handled.
MeetingQuitBulk AppBulkMeetings::quitBulk(std::function<MeetingAppState*()> state, std::shared_ptr<Executor> main) {
    return MeetingQuitBulk{
        .running = [state]() -> std::optional<MeetingBulkAction> {
            const MeetingAppState* const meetings = state();
            if (meetings == nullptr || !meetings->bulkRun) return std::nullopt;
            return meetings->bulkAction;
        },
        .remaining = [state] {
            const MeetingAppState* const meetings = state();
            return meetings == nullptr ? 0 : static_cast<int>(meetings->bulkRemaining);
        },
        .setQuitting = [state](bool waiting) {
            // Read when the run ends: while set, the report is held instead of shown.
            if (MeetingAppState* const meetings = state()) meetings->bulkQuitting = waiting;
        },
        .finishCurrent = [state] {
            const MeetingAppState* const meetings = state();
            // Only asks the run to stop. The handle stays in the state until the run's end clears
            // it, so `running` still reports it meanwhile.
            if (meetings != nullptr && meetings->bulkRun) meetings->bulkRun->cancel();
        },
        .whenEnded = [state, main](std::function<void()> ended) {
            const MeetingAppState* const meetings = state();
            if (meetings == nullptr || !meetings->bulkRun) {
                // With no run going the callback is called right here, before whenEnded returns;
                // callers must be ready for that as well as for a later call.
                ended();
                return;
            }
            launch(main, bulkRunAwaited(*meetings->bulkRun, std::move(ended)));
        },
        .quitDecided = [state](bool terminating) -> std::optional<MeetingBulkReportHold::Report> {
            MeetingAppState* const meetings = state();
            if (meetings == nullptr) return std::nullopt;
            // Asks the hold that the run's end gave its report to.
            return meetings->bulkReport.quitEnded(terminating);
        },
    };
}

}  // namespace auren
