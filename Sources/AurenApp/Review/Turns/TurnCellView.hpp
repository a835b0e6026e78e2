#pragma once

#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AurenApp/Review/Turns/TurnTextView.hpp"
#include "AurenMeeting/Finishing/PostProcessing/ReviewParagraphs/ReviewParagraph.hpp"
#include "AurenMeeting/Workspace/Review/Choices/AssignMenuItem.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewWord.hpp"
#include "AurenSpeakers/Recognition/MeetingTurnHint.hpp"

class QAction;
class QMenu;

namespace auren {

// One row of the review's turn list: a paragraph's start time on a button
// that plays from there, a speaker pop-up to give the paragraph to another
// speaker, and the paragraph's words. Below 520 pixels the time and the
// pop-up sit above the text, from 520 on to its left. It draws the playing
// highlight and describes the paragraph's speaker doubts; it keeps nothing of
// the review beyond its last configuration. Main thread only.
class TurnCellView : public QWidget {
public:
    // Below this width the controls sit above the text.
    static constexpr int wideLayoutWidth = 520;

    enum class BackgroundStyle {
        normal,      // label-coloured text
        emphasized,  // a selected row of the focused window: highlighted-text colour
    };

    // What one configuration shows.
    struct Content {
        ReviewParagraph paragraph;
        std::string text;                  // the paragraph's shown text
        std::vector<ReviewWord> words;     // its words, turn by turn
        std::vector<AssignMenuItem> menu;  // the pop-up's items
        bool editable = false;
        std::optional<MeetingTurnHint> hint;
    };

    explicit TurnCellView(QWidget* parent = nullptr);

    QPushButton* timeButton() const { return timeButton_; }
    QToolButton* speakerPopUp() const { return speakerPopUp_; }
    TurnTextView* bodyText() const { return bodyText_; }
    // One text per item of the pop-up's menu, describing it.
    const std::vector<std::string>& menuSignature() const { return menuSignature_; }
    // The item the pop-up shows as chosen; none before a match.
    QAction* selectedItem() const { return selected_; }

    // Called with the item chosen from the pop-up (after it became the
    // selected one); its data holds the item's AssignChoice or HintChoice.
    std::function<void(QAction*)> onSpeakerChosen;

    // Shows one paragraph; a menu whose signature is unchanged is kept as it
    // is, items included.
    void configure(const Content& content);
    bool isPlayingTurn() const { return isPlayingTurn_; }
    // Marks the cell as playing (or not) and redraws it when that changed.
    void setPlayingTurn(bool playing);
    void setBackgroundStyle(BackgroundStyle style);
    BackgroundStyle backgroundStyle() const { return backgroundStyle_; }

    // The short word for the paragraph's speaker doubt, leaving out the turn
    // `excluding`: "overlap", "uncertain" or none.
    static std::optional<std::string> uncertainty(const ReviewParagraph& paragraph,
                                                  const std::optional<std::string>& excluding);
    // The sentence explaining that doubt.
    static std::optional<std::string> uncertaintyHelp(const ReviewParagraph& paragraph,
                                                      const std::optional<std::string>& excluding);
    // The menu signature of a list of items.
    static std::vector<std::string> signature(const std::vector<AssignMenuItem>& items);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layOutControls();
    void rebuildMenu(const std::vector<AssignMenuItem>& items);
    void select(QAction* item);
    QColor textColor() const;

    QPushButton* timeButton_;
    QToolButton* speakerPopUp_;
    TurnTextView* bodyText_;
    QMenu* menu_ = nullptr;
    QAction* selected_ = nullptr;
    std::vector<std::string> menuSignature_;
    bool isPlayingTurn_ = false;
    BackgroundStyle backgroundStyle_ = BackgroundStyle::normal;
};

}  // namespace auren
