// The app itself, run through its own entry (AurenAppMain) beside the real
// `murmel`, with a watcher inside it that records a meeting as the user
// would: Meetings, Start Recording…, the New Meeting Recording window's
// Start, then the meeting's one-meeting view. It notes what the app shows,
// one JSON object a line, in $HOME/live.log:
//
//     {"event": "section", "name": "Meetings"}       the main window switched to Meetings
//     {"event": "panel", "start": ..., "error": ...}  the start window, as Start was pressed
//     {"event": "opened", "id": ..., "directory": ...}
//                                                    the recording meeting's view was opened
//     {"event": "view", "title": ..., "phase": ..., "status": ..., "stop": {...}, "text": ...,
//      "placeholder": ..., "targets": [...], "editStatus": ..., "review": ...}
//                                                    the view, each time what it shows changes
//     {"event": "corrected", "heard": ..., "selected": ..., "meant": ...}
//     {"event": "named", "heard": ..., "choices": [...], "placeholder": ..., "name": ...}
//     {"event": "asked", "text": ..., "informative": ..., "buttons": [...], "answer": ...}
//                                                    the stop question, and the button chosen
//     {"event": "alert", "text": ..., "informative": ...}
//                                                    any other box, read and closed
//     {"event": "places", "window": ..., "phrase": {"x": ..., "y": ..., "heard": ...},
//      "nameButton": {"x": ..., "y": ..., "enabled": ...}}
//                                                    where a user clicks the view's first
//                                                    finalized phrase of two words or more
//                                                    and its "Name Speaker…" button, on the
//                                                    screen, and the main window's X id
//     {"event": "nameDialog", "window": ..., "text": ...}
//                                                    the dialog that names a speaker, as it shows
//     {"event": "people", "names": [...]}            the People section's list, as it shows
//
// The test steers it with files in $HOME: "stop-1", "stop-2", ... each ask
// to press the view's Stop once more while the meeting records, and hold the
// answer to its question: "keep" (Keep Recording) or "save" (Stop and Save).
// With $AUREN_TEST_CORRECT_WORD set, the first finalized phrase
// of two words or more has its first word corrected to that word (through
// the edit bar's button, a caret in the phrase), and then its speaker named
// $AUREN_TEST_SPEAKER (through the phrase's context menu), chosen from the
// offered names when it is one of them and typed otherwise.
//
//     live_meeting_stand_in
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include "AurenApp/Entry/AurenAppMain.hpp"
#include "AurenApp/MainWindow/MeetingContent/LiveMeetingEdits.hpp"
#include "AurenApp/MainWindow/MeetingContent/LiveMeetingHeaderBar.hpp"
#include "AurenApp/MainWindow/MeetingContent/LiveMeetingView.hpp"
#include "AurenApp/MainWindow/MeetingContent/LiveTranscriptView.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingNavigation.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingsPane.hpp"
#include "AurenApp/MainWindow/People/PeoplePane.hpp"
#include "AurenApp/MainWindow/Widgets/KeyTableView.hpp"
#include "AurenApp/StatusItem/MeetingStopAlert.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "StandInWatch.hpp"

namespace auren {
namespace live_meeting_stand_in {

std::filesystem::path home() {
    const char* folder = std::getenv("HOME");
    return folder != nullptr ? std::filesystem::path(folder) : std::filesystem::path();
}

std::string setting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

void note(const nlohmann::json& entry) {
    if (home().empty()) return;
    std::ofstream(home() / "live.log", std::ios::app) << entry.dump() << '\n' << std::flush;
}

// Where the watcher is in its part.
enum class Step {
    meetings,      // choosing the Meetings section
    openPanel,     // pressing Start Recording…
    startInPanel,  // pressing Start once it is enabled
    refused,       // the start was refused: nothing more
    openMeeting,   // opening the recording meeting
    recording,     // watching; correcting and naming when asked to; stopping when asked to
};

// What the edits have done.
enum class Edit { none, correcting, corrected, naming, named };

struct Watch {
    Step step = Step::meetings;
    Edit edit = Edit::none;
    // How often Stop was pressed, and how many questions were answered.
    int presses = 0;
    int questions = 0;
    // The phrase corrected and named, by its identity.
    std::optional<std::string> phrase;
    nlohmann::json shown;
    // The last notes of the places, the naming dialog and People.
    nlohmann::json places;
    nlohmann::json naming;
    nlohmann::json people;
};


LiveMeetingView* liveView() {
    MeetingsPane* const pane = standin::meetingsPane();
    return pane != nullptr ? pane->navigation().live() : nullptr;
}

void switchToMeetings(Watch& watch) {
    if (!standin::chooseMeetingsSection()) return;
    watch.step = Step::openPanel;
    note({{"event", "section"}, {"name", "Meetings"}});
}

void openPanel(Watch& watch) {
    MeetingsPane* const pane = standin::meetingsPane();
    if (pane == nullptr || !pane->isVisible() || pane->views().startButton == nullptr ||
        !pane->views().startButton->isEnabled()) {
        return;
    }
    pane->views().startButton->click();
    watch.step = Step::startInPanel;
}

QDialog* startPanel() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog != nullptr && dialog->isVisible() && dialog->windowTitle() == QStringLiteral("New Meeting Recording")) {
            return dialog;
        }
    }
    return nullptr;
}

std::string labelText(const QWidget* window, const char* name) {
    const auto* label = window->findChild<QLabel*>(QString::fromUtf8(name));
    return label != nullptr ? label->text().toStdString() : std::string();
}

void startInPanel(Watch& watch) {
    QDialog* const panel = startPanel();
    if (panel == nullptr) return;
    auto* name = panel->findChild<QLineEdit*>(QStringLiteral("nameField"));
    auto* start = panel->findChild<QPushButton*>(QStringLiteral("startButton"));
    if (name == nullptr || start == nullptr || !start->isEnabled()) return;
    if (const std::string wanted = setting("AUREN_TEST_MEETING_NAME"); !wanted.empty()) {
        name->setText(QString::fromStdString(wanted));
    }
    start->click();
    note({{"event", "panel"},
          {"name", name->text().toStdString()},
          {"microphone", labelText(panel, "microphoneLabel")},
          {"speech", labelText(panel, "speechLabel")},
          {"closed", !panel->isVisible()},
          {"error", labelText(panel, "errorLabel")}});
    // A refused start is noted once; the test reads why.
    watch.step = panel->isVisible() ? Step::refused : Step::openMeeting;
}

// Opens the meeting being recorded as a double click on its row does.
void openMeeting(Watch& watch) {
    MeetingsPane* const pane = standin::meetingsPane();
    if (pane == nullptr) return;
    for (const MeetingListRow& row : pane->rows()) {
        if (row.isGroup() || row.meeting->state != SessionState::recording) continue;
        const SessionSummary meeting = *row.meeting;
        const LiveMeetingView* shown = pane->navigation().live();
        if (shown == nullptr || shown->sessionID() != meeting.id) {
            if (!pane->onOpen) return;
            pane->onOpen(meeting);
            shown = pane->navigation().live();
        }
        if (shown == nullptr || shown->sessionID() != meeting.id) return;
        note({{"event", "opened"}, {"id", meeting.id}, {"directory", meeting.directory.string()}});
        watch.step = Step::recording;
        return;
    }
}

nlohmann::json buttonState(const QPushButton* button) {
    return {{"visible", button->isVisibleTo(button->window())},
            {"enabled", button->isEnabled()},
            {"text", button->text().toStdString()},
            {"tip", button->toolTip().toStdString()}};
}

// Notes the view when what it shows changed since the last look.
void noteView(Watch& watch) {
    LiveMeetingView* const view = liveView();
    if (view == nullptr) return;
    LiveMeetingHeaderBar* const bar = view->headerBar();
    LiveTranscriptView* const transcript = view->transcript();
    nlohmann::json targets = nlohmann::json::array();
    for (const LiveEditTarget& target : transcript->targets()) targets.push_back(target.hint.heard);
    nlohmann::json shown{
        {"event", "view"},
        {"title", view->titleLabel()->text().toStdString()},
        {"phase", LiveMeetingHeaderBar::phaseWord(view->header().phase)},
        {"status", view->statusLabel()->text().toStdString()},
        {"stop", buttonState(bar->stopButton())},
        {"controls", bar->recordingControls()->isVisibleTo(view->window())},
        {"text", transcript->textView()->toPlainText().toStdString()},
        {"placeholder", transcript->placeholder()->isVisibleTo(view->window())
                            ? transcript->placeholder()->text().toStdString()
                            : std::string()},
        {"targets", targets},
        {"editStatus", transcript->editStatus()->text().toStdString()},
        {"review", view->review() != nullptr},
    };
    if (shown == watch.shown) return;
    watch.shown = shown;
    note(shown);
}

// The view's places a user clicks, the naming dialog and the People list,
// each noted when it changed.
void notePlaces(Watch& watch) {
    LiveMeetingView* const view = liveView();
    if (view != nullptr && view->isVisible()) {
        LiveTranscriptView& transcript = *view->transcript();
        const QPushButton& button = *transcript.nameSpeakerButton();
        const QPoint atButton = button.mapToGlobal(button.rect().center());
        nlohmann::json places{{"event", "places"},
                              {"window", std::to_string(view->window()->winId())},
                              {"nameButton", {{"x", atButton.x()}, {"y", atButton.y()}, {"enabled", button.isEnabled()}}}};
        for (const LiveEditTarget& target : transcript.targets()) {
            if (!QString::fromStdString(target.hint.heard).trimmed().contains(QLatin1Char(' '))) continue;
            QTextCursor at(transcript.textView()->document());
            at.setPosition(target.range.location + 1);
            const QPoint point =
                transcript.textView()->viewport()->mapToGlobal(transcript.textView()->cursorRect(at).center());
            places["phrase"] = {{"x", point.x()}, {"y", point.y()}, {"heard", target.hint.heard}};
            break;
        }
        if (places != watch.places) note(watch.places = places);
        if (QDialog* const dialog = view->edits().dialog(); dialog != nullptr && dialog->isVisible()) {
            const auto* box = dialog->findChild<QComboBox*>();
            const nlohmann::json naming{{"event", "nameDialog"},
                                        {"window", std::to_string(dialog->winId())},
                                        {"text", box != nullptr ? box->currentText().toStdString() : std::string()}};
            if (naming != watch.naming) note(watch.naming = naming);
        }
    }
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* pane = dynamic_cast<PeoplePane*>(widget);
        if (pane == nullptr || !pane->isVisible()) continue;
        nlohmann::json names = nlohmann::json::array();
        const QAbstractItemModel* model = pane->peopleTable()->model();
        for (int row = 0; model != nullptr && row < model->rowCount(); ++row) {
            names.push_back(model->data(model->index(row, 0)).toString().toStdString());
        }
        const nlohmann::json people{{"event", "people"}, {"names", names}};
        if (people != watch.people) note(watch.people = people);
    }
}

// The first finalized phrase of two words or more, or the one corrected.
const LiveEditTarget* phraseToEdit(const Watch& watch, const LiveTranscriptView& transcript) {
    for (const LiveEditTarget& target : transcript.targets()) {
        if (watch.phrase) {
            if (target.key() == *watch.phrase) return &target;
            continue;
        }
        if (QString::fromStdString(target.hint.heard).trimmed().contains(QLatin1Char(' '))) return &target;
    }
    return nullptr;
}

// Clicks the dialog's button titled `title`.
bool press(QDialog* dialog, const QString& title) {
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        if (button->text() != title) continue;
        button->click();
        return true;
    }
    return false;
}

// A caret in the phrase's second word, then "Correct Text…"; in the dialog
// the phrase with its first word replaced.
void correct(Watch& watch, LiveMeetingView& view) {
    LiveTranscriptView& transcript = *view.transcript();
    if (watch.edit == Edit::none) {
        const LiveEditTarget* target = phraseToEdit(watch, transcript);
        if (target == nullptr || !capturing(view.header().phase)) return;
        const QString heard = QString::fromStdString(target->hint.heard);
        QTextCursor caret(transcript.textView()->document());
        caret.setPosition(target->range.location + static_cast<int>(heard.indexOf(QLatin1Char(' '))) + 1);
        transcript.textView()->setTextCursor(caret);
        if (!transcript.correctTextButton()->isEnabled()) return;
        watch.phrase = target->key();
        transcript.correctTextButton()->click();
        watch.edit = Edit::correcting;
        return;
    }
    QDialog* const dialog = view.edits().dialog();
    if (dialog == nullptr || !dialog->isVisible()) return;
    auto* field = dialog->findChild<QLineEdit*>();
    if (field == nullptr || !field->hasFocus()) return;
    const QString heard = field->text();
    const QString selected = field->selectedText();
    const QString rest = heard.mid(heard.indexOf(QLatin1Char(' ')));
    const QString meant = QString::fromStdString(setting("AUREN_TEST_CORRECT_WORD")) + rest;
    field->setText(meant);
    note({{"event", "corrected"},
          {"heard", heard.toStdString()},
          {"selected", selected.toStdString()},
          {"meant", meant.toStdString()}});
    press(dialog, QStringLiteral("Save Correction"));
    watch.edit = Edit::corrected;
}

// Once the view shows the correction, the phrase's context menu, then its
// "Name Speaker…"; in the dialog the name chosen from the offered ones, or
// typed.
void name(Watch& watch, LiveMeetingView& view) {
    LiveTranscriptView& transcript = *view.transcript();
    if (watch.edit == Edit::corrected) {
        // Named once the view shows the phrase corrected.
        const LiveEditTarget* target = phraseToEdit(watch, transcript);
        if (target == nullptr || transcript.editStatus()->text().isEmpty() ||
            !QString::fromStdString(target->hint.heard).startsWith(QString::fromStdString(setting("AUREN_TEST_CORRECT_WORD")))) {
            return;
        }
        QTextCursor at(transcript.textView()->document());
        at.setPosition(target->range.location + 1);
        const QPoint point = transcript.textView()->cursorRect(at).center();
        const std::unique_ptr<QMenu> menu = transcript.contextMenu(point);
        for (QAction* action : menu->actions()) {
            if (action->text() != QString::fromUtf8(LiveTranscriptView::nameTitle) || !action->isEnabled()) continue;
            action->trigger();
            watch.edit = Edit::naming;
            return;
        }
        return;
    }
    QDialog* const dialog = view.edits().dialog();
    if (dialog == nullptr || !dialog->isVisible()) return;
    auto* box = dialog->findChild<QComboBox*>();
    if (box == nullptr) return;
    const QString wanted = QString::fromStdString(setting("AUREN_TEST_SPEAKER"));
    nlohmann::json choices = nlohmann::json::array();
    for (int index = 0; index < box->count(); ++index) choices.push_back(box->itemText(index).toStdString());
    const std::string placeholder = box->lineEdit()->placeholderText().toStdString();
    if (const int index = box->findText(wanted); index >= 0) {
        box->setCurrentIndex(index);
    } else {
        box->setCurrentText(wanted);
    }
    const LiveEditTarget* target = phraseToEdit(watch, transcript);
    note({{"event", "named"},
          {"heard", target != nullptr ? target->hint.heard : std::string()},
          {"choices", choices},
          {"placeholder", placeholder},
          {"name", box->currentText().toStdString()}});
    press(dialog, QStringLiteral("Save Name"));
    watch.edit = Edit::named;
}

// The stop question, when it shows: a box of the app's own or a sheet on
// one of its windows.
QMessageBox* stopQuestion() {
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box == nullptr || !box->isVisible()) continue;
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == QString::fromUtf8(MeetingStopAlert::stopTitle)) return box;
        }
    }
    return nullptr;
}

// The test's request to press Stop for the n-th time: the file "stop-<n>",
// holding the answer to give ("keep" or "save"); none before it exists.
std::optional<std::string> stopRequest(int number) {
    const std::filesystem::path file = home() / ("stop-" + std::to_string(number));
    std::ifstream input(file);
    std::string answer;
    if (!input || !(input >> answer)) return std::nullopt;
    return answer;
}

// Presses Stop for each request of the test, once the meeting records, and
// answers the question as the request says.
void stop(Watch& watch, LiveMeetingView& view) {
    if (QMessageBox* const box = stopQuestion()) {
        if (watch.questions == watch.presses) return;
        ++watch.questions;
        const bool keep = stopRequest(watch.presses) == std::optional<std::string>("keep");
        const QString answer = QString::fromUtf8(keep ? MeetingStopAlert::keepTitle : MeetingStopAlert::stopTitle);
        nlohmann::json buttons = nlohmann::json::array();
        QAbstractButton* chosen = nullptr;
        for (QAbstractButton* button : box->buttons()) {
            buttons.push_back(button->text().toStdString());
            if (button->text() == answer) chosen = button;
        }
        note({{"event", "asked"},
              {"text", box->text().toStdString()},
              {"informative", box->informativeText().toStdString()},
              {"buttons", buttons},
              {"windowModal", box->windowModality() == Qt::WindowModal},
              {"answer", answer.toStdString()}});
        if (chosen != nullptr) chosen->click();
        return;
    }
    if (watch.questions < watch.presses || !stopRequest(watch.presses + 1)) return;
    QPushButton* const button = view.headerBar()->stopButton();
    if (view.header().phase != LiveMeetingPhase::recording || !button->isVisibleTo(view.window()) ||
        !button->isEnabled()) {
        return;
    }
    ++watch.presses;
    button->click();
}

// Reads and closes every other box.
void handleBoxes() {
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box == nullptr || !box->isVisible() || box == stopQuestion()) continue;
        note({{"event", "alert"},
              {"text", box->text().toStdString()},
              {"informative", box->informativeText().toStdString()}});
        box->close();
        return;
    }
}

void look(Watch& watch) {
    switch (watch.step) {
        case Step::meetings: switchToMeetings(watch); break;
        case Step::openPanel: openPanel(watch); break;
        case Step::startInPanel: startInPanel(watch); break;
        case Step::openMeeting: openMeeting(watch); break;
        case Step::refused:
        case Step::recording: break;
    }
    noteView(watch);
    notePlaces(watch);
    LiveMeetingView* const view = liveView();
    if (view == nullptr || watch.step < Step::recording) {
        handleBoxes();
        return;
    }
    if (!setting("AUREN_TEST_CORRECT_WORD").empty()) {
        if (watch.edit == Edit::none || watch.edit == Edit::correcting) {
            correct(watch, *view);
        } else if (watch.edit == Edit::corrected || watch.edit == Edit::naming) {
            name(watch, *view);
        }
    }
    stop(watch, *view);
    handleBoxes();
}

// Runs as the app's QApplication is made: the watcher looks every 20 ms.
void startWatching() {
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [watch = std::make_shared<Watch>()] { look(*watch); });
    QMetaObject::invokeMethod(timer, [timer] { timer->start(); }, Qt::QueuedConnection);
}

Q_COREAPP_STARTUP_FUNCTION(startWatching)

}  // namespace live_meeting_stand_in
}  // namespace auren

int main(int argc, char** argv) { return auren::AurenAppMain::main(argc, argv, auren::SystemEnv::host()); }
