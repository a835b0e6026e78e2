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

#include "AurenApp/Review/Window/ReviewSurface.hpp"
#include "AurenApp/Review/Window/ReviewWindow.hpp"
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

static Task<void> screenTextOpened(std::weak_ptr<ReviewWindow> weak, std::filesystem::path session,
                                   std::string sessionID, std::function<std::vector<std::string>()> knownTerms,
                                   const SystemEnv* env) {
    std::optional<ReviewScreenText::Read> read;
    try {
        read = co_await offload([session, sessionID, knownTerms, env](std::stop_token) {
            const ScreenContextStore::ReviewContext context =
                ScreenContextStore::readForReview(session, sessionID, knownTerms, *env);
            return ReviewScreenText::Read{context.record, context.knownTerms};
        });
    } catch (const CancellationError&) {
    } catch (...) {
    }
    const auto self = weak.lock();
    if (!self || self->closeTask()) co_return;
    ReviewScreenText(*self).opened(std::move(read));
}

void ReviewScreenText::showScreenText() {
    ReviewWindow& w = window_;
    if (w.screenTextButton_.isNull() || !w.screenTextButton_->isEnabled() || w.surface().showsSheet()) return;
    w.screenTextButton_->setEnabled(false);
    std::function<std::vector<std::string>()> knownTerms = w.services_.knownTerms;
    const SystemEnv* env = &w.services_.env.get();
    if (!knownTerms) {
        knownTerms = [env] { return WordListCommand::list(WordListStore(WordListStore::defaultURL(), *env)); };
    }
    launch(w.review_->main(), screenTextOpened(w.weak_from_this(), w.review_->state().session,
                                               w.review_->state().snapshot.manifest.id,
                                               std::move(knownTerms), env));
}

void ReviewScreenText::opened(std::optional<ReviewScreenText::Read> read) {
    ReviewWindow& w = window_;
    if (!read) {
        w.problem_ = "Saved screen text could not be read.";
        w.refresh();
    } else if (read->record && !read->record->frames.empty()) {
        const std::weak_ptr<ReviewWindow> weak = w.weak_from_this();
        auto* panel = new ScreenTextPanel(
            std::move(*read->record), std::move(read->known),
            [weak](double start) {
                const auto self = weak.lock();
                if (!self || self->player_->state() != ReviewPlayer::State::ready()) return;
                self->played_ = true;
                self->follow_.resume();
                self->player_->seek(start);
            },
            [weak](ScreenTextPanel& shown) {
                if (const auto self = weak.lock()) ReviewScreenText(*self).recognizeNextScreenBatch(shown);
            },
            w.surface().window());
        panel->setAttribute(Qt::WA_DeleteOnClose);
        w.screenTextPanel_ = panel;
        QObject::connect(panel, &QDialog::finished, panel, [weak, panel](int) {
            const auto self = weak.lock();
            if (!self) return;
            if (self->screenOCRTask_) self->screenOCRTask_->cancel();
            self->screenOCRTask_.reset();
            if (self->screenTextPanel_ == panel) self->screenTextPanel_.clear();
        });
        w.surface().setSheet(panel);
        panel->open();
    } else {
        w.problem_ = "No screen snapshots were saved for this meeting.";
        w.refresh();
    }
    if (!w.screenTextButton_.isNull()) w.screenTextButton_->setEnabled(true);
}

static Task<void> screenTextBatch(std::weak_ptr<ReviewWindow> weak, QPointer<ScreenTextPanel> panel,
                                  MeetingScreenOCR::BoundedBatch batch, const SystemEnv* env) {
    std::optional<ScreenContextRecord> record;
    try {
        record = co_await offload([batch = std::move(batch), env](std::stop_token token) {
            const std::shared_ptr<ProcessingLease> lease =
                SessionArchive::acquireProcessingLease(batch.session, std::chrono::seconds(1), *env);
            struct Release {
                const std::shared_ptr<ProcessingLease>& lease;
                ~Release() { lease->release(); }
            } releasing{lease};
            return lease->withUse(batch.session, [&] {
                if (SessionArchive::isActive(batch.session, *env)) {
                    throw AurenError::unavailable("This meeting is still recording.");
                }
                MeetingScreenOCR::processBounded(batch, WorkerPool::current(), token);
                return ScreenContextStore::read(batch.session, batch.sessionID, *env);
            });
        });
    } catch (...) {
        record.reset();
    }
    const auto self = weak.lock();
    if (!self || panel.isNull()) co_return;
    ReviewScreenText(*self).batchEnded(*panel, std::move(record));
}

void ReviewScreenText::batchEnded(ScreenTextPanel& panel, std::optional<ScreenContextRecord> record) {
    ReviewWindow& w = window_;
    if (w.closeTask() || w.screenTextPanel_ != &panel) return;
    w.screenOCRTask_.reset();
    if (record) {
        panel.setRecord(std::move(*record));
        panel.showFrame(false);
        panel.updateProgress();
    } else {
        panel.updateProgress();
        panel.progress()->setText(QString::fromUtf8(ReviewScreenText::couldNotContinue));
    }
}

void ReviewScreenText::recognizeNextScreenBatch(ScreenTextPanel& panel) {
    ReviewWindow& w = window_;
    if (w.screenOCRTask_) return;
    panel.recognizeButton()->setEnabled(false);
    panel.progress()->setText(QStringLiteral("Recognizing a bounded batch on this computer\u2026"));
    const Transcript& transcript = w.review_->state().snapshot.transcript;
    MeetingScreenOCR::BoundedBatch batch{
        .session = w.review_->state().session,
        .sessionID = w.review_->state().snapshot.manifest.id,
        .languages = transcript.languages ? *transcript.languages : std::vector<std::string>{transcript.locale},
        .env = w.services_.env};
    w.screenOCRTask_ =
        launch(w.review_->main(), screenTextBatch(w.weak_from_this(), QPointer<ScreenTextPanel>(&panel),
                                                  std::move(batch), &w.services_.env.get()));
}

}  // namespace auren
