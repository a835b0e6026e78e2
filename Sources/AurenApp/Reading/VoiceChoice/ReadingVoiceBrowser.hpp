#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "AurenSynthesis/Voices/ReadingVoiceList.hpp"

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace auren {

class ReadingVoiceTableView;

// The searchable voice list of the voice pop-up: a search over name,
// language, region and quality, a language filter, "Automatic", the
// matching voices with the chosen one ticked, their count, and the hint
// that natural voices can be downloaded. Up and Down in the search move the
// highlight, Return chooses the highlighted voice, Escape cancels; a click
// on a row chooses it. Highlighting never chooses.
class ReadingVoiceBrowser final : public QWidget {
public:
    ReadingVoiceBrowser(ReadingVoiceList catalog, std::optional<std::string> selectedID, bool showNaturalHint,
                        QWidget* parent = nullptr);

    // A refresh from the host: keeps the typed search, the language (while
    // it exists, else "All languages") and the highlighted voice (while it
    // is visible).
    void update(ReadingVoiceList catalog, std::optional<std::string> selectedID, bool showNaturalHint);
    void refreshResults();
    void chooseHighlighted();
    void chooseAutomatic();

    const std::vector<ReadingVoiceList::Item>& visibleItems() const { return visibleItems_; }
    // The highlighted row; none without one.
    std::optional<int> highlightedRow() const;

    QLineEdit* search() const { return search_; }
    QComboBox* languagePopup() const { return languagePopup_; }
    ReadingVoiceTableView* table() const { return table_; }
    QLabel* countLabel() const { return countLabel_; }
    QLabel* emptyLabel() const { return emptyLabel_; }
    QLabel* naturalHint() const { return naturalHint_; }
    QRadioButton* automatic() const { return automatic_; }

    std::function<void(const std::optional<std::string>& id)> onChoose{};
    std::function<void()> onCancel{};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeContent();
    QWidget* makeRow(const ReadingVoiceList::Item& item) const;
    void highlight(int row);
    void chooseRow(int row);
    std::optional<std::string> selectedLanguage() const;

    QLineEdit* search_;
    QComboBox* languagePopup_;
    ReadingVoiceTableView* table_;
    QLabel* countLabel_;
    QLabel* emptyLabel_;
    QLabel* naturalHint_;
    QRadioButton* automatic_;
    ReadingVoiceList catalog_;
    std::optional<std::string> selectedID_;
    std::vector<ReadingVoiceList::Item> visibleItems_;
    bool filling_ = false;
};

}  // namespace auren
