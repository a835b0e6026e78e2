/*
 * Runs the screen text panel of a review in two round trips between the main thread and a worker.
 * showScreenText launches screenTextOpened, which reads the record off the main thread and hands
 * it to opened; recognizeNextScreenBatch launches screenTextBatch, whose result goes to
 * batchEnded. Both coroutines hold the window weakly and look it up again after the wait, so a
 * result that arrives late is dropped. The panel pointer and the batch task kept here decide
 * whether a result still belongs to what is on screen.
 */
#include "AurenApp/Review/Window/ReviewScreenText.hpp"

#include <QPushButton>
#include <QLabel>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenApp/Review/Window/ReviewPlaybackControls.hpp"
#include "AurenApp/Review/Window/ReviewSurface.hpp"
#include "AurenApp/Review/Window/ReviewWindow.hpp"
#include "AurenApp/Review/Window/ReviewWindowShared.hpp"
#include "AurenApp/Review/Window/ScreenTextPanel.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenMeeting/Live/ScreenText/MeetingScreenOCR.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/Screen/ScreenContextStore.hpp"
#include "AurenStorage/UserStores/WordListCommand.hpp"
#include "AurenStorage/UserStores/WordListStore.hpp"

namespace auren {

// Parameters are taken by value because the coroutine outlives the call that starts it; a
// reference to a caller's local would dangle after the first wait.
static Task<void> screenTextOpened(std::weak_ptr<ReviewWindow> weak, std::filesystem::path session,
                                   std::string sessionID, std::function<std::vector<std::string>()> knownTerms,
                                   const SystemEnv* env) {
    std::optional<ReviewScreenText::Read> read;
    // A failed or cancelled read leaves `read` empty, which opened reports as unreadable. A read
    // that worked but found no record comes back as a Read without one and gets a different
    // message.
    try {
        read = co_await offload([session, sessionID, knownTerms, env](std::stop_token) {
            const ScreenContextStore::ReviewContext context =
                ScreenContextStore::readForReview(session, sessionID, knownTerms, *env);
            return ReviewScreenText::Read{context.record, context.knownTerms};
        });
    } catch (const CancellationError&) {
    } catch (...) {
    }
    // The window may have closed, or begun to, during the read. Nothing is then shown and the
    // button is left as it is.
    const auto self = weak.lock();
    if (!self || self->closeTask()) co_return;
    self->screenText().opened(std::move(read));
}

void ReviewScreenText::showScreenText() {
    ReviewWindow& w = window_;
    // Refused while a read is under way, which the disabled button marks, or while another sheet
    // is up.
    if (shared_.screenTextButton.isNull() || !shared_.screenTextButton->isEnabled() || w.surface().showsSheet()) return;
    shared_.screenTextButton->setEnabled(false);
    std::function<std::vector<std::string>()> knownTerms = w.services().knownTerms;
    const SystemEnv* env = &w.services().env.get();
    // Without a service for the terms, the saved word list is used. It is only wrapped in a
    // function here, so this step reads nothing on the main thread.
    if (!knownTerms) {
        knownTerms = [env] { return WordListCommand::list(WordListStore(WordListStore::defaultURL(), *env)); };
    }
    launch(w.review()->main(), screenTextOpened(w.weak_from_this(), w.review()->state().session,
                                               w.review()->state().snapshot.manifest.id,
                                               std::move(knownTerms), env));
}

// Three outcomes: no read and a record without frames each set a problem text and redraw, while a
// record with at least one frame opens the panel. All three end by enabling the button that
// showScreenText disabled.
void ReviewScreenText::opened(std::optional<ReviewScreenText::Read> read) {
    ReviewWindow& w = window_;
    if (!read) {
        shared_.problem = "Saved screen text could not be read.";
        w.refresh();
    } else if (read->record && !read->record->frames.empty()) {
        const std::weak_ptr<ReviewWindow> weak = w.weak_from_this();
        auto* panel = new ScreenTextPanel(
            std::move(*read->record), std::move(read->known),
            [weak](double start) {
                // A click on a time moves playback only when the player is ready; otherwise it is
                // ignored.
                const auto self = weak.lock();
                if (self && self->player().state() == ReviewPlayer::State::ready()) self->playback().moveTo(start);
            },
            [weak](ScreenTextPanel& shown) {
                if (const auto self = weak.lock()) self->screenText().recognizeNextScreenBatch(shown);
            },
            w.surface().window());
        // The panel deletes itself when closed, so it is kept in a QPointer, which turns null by
        // itself.
        panel->setAttribute(Qt::WA_DeleteOnClose);
        screenTextPanel_ = panel;
        QObject::connect(panel, &QDialog::finished, panel, [weak, panel](int) {
            if (const auto self = weak.lock()) self->screenText().panelFinished(panel);
        });
        w.surface().setSheet(panel);
        panel->open();
    } else {
        shared_.problem = "No screen snapshots were saved for this meeting.";
        w.refresh();
    }
    if (!shared_.screenTextButton.isNull()) shared_.screenTextButton->setEnabled(true);
}

// The panel is held by QPointer as well as the window weakly, since the user can close the panel
// alone while the batch runs.
static Task<void> screenTextBatch(std::weak_ptr<ReviewWindow> weak, QPointer<ScreenTextPanel> panel,
                                  MeetingScreenOCR::BoundedBatch batch, const SystemEnv* env) {
    std::optional<ScreenContextRecord> record;
    try {
        record = co_await offload([batch = std::move(batch), env](std::stop_token token) {
            const std::shared_ptr<ProcessingLease> lease =
                SessionArchive::acquireProcessingLease(batch.session, std::chrono::seconds(1), *env);
            // Releases the lease when the worker function ends, by return or by exception, so a
            // failed batch does not keep the session held. It is declared after `lease` and
            // therefore destroyed before it, which keeps the reference valid.
            struct Release {
                const std::shared_ptr<ProcessingLease>& lease;
                ~Release() { lease->release(); }
            } releasing{lease};
            return lease->withUse(batch.session, [&] {
                // Checked while the lease is held. The exception ends in the catch below, so the
                // user sees the general couldNotContinue text and not this one.
                if (SessionArchive::isActive(batch.session, *env)) {
                    throw AurenError::unavailable("This meeting is still recording.");
                }
                MeetingScreenOCR::processBounded(batch, WorkerPool::current(), token);
                // The panel is given the record as read back from the session after the batch, not
                // a result built in memory.
                return ScreenContextStore::read(batch.session, batch.sessionID, *env);
            });
        });
    } catch (...) {
        record.reset();
    }
    const auto self = weak.lock();
    if (!self || panel.isNull()) co_return;
    self->screenText().batchEnded(*panel, std::move(record));
}

void ReviewScreenText::batchEnded(ScreenTextPanel& panel, std::optional<ScreenContextRecord> record) {
    ReviewWindow& w = window_;
    // Compares the panel with the current one, so a batch started from an earlier panel cannot
    // clear the task or change the text of its successor.
    if (w.closeTask() || screenTextPanel_ != &panel) return;
    // Cleared on success and failure alike; while it is set, recognizeNextScreenBatch refuses to
    // start another batch.
    screenOCRTask_.reset();
    if (record) {
        panel.setRecord(std::move(*record));
        panel.showFrame(false);
        panel.updateProgress();
    } else {
        panel.updateProgress();
        // Set after updateProgress so that the failure text is the one left showing.
        panel.progress()->setText(QString::fromUtf8(ReviewScreenText::couldNotContinue));
    }
}

void ReviewScreenText::cancelBatch() {
    // Only asks the batch to stop. The task stays held until batchEnded or panelFinished clears
    // it.
    if (screenOCRTask_) screenOCRTask_->cancel();
}

void ReviewScreenText::panelFinished(const ScreenTextPanel* panel) {
    if (screenOCRTask_) screenOCRTask_->cancel();
    screenOCRTask_.reset();
    if (screenTextPanel_ == panel) screenTextPanel_.clear();
}

// One batch runs at a time: a call while a task is held returns at once. The session, its ID and
// the languages are copied into the batch here on the main thread, so the worker does not read the
// review's state.
void ReviewScreenText::recognizeNextScreenBatch(ScreenTextPanel& panel) {
    ReviewWindow& w = window_;
    if (screenOCRTask_) return;
    panel.recognizeButton()->setEnabled(false);
    panel.progress()->setText(QStringLiteral("Recognizing a bounded batch on this computer\u2026"));
    const Transcript& transcript = w.review()->state().snapshot.transcript;
    MeetingScreenOCR::BoundedBatch batch{
        .session = w.review()->state().session,
        .sessionID = w.review()->state().snapshot.manifest.id,
        .languages = transcript.languages ? *transcript.languages : std::vector<std::string>{transcript.locale},
        .env = w.services().env};
    screenOCRTask_ =
        launch(w.review()->main(), screenTextBatch(w.weak_from_this(), QPointer<ScreenTextPanel>(&panel),
                                                  std::move(batch), &w.services().env.get()));
}

}  // namespace auren
