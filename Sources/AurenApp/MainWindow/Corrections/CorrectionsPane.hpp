#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QScrollArea>

#include "AurenAppModel/MainWindow/MainSectionContent.hpp"
#include "AurenAppModel/Dictation/DeclinedCorrectionQueue.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Vocabulary/Correction.hpp"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace auren {

class WordListView;

// The Learn Corrections section: the dictation to fix with Learn, Copy Text
// and Last Dictation, the feedback lines, the saved rules with Edit and
// Remove, the two fields that add, change or take a waiting rule, and the
// word list table below. It holds no file and no list: every change goes
// through its owner's actions, which save the corrections and give the pane
// the saved list again; the pane keeps only the dictation in the box, the
// rule being edited, the rules learning declined and the feedback.
class CorrectionsPane : public QScrollArea, public MainSectionContent {
public:
    using PendingEdit = DeclinedCorrectionQueue::PendingEdit;

    // The owner's answer to a Learn.
    struct LearnResult {
        std::vector<Correction> learned;
        std::vector<Correction> declined;
        // The edit the declined rules came from, when nothing was learned.
        std::optional<PendingEdit> edit;
    };

    struct Actions {
        // Learns from the edited text against the baseline; none when the
        // corrections could not be saved.
        std::function<std::optional<LearnResult>(const std::string& edited, const std::string& baseline,
                                                 const std::optional<UUID>& dictation)>
            learn;
        // Each true when saved.
        std::function<bool(const Correction&, const std::optional<PendingEdit>&)> add;
        std::function<bool(const Correction&)> remove;
        std::function<bool(const Correction& old, const Correction& replacement, const std::optional<PendingEdit>&)>
            replace;
        // The section shown or its window made active.
        std::function<void()> show;
    };

    static constexpr const char* lastHeading = "Last dictation \u2014 fix any misheard words, then Learn";
    static constexpr const char* notSaved = "Corrections could not be saved; see the Murmel status in the menu.";
    static constexpr const char* noDictation = "No dictation yet. You can still add corrections below.";
    static constexpr const char* noDictationSinceLaunch =
        "No dictation since Murmel started. History's Correct\u2026 opens an earlier one.";
    static constexpr const char* nothingFound = "No changed words found. Edit a misheard word above, then Learn.";
    static constexpr const char* noCorrections = "No corrections yet.";

    // `wordList` is embedded at the bottom (the pane owns it).
    CorrectionsPane(Actions actions, WordListView* wordList, QWidget* parent = nullptr);
    ~CorrectionsPane() override;

    // Loads one dictation into the box; the edit, the queue and the fields
    // stay as they are.
    void showDictation(const std::string& text, const std::string& baseline, const std::optional<UUID>& dictation,
                       const std::string& heading, const std::vector<Correction>& corrections);
    // The saved rules in list order.
    void update(const std::vector<Correction>& corrections);
    using QScrollArea::update;
    // Shows the waiting line, then `lines`.
    void report(const std::vector<std::string>& lines);
    // The owner's actions, when they could only be made after the pane.
    void setActions(Actions actions) { actions_ = std::move(actions); }
    // Set by the owner; shows Last Dictation. False when there was none.
    void setLoadLast(std::function<bool()> loadLast);

    // The user's actions.
    void learn();
    void copyText();
    void loadLast();
    void addManual();
    void skipDeclined();
    void editEntry(int tag);
    void removeEntry(int tag);
    void cancelEdit();
    void fieldTextChanged();

    // MainSectionContent.
    void sectionDidShow() override;
    void sectionWindowDidBecomeKey() override;
    QLineEdit* searchField() const override;
    QWidget* preferredFirstResponder() const override;

    // Rule descriptions: "heard → meant", and a list joined by "; ".
    static std::string describe(const Correction& rule);
    static std::string describe(const std::vector<Correction>& rules);

    WordListView* wordListView() const noexcept { return wordListView_; }
    QPlainTextEdit* transcriptView() const noexcept { return transcriptView_; }
    QLabel* transcriptHeading() const noexcept { return transcriptHeading_; }
    QPushButton* learnButton() const noexcept { return learnButton_; }
    QPushButton* copyButton() const noexcept { return copyButton_; }
    QPushButton* lastButton() const noexcept { return lastButton_; }
    QLabel* feedbackLabel() const noexcept { return feedbackLabel_; }
    QLineEdit* heardField() const noexcept { return heardField_; }
    QLineEdit* meantField() const noexcept { return meantField_; }
    QPushButton* skipButton() const noexcept { return skipButton_; }
    QPushButton* addButton() const noexcept { return addButton_; }
    QPushButton* cancelEditButton() const noexcept { return cancelEditButton_; }
    QVBoxLayout* listStack() const noexcept { return listStack_; }
    const std::optional<Correction>& editing() const noexcept { return editing_; }
    const std::string& baseline() const noexcept { return baseline_; }
    const std::optional<UUID>& dictation() const noexcept { return dictation_; }
    const std::vector<Correction>& shown() const noexcept { return shown_; }
    const DeclinedCorrectionQueue& declined() const noexcept { return declined_; }
    // The row buttons of the rule list; null outside it.
    QPushButton* rowEditButton(int row) const;
    QPushButton* rowRemoveButton(int row) const;

private:
    void makeContent();
    void setFeedback(const std::string& text);
    std::optional<std::string> waitingLine();
    void endEdit(const std::vector<std::string>& lines);
    void saveEdit();
    // Moves the baseline to the edit's text when it belongs to the box's
    // dictation and the baseline is still its recognised text.
    void adoptEdit(const std::optional<DeclinedCorrectionQueue::Item>& item);
    bool fieldsHold(const Correction& rule) const;
    void setFields(const std::string& heard, const std::string& meant);

    Actions actions_;
    std::function<bool()> onLoadLast_;
    WordListView* wordListView_ = nullptr;
    QPlainTextEdit* transcriptView_ = nullptr;
    QLabel* transcriptHeading_ = nullptr;
    QPushButton* learnButton_ = nullptr;
    QPushButton* copyButton_ = nullptr;
    QPushButton* lastButton_ = nullptr;
    QLabel* feedbackLabel_ = nullptr;
    QVBoxLayout* listStack_ = nullptr;
    QLineEdit* heardField_ = nullptr;
    QLineEdit* meantField_ = nullptr;
    QPushButton* skipButton_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* cancelEditButton_ = nullptr;
    std::vector<QPushButton*> rowEditButtons_;
    std::vector<QPushButton*> rowRemoveButtons_;
    std::optional<Correction> editing_;
    std::string baseline_;
    std::optional<UUID> dictation_;
    std::vector<Correction> shown_;
    DeclinedCorrectionQueue declined_;
    std::vector<std::string> reported_;
};

}  // namespace auren
