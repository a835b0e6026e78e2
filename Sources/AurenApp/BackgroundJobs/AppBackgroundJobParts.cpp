/*
 * Makes the live collaborators the background jobs are given: their dialogs, their calls into the
 * reviews and the parts taken from the app. The app and the reviews are held weakly and looked up
 * when a call is made, not when the parts are made; a call that finds them gone does nothing or
 * answers with nothing. The power source is read through a short-lived cache that the copies of
 * its function share.
 */
#include "AurenApp/BackgroundJobs/AppBackgroundJobs.hpp"

#include "AurenAppModel/BackgroundJobs/DeepTranscriptionConsidered.hpp"

#include <chrono>
#include <exception>
#include <utility>
#include <vector>

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QString>

#include "AurenApp/Delegate/AppHooks.hpp"
#include "AurenApp/Delegate/AppParts.hpp"
#include "AurenApp/Delegate/AurenAppDelegate.hpp"
#include "AurenAppModel/Delegate/MeetingAppState.hpp"
#include "AurenApp/MainWindow/MainWindowController.hpp"
#include "AurenApp/MainWindow/MeetingContent/LiveMeetingView.hpp"
#include "AurenApp/MainWindow/MeetingContent/MeetingContentState.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingNavigation.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingsPane.hpp"
#include "AurenApp/MeetingCommands/MeetingCommandPrompts.hpp"
#include "AurenAppModel/Meetings/MeetingAudioPreferences.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenDictation/OnDevice/OnDeviceFix.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"
#include "AurenMeeting/Live/Launch/CommandRunner.hpp"
#include "AurenMeeting/Live/Launch/MaintenanceLauncher.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingController.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingState.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionLock.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionQueue.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionSchedule.hpp"
#include "AurenMeeting/Workspace/Jobs/EchoCatchUpSchedule.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingTitleQuote.hpp"
#include "AurenMeeting/Workspace/Review/Voices/PendingVoiceSamples.hpp"
#include "AurenApp/MainWindow/Widgets/PlainTextBox.hpp"

namespace auren {

// ---- The prompts ----

AppBackgroundJobPrompts AppBackgroundJobPrompts::live() {
    AppBackgroundJobPrompts prompts;
    prompts.alert = MeetingCommandPrompts::live().alert;
    prompts.summaryWait = [](const std::string& message, const std::string& informative,
                             std::function<void(bool)> answered) {
        // The box has no parent, so it must delete itself on closing; show() returns at once and
        // the answer arrives later through `answered`.
        auto* const box = new QMessageBox();
        box->setObjectName(QStringLiteral("summaryWaitPrompt"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        PlainTextBox::fill(*box, QMessageBox::Information, message, informative);
        QPushButton* const ok = box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        QPushButton* const cancel = box->addButton(QStringLiteral("Cancel Summary"), QMessageBox::DestructiveRole);
        // Return and Escape both mean OK, so cancelling the summary takes a deliberate press of
        // its own button.
        box->setDefaultButton(ok);
        box->setEscapeButton(ok);
        box->setWindowModality(Qt::ApplicationModal);
        // `answered` hears true for Cancel Summary and false for OK. With the box as context, the
        // connection ends with it.
        QObject::connect(box, &QMessageBox::buttonClicked, box,
                         [cancel, answered = std::move(answered)](QAbstractButton* button) {
                             if (answered) answered(button == cancel);
                         });
        // Shown, not opened: open() would make it modal to a parent it has
        // not got instead of to the whole app.
        box->show();
        box->raise();
        box->activateWindow();
    };
    return prompts;
}

AppBackgroundJobReviews AppBackgroundJobReviews::of(const std::shared_ptr<AppReviews>& reviews) {
    // The weak hold keeps these functions from prolonging the life of the reviews. Once they are
    // gone, sessionsUnderReview gives an empty set, so no meeting counts as under review.
    const std::weak_ptr<AppReviews> weak = reviews;
    return AppBackgroundJobReviews{
        .openReview =
            [weak](const AppReviewRequest& request) {
                if (const auto side = weak.lock()) side->openReview(request);
            },
        .maintenanceFinished =
            [weak](const std::string& sessionID, const std::optional<ReviewMaintenance::Hold>& hold) {
                if (const auto side = weak.lock()) side->maintenanceFinished(sessionID, hold);
            },
        .refreshReviewTitle =
            [weak](const std::string& sessionID) {
                if (const auto side = weak.lock()) side->refreshReviewTitle(sessionID);
            },
        .sessionsUnderReview = [weak]() -> std::set<std::string> {
            const auto side = weak.lock();
            return side ? side->sessionsUnderReview() : std::set<std::string>{};
        },
    };
}

AppBackgroundJobParts AppBackgroundJobParts::live(std::shared_ptr<std::weak_ptr<AurenAppDelegate>> app,
                                                  const AppParts& parts) {
    // `app` is a shared slot holding a weak pointer: it can be filled after these parts are made,
    // as `pane` locks it anew at each call.
    return AppBackgroundJobParts{
        .app = app,
        .main = parts.main,
        .defaults = parts.defaults,
        .supportFolder = parts.supportFolder,
        .env = parts.env,
        .power = powerSource(parts.env.get(), SystemBusConnector::live()),
        .modelUnavailable = [] { return OnDeviceFix::unavailableReason(); },
        .prompts = AppBackgroundJobPrompts::live(),
        .pane = [app]() -> MeetingsPane* {
            // The result is null when the app is gone, when it has no main window, or when the
            // section has no controller that is a MeetingsPane, so callers must test it.
            const std::shared_ptr<AurenAppDelegate> self = app->lock();
            MainWindowController* const window = self ? self->mainWindow() : nullptr;
            return window ? dynamic_cast<MeetingsPane*>(window->existingController(MainSection::meetings)) : nullptr;
        },
        .watchFolder = parts.watchFolder,
    };
}

// The function returned keeps `env` by reference, so the environment must outlive it; the bus
// connector moves into it.
std::function<PowerSource::Kind()> AppBackgroundJobParts::powerSource(const SystemEnv& env, SystemBusConnector bus) {
    struct Reading {
        std::optional<PowerSource::Kind> kind;
        BootClock::time_point at{};
    };
    // The reading sits behind a shared pointer because a std::function can be copied: its copies
    // then use one reading instead of each asking the bus.
    return [&env, bus = std::move(bus), reading = std::make_shared<Reading>()] {
        const BootClock::time_point now = env.bootNow();
        // A reading serves for less than five seconds: taken at 100 s, it answers a call at 104 s,
        // and a call at 105 s reads again. The empty `kind` makes the first call read.
        if (!reading->kind || now - reading->at >= std::chrono::seconds(5)) {
            reading->kind = PowerSource::current(bus);
            reading->at = now;
        }
        return *reading->kind;
    };
}

}  // namespace auren
