#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenApp/Review/Turns/TurnTextAction.hpp"
#include "AurenCore/Speakers/WordRef.hpp"
#include "AurenCore/Text/TextOffsets.hpp"
#include "AurenCore/Transcript/TranscriptWordFix.hpp"
#include "AurenMeeting/Workspace/Review/Choices/JoinChoice.hpp"
#include "AurenMeeting/Workspace/Review/Choices/SplitChoice.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewDeletedWords.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewWord.hpp"

namespace auren {

// The words of one row of the review's turn list, painted over a
// QTextLayout, knowing where each word lies: the word under a point, a
// word's rectangle and the exact text of a run of words. Fixed words carry a
// dotted underline and a tool tip saying what was heard; the playing word is
// highlighted without laying the text out again; the cursor shows over the
// lines; every per-word command is an accessibility action. It takes no
// clicks or keys itself: they reach the widget beneath. Positions are UTF-16
// positions of the shown text (QString's). Main thread only.
class TurnTextView : public QWidget {
public:
    // The only way a cell makes its text view.
    static TurnTextView* make(QWidget* parent = nullptr);

    // ---- Hooks the turn list installs (unset: skipped) ------------------
    std::function<void(double)> onPlay;               // play from a time in seconds
    std::function<void(const WordRef&)> onRevertFix;  // undo the fix of a word
    bool canRevertFix = false;                        // fixes may be reverted and words edited here
    std::function<bool(std::size_t)> onEditWord;      // open the editor on a word; whether it opened
    std::function<bool()> canEditWord;                // whether words can be edited now
    // For each word index, the split that would start a new turn before it.
    std::function<std::vector<std::shared_ptr<const SplitChoice>>()> splitChoices;
    std::function<void(const std::shared_ptr<const SplitChoice>&)> onSplitChosen;
    std::function<std::shared_ptr<const JoinChoice>()> joinChoice;  // null: no join offered
    std::function<void(const std::shared_ptr<const JoinChoice>&)> onJoinChosen;
    std::function<std::vector<ReviewDeletedWords>()> deletedWordsChoices;
    std::function<void(const std::string&)> onRestoreDeleted;  // a segment ID
    // Why the fix of a word cannot be reverted; a message means no revert.
    std::function<std::optional<std::string>(const WordRef&)> revertRefusal;

    // Replaces the paragraph shown: its text (UTF-8), its words in order and
    // the text colour; clears the playing highlight. The same paragraph
    // again (a row filled anew with what it shows) is not laid out again.
    using QWidget::show;
    void show(const std::string& text, const std::vector<ReviewWord>& words, const QColor& color);
    void setTextColor(const QColor& color);
    const QColor& textColorShown() const { return textColorShown_; }
    // Moves the playing highlight; the same word again changes nothing.
    void setPlayingWord(std::optional<std::size_t> word);
    std::optional<std::size_t> playingWord() const { return playingWord_; }
    // Only the mouse cursor depends on it: an I-beam over the words while set.
    void setEditingWords(bool editing);
    bool editingWords() const { return editingWords_; }

    // The shown text from the first word's start to the last word's end.
    std::optional<std::string> shownText(std::size_t first, std::size_t through) const;
    // The word's bounding rectangle in the view.
    std::optional<QRectF> rectOfWord(std::size_t word) const;
    // The word under a point of the view: the space after a word hits it,
    // the gap past a line's end hits nothing.
    std::optional<std::size_t> wordIndex(QPointF point) const;
    std::optional<ReviewWord> reviewWord(std::size_t word) const;
    // The text shown, as laid out.
    const QString& text() const { return text_; }
    // Where each word lies in the shown text.
    const std::vector<std::optional<UTF16Range>>& wordRanges() const { return wordRanges_; }
    // The tool tip over a point: the description of the fix of the word there.
    std::optional<QString> toolTipAt(QPointF point) const;
    // The ranges marked as fixed (dotted underline) and the playing highlight.
    std::vector<QTextLayout::FormatRange> fixMarks() const { return fixMarks_; }
    std::vector<QTextLayout::FormatRange> playingMarks() const { return playingMarks_; }
    // The parts of the lines the words cover, within the visible part of the
    // view, where the cursor is an I-beam or a pointing hand.
    const std::vector<QRectF>& cursorAreas() const { return cursorAreas_; }
    // Recomputes the cursor areas (after the frame or the visible part changed).
    void resetCursorRects();

    // What a fix's tool tip says: what was heard and what fixed it.
    static std::string fixDescription(const TranscriptWordFix& fix, bool revertible);
    // The height the text needs at that width, in the turn font.
    static double heightOf(const std::string& text, double width);

    // The join with the row before, when one is offered.
    std::optional<TurnTextAction> joinAction();
    // Every per-word command, in order (none when there is none); built each
    // time they are asked for.
    std::optional<std::vector<TurnTextAction>> accessibilityCustomActions();

protected:
    explicit TurnTextView(QWidget* parent);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void layOut();
    // The line holding a point, by height (the last line below them all),
    // and the character nearest the point on it; none when the point is not
    // on that character's glyph (grown by 2 left and right, 1 up and down).
    std::optional<int> characterAt(QPointF point) const;
    bool rangeWithinText(const std::optional<UTF16Range>& range) const;
    void updateCursor(QPointF point);

    // What the last show was given, so that the same paragraph again only
    // clears the playing highlight.
    std::optional<std::pair<std::string, std::vector<ReviewWord>>> shown_;
    QString text_;
    QTextLayout layout_;
    std::vector<std::optional<UTF16Range>> wordRanges_;
    std::vector<double> wordStarts_;
    std::vector<std::string> wordTexts_;
    std::vector<WordRef> wordRefs_;
    std::vector<std::optional<TranscriptWordFix>> wordFixes_;
    std::vector<bool> wordRevertible_;
    std::optional<std::size_t> playingWord_;
    bool editingWords_ = false;
    QColor textColorShown_;
    std::vector<QTextLayout::FormatRange> fixMarks_;
    std::vector<std::pair<UTF16Range, QString>> fixToolTips_;
    std::vector<QTextLayout::FormatRange> playingMarks_;
    std::vector<QRectF> cursorAreas_;
};

}  // namespace auren
