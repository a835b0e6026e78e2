// The app itself, run through its own entry (AurenAppMain) beside the real
// `murmel`, with a watcher inside it that only looks: it notes where a user
// finds some of the app's controls on the screen and what they show, so
// that a test can click them with X input events and read what they say.
// One JSON object a line in $HOME/places.log, each time what it notes
// changes:
//
//     {"event": "setting", "action": "toggleDeepTranscription", "checked": ..., "enabled": ...,
//      "detail": ..., "shown": ..., "x": ..., "y": ...}
//                          a Settings control by its action's name, the
//                          detail line of its row, whether the page shows it
//                          (scrolled into view) and its box on the screen
//     {"event": "settingsPage", "x": ..., "y": ...}
//                          a point in the Settings page's left margin
//     {"event": "meetingRow", "id": ..., "when": ..., "x": ..., "y": ..., "shown": ...}
//                          the first meeting of the Meetings list, the text
//                          of its When column and its name cell's centre on
//                          the screen
//     {"event": "startButton", "text": ..., "enabled": ..., "toolTip": ...,
//      "colour": "#rrggbb", "x": ..., "y": ..., "shown": ...}
//                          the Meetings list's Start Recording… button, the
//                          mean colour it is drawn in
//     {"event": "meetingButton", "text": ..., "enabled": ..., "x": ..., "y": ..., "shown": ...}
//                          a button of the Meetings section by its title,
//                          else its accessible name (the one-meeting view's
//                          Stop and Save…, the list's "Actions for the
//                          selected meetings" among them)
//     {"event": "menu", "items": [{"text": ..., "enabled": ..., "x": ..., "y": ...}]}
//                          the menu open now (none: "items" is empty)
//     {"event": "messageBox", "title": ..., "text": ..., "informative": ...,
//      "buttons": [{"text": ..., "x": ..., "y": ...}]}
//                          a message box the app shows, noted once each
//                          time one shows
//     {"event": "toolTip", "text": ...}
//                          the tool tip shown now (empty when none)
//     {"event": "speakerPopUp", "window": ..., "text": ..., "x": ..., "y": ...}
//                          the speaker pop-up of the first turn a review
//                          window shows, that window's X id and the pop-up's
//                          centre on the screen
//     {"event": "reviewLayout", "window": ..., "width": ..., "height": ...,
//      "playback": {...}, "footer": {...}, "toolbar": {...}, "panes": {...},
//      "outerScroll": ...}
//                          the review a window shows: the window's X id and
//                          size, the box of its playback bar, footer row,
//                          toolbar row and panes in the window ("x", "y",
//                          "width", "height"), whether all of each is on view
//                          ("whole"), how many rows the toolbar's shown
//                          controls take ("rows"), its overflow button's
//                          centre on the screen with the items of its menu
//                          while it shows ("overflow"), and whether a scroll
//                          bar around the review scrolls it up and down
//
//     {"event": "readingRow", "title": ..., "primary": ..., "x": ..., "y": ..., "shown": ...,
//      "transport": ..., "transportX": ..., "transportY": ..., "seekBar": ..., "elapsed": ...,
//      "total": ..., "trackFrom": ..., "trackTo": ..., "trackY": ...}
//                          the first row of the Reading list: its title,
//                          its primary button's title and centre (empty
//                          while hidden), those of the play button of its
//                          playback line, whether its seek bar shows, the
//                          times beside it, and the screen x of the knob's
//                          centre at the start and at the end of the track
//                          (at trackY)
//
//     {"event": "readingField", "text": ..., "focus": ..., "message": ...,
//      "openFolderX": ..., "openFolderY": ..., "openFolderShown": ...}
//                          the Reading section's link or path field: what
//                          it holds and whether it has the keyboard focus;
//                          the section's message (empty while hidden) and
//                          the centre of its Open Folder button
//
//     {"event": "notices", "texts": [...]}
//                          the notices under the Meetings section's review
//     {"event": "noticeButton", "text": ..., "enabled": ..., "x": ..., "y": ..., "shown": ...}
//                          a button of those notices, by its title
//     {"event": "backButton", "x": ..., "y": ..., "shown": ...}
//                          the one-meeting view's Back to all meetings
//     {"event": "boxes", "shown": [{"text": ..., "informative": ...}, ...]}
//                          the message boxes and sheets the app shows (the
//                          watcher only reads them: the test answers them)
//
//     screen_places_stand_in
#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include "AurenApp/Entry/AurenAppMain.hpp"
#include "AurenApp/MainWindow/MeetingContent/LiveMeetingView.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingCellLabel.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingNavigation.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingTableModel.hpp"
#include "AurenApp/Reading/Row/ReadingRowLabel.hpp"
#include "AurenApp/Reading/Row/ReadingRowView.hpp"
#include "AurenApp/Reading/Row/ReadingSeekBar.hpp"
#include "AurenApp/Reading/Row/SeekSlider.hpp"
#include "AurenApp/Reading/Section/ReadingList.hpp"
#include "AurenApp/Reading/Section/ReadingPane.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingsPane.hpp"
#include "AurenApp/MainWindow/Widgets/KeyTableView.hpp"
#include "AurenApp/MainWindow/Widgets/OverflowRowView.hpp"
#include "AurenApp/Review/Speakers/SpeakerSidebarView.hpp"
#include "AurenApp/Review/TurnList/TurnListView.hpp"
#include "AurenApp/Review/Turns/TurnCellView.hpp"
#include "AurenApp/Review/Window/PlaybackBarView.hpp"
#include "AurenApp/Review/Window/ReviewBars.hpp"
#include "AurenApp/Review/Window/ReviewWindow.hpp"
#include "AurenApp/Settings/SettingsPane.hpp"
#include "AurenApp/Settings/SettingsRow.hpp"
#include "AurenAppModel/Settings/SetupAction.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "DrawnColour.hpp"
#include "StandInWatch.hpp"

namespace auren {
namespace screen_places_stand_in {

constexpr const char* logName = "places.log";

// Where on the screen a user clicks the widget (`at` in it; its centre
// when absent), and whether any of it is on view.
void notePlace(nlohmann::json& seen, const QWidget& widget, std::optional<QPoint> at = std::nullopt) {
    const QPoint point = widget.mapToGlobal(at.value_or(widget.rect().center()));
    seen["x"] = point.x();
    seen["y"] = point.y();
    seen["shown"] = widget.isVisible() && !widget.visibleRegion().isEmpty();
}

// The row that holds `control`, found up its parents.
const SettingsRow* rowOf(const QWidget& control) {
    for (const QWidget* widget = control.parentWidget(); widget != nullptr; widget = widget->parentWidget()) {
        if (const auto* row = dynamic_cast<const SettingsRow*>(widget)) return row;
    }
    return nullptr;
}

class Watch {
public:
    void look() {
        noteSettings();
        noteMeetingRow();
        noteSpeakerPopUp();
        noteReadingRow();
        noteReadingField();
        noteReviewLayout();
        noteReviewNotices();
        noteBoxes();
        noteMeetingButtons();
        noteMenu();
        noteMessageBoxes();
        note("toolTip", {{"event", "toolTip"}, {"text", QToolTip::isVisible() ? QToolTip::text().toStdString() : ""}});
    }

private:
    void note(const std::string& key, const nlohmann::json& seen) {
        if (noted_[key] == seen) return;
        noted_[key] = seen;
        standin::appendNote(logName, seen);
    }

    void noteSettings() {
        for (QWidget* widget : QApplication::allWidgets()) {
            const auto* pane = dynamic_cast<SettingsPane*>(widget);
            if (pane == nullptr || !pane->isVisible()) continue;
            for (const SetupAction action : SetupActions::all) {
                const QAbstractButton* control = pane->control(action);
                if (control == nullptr) continue;
                const std::string name(SetupActions::name(action));
                nlohmann::json seen{{"event", "setting"},
                                    {"action", name},
                                    {"text", control->text().toStdString()},
                                    {"checked", control->isChecked()},
                                    {"enabled", control->isEnabled()}};
                const SettingsRow* row = rowOf(*control);
                seen["detail"] = row != nullptr && row->detailLabel() != nullptr && row->detailLabel()->isVisible()
                                     ? row->detailLabel()->text().toStdString()
                                     : std::string();
                // A check box is clicked on its box, at its left end.
                notePlace(seen, *control, QPoint(8, control->height() / 2));
                note("setting " + name, seen);
            }
            // The page's left margin, beside its cards: the wheel there
            // scrolls the page and turns no pop-up's choice.
            const QWidget* page = pane->scrollArea()->viewport();
            nlohmann::json margin{{"event", "settingsPage"}};
            notePlace(margin, *page, QPoint(8, page->height() / 2));
            note("settingsPage", margin);
        }
    }

    void noteMeetingRow() {
        MeetingsPane* const pane = standin::meetingsPane();
        if (pane == nullptr || pane->views().table == nullptr || pane->views().table->model() == nullptr) return;
        KeyTableView& table = *pane->views().table;
        const std::vector<MeetingListRow>& rows = pane->rows();
        for (std::size_t index = 0; index < rows.size(); ++index) {
            if (rows[index].isGroup() || static_cast<int>(index) >= table.model()->rowCount()) continue;
            const QModelIndex cell = table.model()->index(static_cast<int>(index), MeetingTableModel::name);
            const QPoint centre = table.viewport()->mapToGlobal(table.visualRect(cell).center());
            // The When column's text as its cell draws it.
            const std::string when =
                table.model()->index(static_cast<int>(index), MeetingTableModel::when).data().toString().toStdString();
            note("meetingRow", {{"event", "meetingRow"},
                                {"id", rows[index].meeting->id},
                                {"when", when},
                                {"x", centre.x()},
                                {"y", centre.y()},
                                {"shown", table.isVisible() && !table.visibleRegion().isEmpty()}});
            return;
        }
    }

    // The highest widget of type `Widget` on view, if any.
    template <class Widget>
    static const Widget* topmostShown() {
        const Widget* first = nullptr;
        for (QWidget* widget : QApplication::allWidgets()) {
            const auto* found = dynamic_cast<Widget*>(widget);
            if (found == nullptr || !found->isVisible() || found->visibleRegion().isEmpty()) continue;
            if (first == nullptr || found->mapToGlobal(QPoint(0, 0)).y() < first->mapToGlobal(QPoint(0, 0)).y()) {
                first = found;
            }
        }
        return first;
    }

    void noteSpeakerPopUp() {
        const TurnCellView* first = topmostShown<TurnCellView>();
        if (first == nullptr) return;
        const QToolButton& popUp = *first->speakerPopUp();
        nlohmann::json seen{{"event", "speakerPopUp"},
                            {"window", std::to_string(popUp.window()->winId())},
                            {"text", popUp.text().toStdString()},
                            {"enabled", popUp.isEnabled()}};
        notePlace(seen, popUp);
        note("speakerPopUp", seen);
    }

    void noteReadingRow() {
        const ReadingRowView* first = topmostShown<ReadingRowView>();
        if (first == nullptr) return;
        const QPushButton& primary = *first->primary();
        nlohmann::json seen{{"event", "readingRow"},
                            {"title", first->title()->text().toStdString()},
                            {"primary", primary.isVisible() ? primary.text().toStdString() : std::string()}};
        notePlace(seen, primary);
        const QPushButton& transport = *first->transport();
        seen["transport"] = transport.isVisible() ? transport.text().toStdString() : std::string();
        const QPoint transportAt = transport.mapToGlobal(transport.rect().center());
        seen["transportX"] = transportAt.x();
        seen["transportY"] = transportAt.y();
        const ReadingSeekBar& bar = *first->seekBar();
        const SeekSlider& slider = *bar.slider();
        seen["seekBar"] = slider.isVisible() && slider.isEnabled();
        seen["elapsed"] = bar.elapsed()->text().toStdString();
        seen["total"] = bar.total()->text().toStdString();
        QStyleOptionSlider option;
        option.initFrom(&slider);
        option.orientation = slider.orientation();
        option.minimum = slider.minimum();
        option.maximum = slider.maximum();
        option.sliderPosition = slider.minimum();
        option.subControls = QStyle::SC_All;
        const QRect track = slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, &slider);
        const QRect knob = slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider);
        const int from = knob.center().x();
        const int to = from + track.width() - knob.width();
        seen["trackFrom"] = slider.mapToGlobal(QPoint(from, 0)).x();
        seen["trackTo"] = slider.mapToGlobal(QPoint(to, 0)).x();
        seen["trackY"] = slider.mapToGlobal(slider.rect().center()).y();
        note("readingRow", seen);
    }

    void noteReadingField() {
        const ReadingPane* pane = topmostShown<ReadingPane>();
        if (pane == nullptr) return;
        nlohmann::json seen{{"event", "readingField"},
                            {"text", pane->field()->text().toStdString()},
                            {"focus", pane->field()->hasFocus()},
                            {"message", pane->messageLabel()->isVisible() ? pane->messageLabel()->text().toStdString()
                                                                           : std::string()}};
        const QPushButton& openFolder = *pane->list().openFolderButton();
        const QPoint openFolderAt = openFolder.mapToGlobal(openFolder.rect().center());
        seen["openFolderX"] = openFolderAt.x();
        seen["openFolderY"] = openFolderAt.y();
        seen["openFolderShown"] = openFolder.isVisible() && openFolder.isEnabled();
        note("readingField", seen);
    }

    // Where `widget` lies in its window, and whether all of it is on view.
    static nlohmann::json box(const QWidget& widget) {
        const QWidget& window = *widget.window();
        const QRect placed(widget.mapTo(&window, QPoint(0, 0)), widget.size());
        // What the widget's parents leave of it on view: none clips it.
        QRect open = placed;
        for (const QWidget* up = widget.parentWidget(); up != nullptr && up != &window; up = up->parentWidget()) {
            open &= QRect(up->mapTo(&window, QPoint(0, 0)), up->size());
        }
        open &= window.rect();
        return {{"x", placed.x()},
                {"y", placed.y()},
                {"width", placed.width()},
                {"height", placed.height()},
                {"whole", widget.isVisible() && !placed.isEmpty() && open == placed}};
    }

    // The review's toolbar row: the row holding its Next Uncertain button,
    // with the number of rows its shown controls take.
    static std::optional<nlohmann::json> toolbarBox(const QWidget& content) {
        for (const QPushButton* button : content.findChildren<QPushButton*>()) {
            if (button->text() != QStringLiteral("Next Uncertain") || button->parentWidget() == nullptr) continue;
            const QWidget& row = *button->parentWidget();
            nlohmann::json seen = box(row);
            std::vector<int> tops;
            for (const QWidget* control : row.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (!control->isVisible() || control->height() <= 1) continue;
                const int middle = control->geometry().center().y();
                if (std::none_of(tops.begin(), tops.end(), [&](int top) { return std::abs(top - middle) < 8; })) {
                    tops.push_back(middle);
                }
            }
            seen["rows"] = tops.size();
            // Its overflow button, where a user clicks it, and the items of
            // its menu while that shows.
            if (const auto* overflow = dynamic_cast<const OverflowRowView*>(&row)) {
                const QToolButton& more = *overflow->overflowButton();
                const QPoint centre = more.mapToGlobal(more.rect().center());
                nlohmann::json items = nlohmann::json::array();
                if (more.menu() != nullptr && more.menu()->isVisible()) {
                    for (const QAction* action : more.menu()->actions()) items.push_back(action->text().toStdString());
                }
                seen["overflow"] = {{"x", centre.x()}, {"y", centre.y()}, {"shown", more.isVisible()}, {"items", items}};
            }
            return seen;
        }
        return std::nullopt;
    }

    void noteReviewLayout() {
        for (QWidget* widget : QApplication::allWidgets()) {
            auto* bar = dynamic_cast<PlaybackBarView*>(widget);
            if (bar == nullptr || !bar->isVisible()) continue;
            const QWidget* content = bar->parentWidget();
            if (content == nullptr) continue;
            const QCheckBox* learn = nullptr;
            for (const QCheckBox* box : content->findChildren<QCheckBox*>()) {
                if (box->text().startsWith(QStringLiteral("Learn voices"))) learn = box;
            }
            const auto* panes = content->findChild<QSplitter*>();
            const std::optional<nlohmann::json> toolbar = toolbarBox(*content);
            if (learn == nullptr || learn->parentWidget() == nullptr || panes == nullptr || !toolbar) continue;
            bool outerScroll = false;
            for (const QWidget* up = content->parentWidget(); up != nullptr; up = up->parentWidget()) {
                const auto* area = qobject_cast<const QScrollArea*>(up);
                if (area != nullptr && area->verticalScrollBar()->isVisible()) outerScroll = true;
            }
            const QWidget& window = *bar->window();
            note("reviewLayout", {{"event", "reviewLayout"},
                                  {"window", std::to_string(window.winId())},
                                  {"width", window.width()},
                                  {"height", window.height()},
                                  {"playback", box(*bar)},
                                  {"footer", box(*learn->parentWidget())},
                                  {"toolbar", *toolbar},
                                  {"panes", box(*panes)},
                                  {"outerScroll", outerScroll}});
            return;
        }
    }

    void noteReviewNotices() {
        MeetingsPane* const pane = standin::meetingsPane();
        if (const LiveMeetingView* const live = pane != nullptr ? pane->navigation().live() : nullptr) {
            nlohmann::json back{{"event", "backButton"}};
            notePlace(back, *live->backButton());
            note("backButton", back);
        }
        const ReviewWindow* const review = pane != nullptr ? pane->embeddedReview() : nullptr;
        if (review == nullptr) return;
        nlohmann::json texts = nlohmann::json::array();
        for (const ReviewWindow::Notice& notice : review->bars().shownNotices()) texts.push_back(notice.text);
        note("notices", {{"event", "notices"}, {"texts", texts}});
        for (QWidget* widget : QApplication::allWidgets()) {
            const auto* button = qobject_cast<QPushButton*>(widget);
            if (button == nullptr || button->window() != pane->window()) continue;
            const std::string text = button->text().toStdString();
            bool notice = false;
            for (const ReviewWindow::Notice& shown : review->bars().shownNotices()) {
                notice = notice || shown.button == text || shown.secondButton == text;
            }
            if (!notice) continue;
            nlohmann::json seen{{"event", "noticeButton"}, {"text", text}, {"enabled", button->isEnabled()}};
            notePlace(seen, *button);
            note("noticeButton " + text, seen);
        }
    }

    void noteBoxes() {
        nlohmann::json shown = nlohmann::json::array();
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            const auto* box = qobject_cast<QMessageBox*>(widget);
            if (box == nullptr || !box->isVisible()) continue;
            shown.push_back({{"text", box->text().toStdString()}, {"informative", box->informativeText().toStdString()}});
        }
        note("boxes", {{"event", "boxes"}, {"shown", shown}});
    }

    // The Meetings list's start button, with the colour it is drawn in, and
    // every titled button of the section.
    void noteMeetingButtons() {
        MeetingsPane* const pane = standin::meetingsPane();
        if (pane == nullptr || pane->views().startButton == nullptr) return;
        QPushButton& start = *pane->views().startButton;
        nlohmann::json seen{{"event", "startButton"},
                            {"text", start.text().toStdString()},
                            {"enabled", start.isEnabled()},
                            {"toolTip", start.toolTip().toStdString()}};
        notePlace(seen, start);
        // Drawn again only when what it shows changed.
        const std::string key = seen.dump();
        if (key != drawnFor_) {
            drawnFor_ = key;
            drawn_ = apptests::drawnColour(start).name().toStdString();
        }
        seen["colour"] = drawn_;
        note("startButton", seen);
        for (QAbstractButton* button : pane->findChildren<QAbstractButton*>()) {
            const QString text = button->text().isEmpty() ? button->accessibleName() : button->text();
            if (text.isEmpty() || !button->isVisible()) continue;
            nlohmann::json titled{{"event", "meetingButton"},
                                  {"text", text.toStdString()},
                                  {"enabled", button->isEnabled()}};
            notePlace(titled, *button);
            note("meetingButton " + text.toStdString(), titled);
        }
    }

    void noteMenu() {
        nlohmann::json items = nlohmann::json::array();
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* menu = qobject_cast<QMenu*>(widget);
            if (menu == nullptr || !menu->isVisible()) continue;
            for (QAction* action : menu->actions()) {
                if (action->isSeparator() || !action->isVisible()) continue;
                const QPoint centre = menu->mapToGlobal(menu->actionGeometry(action).center());
                items.push_back({{"text", action->text().toStdString()},
                                 {"enabled", action->isEnabled()},
                                 {"x", centre.x()},
                                 {"y", centre.y()}});
            }
        }
        note("menu", {{"event", "menu"}, {"items", items}});
    }

    // Each box shown is noted once, a box shown again with the same words
    // after the last one closed too.
    void noteMessageBoxes() {
        std::set<std::string> shown;
        for (QWidget* widget : QApplication::allWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box == nullptr || !box->isVisible()) continue;
            const std::string key = "messageBox " + std::to_string(reinterpret_cast<quintptr>(box));
            shown.insert(key);
            nlohmann::json buttons = nlohmann::json::array();
            for (QAbstractButton* button : box->buttons()) {
                const QPoint centre = button->mapToGlobal(button->rect().center());
                buttons.push_back({{"text", button->text().toStdString()}, {"x", centre.x()}, {"y", centre.y()}});
            }
            const nlohmann::json seen{{"event", "messageBox"},
                                      {"title", box->windowTitle().toStdString()},
                                      {"text", box->text().toStdString()},
                                      {"informative", box->informativeText().toStdString()},
                                      {"buttons", buttons}};
            note(key, seen);
        }
        std::erase_if(noted_, [&shown](const auto& entry) {
            return entry.first.rfind("messageBox ", 0) == 0 && !shown.contains(entry.first);
        });
    }

    std::map<std::string, nlohmann::json> noted_;
    std::string drawnFor_;
    std::string drawn_;
};

// Runs as the app's QApplication is made: the watcher looks every 20 ms.
void startWatching() {
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [watch = std::make_shared<Watch>()] { watch->look(); });
    QMetaObject::invokeMethod(timer, [timer] { timer->start(); }, Qt::QueuedConnection);
}

Q_COREAPP_STARTUP_FUNCTION(startWatching)

}  // namespace screen_places_stand_in
}  // namespace auren

int main(int argc, char** argv) { return auren::AurenAppMain::main(argc, argv, auren::SystemEnv::host()); }
