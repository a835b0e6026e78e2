#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QDialog>

#include "AurenAppModel/MainWindow/Pronunciation/PronunciationSheetStore.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Vocabulary/PronunciationList.hpp"

class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;

namespace auren {

class KeyTableView;
class VoicePreview;

// The pronunciation list's editor: the words no voice knows, as written
// and as they should sound, in a two-column table; a word added or given a
// new spelling, selected words removed, a spelling heard before it is
// kept. It does no file work itself: its store's three operations do, and
// every outcome comes back as a text for its feedback line. A window-modal
// dialog of the main window. Main thread only; its tasks hold it weakly.
class PronunciationsSheet final : public QDialog {
public:
    static constexpr const char* typeBoth = "Type the word as written and how to say it.";
    static constexpr const char* typeSayAs = "Type how to say the word, then listen.";
    static constexpr const char* listenTitle = "\u25B6 Listen";
    static constexpr const char* stopTitle = "\u25A0 Stop";

    using Loaded = PronunciationSheetLoaded;
    using Store = PronunciationSheetStore;
    struct Request {
        Store store;
        std::shared_ptr<VoicePreview> preview;
        std::shared_ptr<Executor> main;
        // The voice (none: automatic) and speed Listen speaks with, read at
        // each press.
        std::function<std::pair<std::optional<std::string>, double>()> readingVoice;
    };

    explicit PronunciationsSheet(Request request, QWidget* parent = nullptr);
    ~PronunciationsSheet() override;
    PronunciationsSheet(const PronunciationsSheet&) = delete;
    PronunciationsSheet& operator=(const PronunciationsSheet&) = delete;

    // Reads the list again: table, count, feedback and buttons; the same
    // words stay selected.
    void reload();
    void save();
    void removeSelected();
    void listen();

    const std::vector<Pronunciation>& entries() const noexcept { return entries_; }
    KeyTableView* table() const noexcept { return table_; }
    QLineEdit* writtenField() const noexcept { return written_; }
    QLineEdit* sayAsField() const noexcept { return sayAs_; }
    QPushButton* listenButton() const noexcept { return listen_; }
    QPushButton* saveButton() const noexcept { return save_; }
    QPushButton* removeButton() const noexcept { return remove_; }
    QLabel* countLabel() const noexcept { return count_; }
    QLabel* feedbackLabel() const noexcept { return feedback_; }
    // Store calls still under way.
    int pending() const noexcept { return pending_; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    std::vector<std::string> selectedWritten() const;
    void selectionChanged();
    void showFeedback(const std::string& feedback);

    static Task<void> reloadTask(std::weak_ptr<bool> alive, PronunciationsSheet* sheet);
    static Task<void> changeTask(std::weak_ptr<bool> alive, PronunciationsSheet* sheet, Task<std::string> change);

    const Request request_;
    const std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<Pronunciation> entries_;
    QLabel* count_;
    KeyTableView* table_;
    QStandardItemModel* model_;
    QLineEdit* written_;
    QLineEdit* sayAs_;
    QPushButton* listen_;
    QPushButton* save_;
    QPushButton* remove_;
    QLabel* feedback_;
    int pending_ = 0;
};

}  // namespace auren
