#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <QColor>
#include <QWidget>

#include "AurenApp/MainWindow/History/HistoryDetailView.hpp"
#include "AurenApp/MainWindow/History/RerunComparisonView.hpp"
#include "AurenAppModel/MainWindow/MainSectionContent.hpp"
#include "AurenApp/MainWindow/Widgets/SectionEmptyView.hpp"
#include "AurenCore/Dictation/DictationRecord.hpp"
#include "AurenCore/Dictation/HistoryRetention.hpp"
#include "AurenCore/DictationText/DictationRerunReport.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"

class QAction;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QVBoxLayout;

namespace auren {

class HistoryAudioPlayer;
class HistorySplitView;
class KeyTableView;
class HistoryRowsModel;
struct SystemEnv;

// The History section: the kept dictations grouped by day and searchable in
// a list on the left, the selected one in a HistoryDetailView on the right,
// under both a footer line and "Clear History…". It reads and writes no file
// but its list width in the defaults: every effect leaves through `Actions`,
// and its owner pushes the history in with setHistory().
class HistoryPane : public QWidget, public MainSectionContent {
public:
    // A Run Again's outcome: the report, or the sentence of its failure.
    using RerunOutcome = std::variant<DictationRerunReport, std::string>;

    // The owner's closures, called on the GUI thread.
    struct Actions {
        // Puts the text on the clipboard; whether it is there.
        std::function<bool(const std::string&)> copy;
        std::function<void(const DictationRecord&)> correct;
        std::function<void(const DictationRecord&)> tidy;
        // A confirmed Delete.
        std::function<void(const DictationRecord&)> remove;
        // A confirmed Clear History.
        std::function<void()> clear;
        // The record's audio file, only when it is there to read.
        std::function<std::optional<std::filesystem::path>(const DictationRecord&)> audioURL;
        // Runs the record again; calls `done` once, on the GUI thread.
        std::function<void(const DictationRecord&, std::function<void(RerunOutcome)> done)> rerun;
        // A confirmed Update History.
        std::function<void(const DictationRecord&, const DictationRerunReport&)> update;
        std::function<void()> turnOnDictation;
        // The hold-to-talk shortcut's name.
        std::function<std::string()> shortcutTitle;
    };

    // What the owner pushes in at creation and at every change of the history.
    struct History {
        std::vector<DictationRecord> records;
        HistoryRetention retention = HistoryRetention::days30;
        // Kept dictations a newer version wrote, not shown.
        std::int64_t hidden = 0;
        bool unreadable = false;
        std::string footer;
        std::optional<QColor> footerColor;
        bool clearEnabled = false;
    };

    struct ClearTarget {
        std::string phrase;
        std::string sentence;
        bool operator==(const ClearTarget&) const = default;
    };

    struct Request {
        Actions actions;
        // Where the list width is remembered.
        UserDefaults defaults;
        // The feedback line's timers (the GUI thread's own when unset).
        HistoryDetailView::Schedule schedule;
    };

    static constexpr std::string_view listWidthKey = "MurmelHistoryListWidth";
    static constexpr int minimumDetailWidth = 240;
    static constexpr int minimumListWidth = 150;
    static constexpr const char* selectText = "Select a dictation to see it here.";

    HistoryPane(Request request, const SystemEnv& env, QWidget* parent = nullptr);
    ~HistoryPane() override;

    void setHistory(History history);
    // Written by the main window; reloads only when it differs.
    void setDictationOff(bool off);

    // The selected record; none when no row or a heading is selected.
    const DictationRecord* selectedRecord() const;
    // Rebuilds the rows, the empty state and the selection (by id, else the first record).
    void reloadRows(const std::optional<UUID>& selecting);

    // What Clear History would delete; none when nothing.
    static std::optional<ClearTarget> clearTarget(std::int64_t count, bool unreadable);
    static SectionEmptyView::Content emptyContent(bool unreadable, std::int64_t hidden, bool recording,
                                                  bool dictationOff, const std::string& shortcut);
    // The list column's width for a pane this wide.
    static int listWidth(std::optional<double> preferred, double paneWidth, double divider);
    // The narrowest and widest the list column may be dragged in a pane this wide.
    static std::pair<int, int> dragLimits(double paneWidth, double divider);

    void clearHistory();
    void showSelection();
    // A drag of the divider ended at `width` pixels: remembered, rounded down,
    // when it differs from the remembered one.
    void rememberListWidth(double width);
    std::optional<double> preferredListWidth() const noexcept { return preferredListWidth_; }

    // The user's actions on the selected dictation.
    void copySelected(bool heard);
    void openSelected();
    void deleteSelected();
    bool togglePlay();
    void showAudio();
    void runAgain();
    const DictationRerunReport* selectedReport() const;
    void copyNewResult();
    void updateHistory();

    // MainSectionContent
    void sectionDidHide() override;
    QLineEdit* searchField() const override;
    QWidget* preferredFirstResponder() const override;

    KeyTableView* table() const noexcept { return table_; }
    HistoryDetailView* detail() const noexcept { return detail_; }
    SectionEmptyView* emptyView() const noexcept { return emptyView_; }
    HistorySplitView* split() const noexcept { return split_; }
    QLabel* footer() const noexcept { return footer_; }
    QPushButton* clearButton() const noexcept { return clearButton_; }
    HistoryAudioPlayer& player() const noexcept { return *player_; }
    // The day title or record of each row.
    std::vector<std::variant<std::string, DictationRecord>> rows() const;
    // The alert that waits for an answer, if any.
    QMessageBox* openAlert() const;
    // Ctrl+C in the list; Ctrl+Shift+C anywhere in the section. Enabled
    // while a dictation is selected, the second only for a fixed one.
    QAction* copyAction() const noexcept { return copyAction_; }
    QAction* copyAsHeardAction() const noexcept { return copyAsHeardAction_; }

    // Puts `text` on the system clipboard; whether it is there (what the
    // owner's copy action can use).
    static bool writeClipboard(const std::string& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildList(QWidget* listPane);
    void buildFooter(QVBoxLayout* outer);
    void connectDetail();
    void selectRow(int row);
    int selectedRow() const;
    void fitListWidth();
    void confirm(const std::string& message, const std::string& informative, const std::string& button,
                 std::function<void()> then);
    void rerunFinished(const UUID& id, RerunOutcome outcome);

    Actions actions_;
    UserDefaults defaults_;
    const SystemEnv& env_;
    HistorySplitView* split_ = nullptr;
    QWidget* listPane_ = nullptr;
    std::optional<double> preferredListWidth_;
    int sizedForWidth_ = 0;
    std::vector<DictationRecord> records_;
    HistoryRetention retention_ = HistoryRetention::days30;
    std::int64_t hidden_ = 0;
    bool unreadable_ = false;
    std::unique_ptr<HistoryRowsModel> model_;
    QLineEdit* search_ = nullptr;
    KeyTableView* table_ = nullptr;
    SectionEmptyView* emptyView_ = nullptr;
    bool dictationOff_ = false;
    QLabel* footer_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    HistoryDetailView* detail_ = nullptr;
    std::unique_ptr<HistoryAudioPlayer> player_;
    std::optional<std::pair<UUID, RerunComparisonView::State>> rerun_;
    bool rerunRunning_ = false;
    QMessageBox* alert_ = nullptr;
    QAction* copyAction_ = nullptr;
    QAction* copyAsHeardAction_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace auren
