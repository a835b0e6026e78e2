#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

#include "AurenAppModel/MainWindow/Corrections/WordListAddResult.hpp"
#include "AurenAppModel/MainWindow/Corrections/WordListCells.hpp"
#include "AurenCore/Vocabulary/WordListEntry.hpp"

class QLabel;
class QPushButton;
class QStandardItemModel;

namespace auren {

class HeardAsFieldDelegate;
class KeyTableView;

// The word list table of the Corrections section: the terms the recognizer
// should expect, each with its often-heard-as words, searched, added one a
// line, removed by selection and edited in place. It holds no file: every
// change leaves through the three callbacks its owner gives, which answer
// with the message to show, and the owner pushes the list back with
// `update`. The rows follow the list's own order and are never sorted.
class WordListView : public QWidget {
public:
    using AddResult = WordListAddResult;
    using AddCallback = std::function<AddResult(const std::vector<std::string>& lines)>;
    using RemoveCallback = std::function<std::string(const std::vector<std::string>& terms)>;
    using HeardAsCallback =
        std::function<std::string(const std::string& term, const std::vector<std::string>& words)>;

    // The often-heard-as cell of one term.
    class HeardAsField : public QLineEdit {
    public:
        explicit HeardAsField(QWidget* parent = nullptr) : QLineEdit(parent) {}
        std::string term;
    };

    // The add field: several lines kept as pasted; Return adds.
    class AddField : public QPlainTextEdit {
    public:
        explicit AddField(QWidget* parent = nullptr);
        std::function<void()> onReturn;

    protected:
        void keyPressEvent(QKeyEvent* event) override;
    };

    static constexpr const char* typeHint = "Type a term to add, or paste several, one per line.";
    static constexpr const char* hintText = WordListCells::hintText;
    static constexpr const char* heardAsHeaderTip =
        "Words the recognizer writes for the term, comma-separated. The local model's fix puts the term there "
        "only where the context says it was meant.";
    static constexpr const char* helpText =
        "Add each term as you write it (\"Quillmark\", \"Amber Vale\"). New dictations and meetings use the "
        "list; the recognizer gets its first 100 terms, ahead of the words of corrections. The local model's "
        "fix counts them as real words. Double-click \"Often heard as\" to list real words the recognizer "
        "writes for a term (\"cloud, clot\" for \"Klaud\"): with the local model's fix on, dictation and "
        "meetings get the term there only where the context says it was meant.";

    WordListView(AddCallback onAdd, RemoveCallback onRemove, HeardAsCallback onSetHeardAs,
                 QWidget* parent = nullptr);
    ~WordListView() override;

    // The whole list in its own order and the problem to show, if any; the
    // search and the selection (by term text) are kept.
    using QWidget::update;
    void update(const std::vector<WordListEntry>& entries, const std::optional<std::string>& problem);

    // The actions: the add field's lines added, the selected terms removed,
    // the rows filtered again by the search text.
    void add();
    void removeSelected();
    void searchChanged();

    QLineEdit* searchField() const noexcept { return searchField_; }
    AddField* addField() const noexcept { return addField_; }
    QLabel* countLabel() const noexcept { return countLabel_; }
    KeyTableView* table() const noexcept { return table_; }
    QPushButton* addButton() const noexcept { return addButton_; }
    QPushButton* removeButton() const noexcept { return removeButton_; }
    QLabel* feedbackLabel() const noexcept { return feedbackLabel_; }
    const std::vector<WordListEntry>& entries() const noexcept { return entries_; }
    const std::vector<WordListEntry>& shown() const noexcept { return shown_; }
    // The often-heard-as field of a shown row; null outside the rows.
    HeardAsField* heardAsField(int row) const;
    // The row that shows the hint in its empty often-heard-as field: the
    // lowest selected one, else the first; none for an empty list.
    std::optional<int> hintRow() const;

    // The count line for `shown` of `total` entries.
    static std::string countText(std::size_t shown, std::size_t total);
    // Whether `entry` passes the search text `query` (already trimmed).
    static bool matches(const WordListEntry& entry, const std::string& query);

private:
    void showTerms();
    void selectionChanged();
    void heardAsEdited(HeardAsField* field);
    void setFeedback(const std::string& text);
    std::vector<int> selectedRows() const;

    AddCallback onAdd_;
    RemoveCallback onRemove_;
    HeardAsCallback onSetHeardAs_;
    QLineEdit* searchField_ = nullptr;
    AddField* addField_ = nullptr;
    QLabel* countLabel_ = nullptr;
    KeyTableView* table_ = nullptr;
    QStandardItemModel* model_ = nullptr;
    HeardAsFieldDelegate* heardAsDelegate_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* removeButton_ = nullptr;
    QLabel* feedbackLabel_ = nullptr;
    std::vector<WordListEntry> entries_;
    std::vector<WordListEntry> shown_;
    std::optional<std::string> shownProblem_;
};

}  // namespace auren
