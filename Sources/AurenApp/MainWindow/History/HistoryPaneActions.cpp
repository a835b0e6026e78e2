/*
 * Carries out the user's actions on the selected dictation: copying, deleting, playing its audio,
 * and running it again to compare and take over the new result. Each method looks up the selection
 * afresh, does nothing when its preconditions fail, and hands the effect to a closure in actions_,
 * which may be unset. Actions that finish later, after an alert or a rerun, work on copies of the
 * record and check that the pane still exists. A rerun moves from runAgain through rerunFinished
 * to copyNewResult or updateHistory, with rerun_ holding its record's id and state and
 * rerunRunning_ allowing one run at a time.
 */
#include "AurenApp/MainWindow/History/HistoryPane.hpp"

#include <algorithm>
#include <cmath>

#include <QAbstractTableModel>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QApplication>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>
#include <unicode/locid.h>

#include "AurenApp/MainWindow/History/HistoryAudioPlayer.hpp"
#include "AurenAppModel/MainWindow/History/HistoryDateText.hpp"
#include "AurenApp/MainWindow/History/HistoryRowsModel.hpp"
#include "AurenApp/MainWindow/History/HistorySplitView.hpp"
#include "AurenApp/MainWindow/Widgets/Hairline.hpp"
#include "AurenApp/MainWindow/Widgets/KeyTableView.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Dictation/HistoryDay.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// ---- Actions on the selected dictation ----

void HistoryPane::copySelected(bool heard) {
    const DictationRecord* record = selectedRecord();
    if (record == nullptr) return;
    if (heard) {
        // The shortcut is disabled for such a record, but the detail view's copy callback also
        // lands here, so the check is repeated.
        if (!record->wasFixed()) return;
        // An unset copy closure counts as a failed write, so the user is not told that something
        // was copied.
        const bool copied = actions_.copy && actions_.copy(record->heard);
        detail_->showFeedback(copied ? "Copied the text as heard." : "Clipboard write failed.");
        return;
    }
    // When part of the text did not reach the app, only that part is copied, so that pasting it
    // completes what is already there; the feedback says so.
    const bool partOnly = record->unwritten.has_value();
    const bool copied = actions_.copy && actions_.copy(partOnly ? *record->unwritten : record->text);
    detail_->showFeedback(!copied ? "Clipboard write failed." : partOnly ? "Copied the part not written." : "Copied.");
}

void HistoryPane::openSelected() {
    if (selectedRecord() == nullptr) return;
    detail_->text()->setFocus(Qt::OtherFocusReason);
}

void HistoryPane::deleteSelected() {
    const DictationRecord* selected = selectedRecord();
    if (selected == nullptr) return;
    // A copy, because the history may be pushed in anew while the alert is open, which would leave
    // the pointer dangling.
    const DictationRecord record = *selected;
    QPointer<HistoryPane> weak(this);
    confirm("Delete this dictation?",
            "It is removed from History on this computer, with its audio. Text already written into " +
                record.app.value_or("the app") + " stays there.",
            "Delete", [weak, record] {
                if (!weak) return;
                // Taken before the removal, which may rebuild the rows at once. With rows heading,
                // A, B, C and B at row 2 deleted, C moves up to row 2 and is found there first. If
                // row 2 is now a heading, the loop goes on to the record below it.
                const int noted = weak->selectedRow();
                if (weak->actions_.remove) weak->actions_.remove(record);
                // The record the alert was for is gone; the next older one below it
                // is selected (from the top when nothing is selected any more).
                const std::vector<HistoryRowsModel::Row>& rows = weak->model_->rows;
                for (std::size_t i = static_cast<std::size_t>(std::max(noted, 0)); i < rows.size(); ++i) {
                    const auto* next = std::get_if<DictationRecord>(&rows[i]);
                    // If the owner has not yet pushed the shortened history, the deleted record is
                    // still in its row and must not be selected again. When no other record lies
                    // below, the selection stays as it is.
                    if (next != nullptr && next->id != record.id) {
                        weak->reloadRows(next->id);
                        return;
                    }
                }
            });
}

// True means there was audio to act on, even if playing it failed, since the failure has then been
// shown. False means nothing was done: no selection, no closure or no file.
bool HistoryPane::togglePlay() {
    const DictationRecord* record = selectedRecord();
    if (record == nullptr || !actions_.audioURL) return false;
    const std::optional<std::filesystem::path> url = actions_.audioURL(*record);
    if (!url) return false;
    try {
        player_->toggle(record->id, *url);
    } catch (const std::exception&) {
        detail_->showFeedback(HistoryAudioPlayer::couldNotPlay);
        showAudio();
    }
    return true;
}

// Works out the audio line from three sources: the file from the owner, the player's last failure
// for this record, and the player's position. No file gives Unavailable if the record once had
// audio, otherwise NoAudio. Without a selection it leaves the detail view alone.
void HistoryPane::showAudio() {
    const DictationRecord* record = selectedRecord();
    if (record == nullptr) return;
    const std::optional<std::filesystem::path> url =
        actions_.audioURL ? actions_.audioURL(*record) : std::optional<std::filesystem::path>();
    HistoryDetailView::AudioState state = HistoryDetailView::NoAudio{};
    if (!url) {
        if (record->audio) state = HistoryDetailView::Unavailable{"The audio is no longer on this computer."};
    } else if (const std::optional<std::string> failure = player_->failure(record->id)) {
        state = HistoryDetailView::Unavailable{*failure};
    } else {
        const double kept = record->audio ? record->audio->seconds : 0;
        double position = 0;
        double total = kept;
        bool playing = false;
        // The player's times count only if it has this very record loaded; otherwise the line
        // starts at zero with the length kept in the record. That length also stands in while the
        // player reports a duration of 0.
        if (player_->id() == record->id && player_->hasSound()) {
            position = player_->currentTime();
            total = player_->duration() > 0 ? player_->duration() : kept;
            playing = player_->isPlaying();
        }
        state = HistoryDetailView::Ready{playing, HistoryAudioPlayer::clock(position) + " / " +
                                                      HistoryAudioPlayer::clock(total)};
    }
    detail_->showAudio(state, rerunRunning_);
}

void HistoryPane::runAgain() {
    const DictationRecord* selected = selectedRecord();
    // rerunRunning_ covers the whole pane: while one dictation runs, no other can be started, even
    // if the selection has moved.
    if (rerunRunning_ || selected == nullptr || !actions_.audioURL || !actions_.rerun) return;
    if (!actions_.audioURL(*selected)) return;
    const DictationRecord record = *selected;
    // The state is set and shown before the closure is called. If `done` came back at once,
    // rerunFinished would otherwise find rerunRunning_ false and drop the result.
    rerun_ = std::make_pair(record.id, RerunComparisonView::State(RerunComparisonView::Running{}));
    rerunRunning_ = true;
    showSelection();
    std::weak_ptr<bool> alive = alive_;
    QPointer<HistoryPane> weak(this);
    const UUID id = record.id;
    actions_.rerun(record, [alive, weak, id](RerunOutcome outcome) {
        // alive_ expires with the pane's members, before the QWidget base clears the QPointer, so
        // a result that arrives during destruction is dropped too.
        if (alive.expired() || !weak) return;
        weak->rerunFinished(id, std::move(outcome));
    });
}

void HistoryPane::rerunFinished(const UUID& id, RerunOutcome outcome) {
    // A second call of `done` for the same run ends here.
    if (!rerunRunning_) return;
    rerunRunning_ = false;
    RerunComparisonView::State state = RerunComparisonView::Running{};
    if (auto* report = std::get_if<DictationRerunReport>(&outcome)) {
        state = std::move(*report);
    } else {
        state = RerunComparisonView::Failed{std::get<std::string>(outcome)};
    }
    // The result is kept only if rerun_ still belongs to this dictation. showSelection follows in
    // either case, because the detail view must also learn that the run is over.
    if (rerun_ && rerun_->first == id) rerun_->second = std::move(state);
    showSelection();
}

// Null while the run is going on, after it failed, or when the report belongs to a dictation other
// than the selected one, so a caller cannot mix one record with another's result.
const DictationRerunReport* HistoryPane::selectedReport() const {
    const DictationRecord* record = selectedRecord();
    if (record == nullptr || !rerun_ || rerun_->first != record->id) return nullptr;
    return std::get_if<DictationRerunReport>(&rerun_->second);
}

void HistoryPane::copyNewResult() {
    const DictationRerunReport* report = selectedReport();
    if (report == nullptr) return;
    const bool copied = actions_.copy && actions_.copy(report->written.now);
    detail_->showFeedback(copied ? "Copied the new result." : "Clipboard write failed.");
}

void HistoryPane::updateHistory() {
    const DictationRecord* selected = selectedRecord();
    const DictationRerunReport* selectedRun = selectedReport();
    if (selected == nullptr || selectedRun == nullptr) return;
    // Both are copied, as the alert may stay open while rows or rerun_ change; what the user
    // confirmed is what gets written.
    const DictationRecord record = *selected;
    const DictationRerunReport report = *selectedRun;
    QPointer<HistoryPane> weak(this);
    confirm("Replace this dictation\u2019s text with the new result?",
            "History keeps the new text as written and as heard. Text already written into " +
                record.app.value_or("the app") + " stays as it is.",
            "Update History", [weak, record, report] {
                if (!weak) return;
                const DictationRecord* now = weak->selectedRecord();
                // If another dictation has been selected by the time of the answer, nothing is
                // updated.
                if (now == nullptr || now->id != record.id) return;
                if (weak->actions_.update) weak->actions_.update(record, report);
                // The report compares against the text just replaced, so it is dropped, and
                // showSelection then hides the comparison.
                weak->rerun_.reset();
                weak->showSelection();
                weak->detail_->showFeedback("History updated.");
            });
}

}  // namespace auren
