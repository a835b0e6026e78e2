/*
 * Paints a paragraph through a QTextLayout and maps between its words, characters and points.
 * show() turns the text into UTF-16, finds each word's range in it and fills vectors that share
 * the word index; layOut() then places the lines, from which hit tests, rectangles and cursor
 * areas are read. The text colour and the fix underlines are part of the layout's formats, while
 * the playing highlight is handed over at paint time, so moving it needs only a repaint. A word's
 * range may be absent or reach past the text, so methods that cut or mark text by a range check it
 * with rangeWithinText() first.
 */
#include "AurenApp/Review/Turns/TurnTextView.hpp"

#include <QAccessible>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QTextCharFormat>
#include <QTextLine>
#include <QTextOption>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <limits>

#include "AurenApp/Review/Turns/TurnTextAccessible.hpp"
#include "AurenApp/Review/Turns/TurnTextFont.hpp"
#include "AurenCore/Text/UTF16.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptWordEdit.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewWordRanges.hpp"

namespace auren {

namespace {

// The shown text as UTF-16 units, decoded as the word ranges decode it.
QString turnTextUnits(const std::string& text) {
    // QString copies the units, so the local buffer may go when this returns; the cast works
    // because a QChar is one 16-bit unit.
    const std::u16string units = UTF16::units(text);
    return QString(reinterpret_cast<const QChar*>(units.data()), static_cast<qsizetype>(units.size()));
}

std::string turnTextUTF8(const QString& units) {
    return UTF16::decoded(std::u16string_view(reinterpret_cast<const char16_t*>(units.utf16()),
                                              static_cast<std::size_t>(units.size())));
}

// Lays `text` out in lines of `width`, each with the font's leading, one
// under the other from the top; the height of all lines.
double turnTextLayOut(QTextLayout& layout, const QString& text, double width) {
    QString laidOut = text;
    // QTextLayout breaks a line at the line separator, not at a newline. One unit replaces one
    // unit, so ranges found in the original text still fit.
    laidOut.replace(QChar(u'\n'), QChar::LineSeparator);
    layout.setText(laidOut);
    layout.setFont(TurnTextFont::shared());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // Keeps the layout data after endLayout() for the painting and cursor queries that follow.
    layout.setCacheEnabled(true);
    double y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(std::max(0.0, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

QTextLayout::FormatRange turnTextFormatRange(std::size_t start, std::size_t length, const QTextCharFormat& format) {
    QTextLayout::FormatRange range;
    range.start = static_cast<int>(start);
    range.length = static_cast<int>(length);
    range.format = format;
    return range;
}

}  // namespace

TurnTextView* TurnTextView::make(QWidget* parent) {
    // Registered before the view exists, so its first accessibility query already finds the
    // factory.
    TurnTextAccessible::install();
    return new TurnTextView(parent);
}

TurnTextView::TurnTextView(QWidget* parent)
    : QWidget(parent), textColorShown_(palette().color(QPalette::WindowText)) {
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, moves arrive only while a button is held, and the cursor shape would not
    // follow the pointer.
    setMouseTracking(true);
    setAutoFillBackground(false);
    setFont(TurnTextFont::shared());
}

void TurnTextView::show(const std::string& text, const std::vector<ReviewWord>& words, const QColor& color) {
    // Comes before the early return, so that showing the same paragraph again still drops the
    // highlight.
    setPlayingWord(std::nullopt);
    // The colour is compared with textColorShown_ rather than with the last call's argument,
    // because setTextColor() may have changed it since.
    if (shown_ && color == textColorShown_ && shown_->first == text && shown_->second == words) return;
    shown_.emplace(text, words);
    textColorShown_ = color;
    text_ = turnTextUnits(text);
    std::vector<std::string> texts;
    texts.reserve(words.size());
    for (const ReviewWord& word : words) texts.push_back(word.text);
    // Read by word index in the loop below and in other methods, so it must stay aligned with the
    // vectors filled from words.
    wordRanges_ = ReviewWordRanges::ranges(texts, text);
    wordStarts_.clear();
    wordRefs_.clear();
    wordFixes_.clear();
    wordRevertible_.clear();
    for (const ReviewWord& word : words) {
        wordStarts_.push_back(word.start);
        wordRefs_.push_back(word.ref);
        wordFixes_.push_back(word.fix);
        wordRevertible_.push_back(word.revertible);
    }
    wordTexts_ = std::move(texts);
    fixMarks_.clear();
    fixToolTips_.clear();
    QTextCharFormat dotted;
    dotted.setFontUnderline(true);
    dotted.setUnderlineStyle(QTextCharFormat::DotLine);
    for (std::size_t i = 0; i < words.size(); ++i) {
        // A fixed word without a usable range gets neither underline nor tool tip.
        if (!wordFixes_[i] || !rangeWithinText(wordRanges_[i])) continue;
        fixMarks_.push_back(turnTextFormatRange(wordRanges_[i]->location.value, wordRanges_[i]->length, dotted));
        fixToolTips_.emplace_back(*wordRanges_[i],
                                  QString::fromStdString(fixDescription(*wordFixes_[i], wordRevertible_[i])));
    }
    playingWord_.reset();
    // layOut() reads text_, the colour and fixMarks_, and the cursor areas read the lines it
    // makes, so both come last and in this order.
    layOut();
    resetCursorRects();
}

void TurnTextView::setTextColor(const QColor& color) {
    const bool changed = color != textColorShown_;
    textColorShown_ = color;
    // The colour is one of the layout's formats, so a change goes through a new layout; an empty
    // text has nothing to recolour.
    if (changed && !text_.isEmpty()) layOut();
}

void TurnTextView::setPlayingWord(std::optional<std::size_t> word) {
    if (word == playingWord_) return;
    playingMarks_.clear();
    playingWord_ = word;
    // A word past the end or without a usable range is still remembered as playing, but leaves no
    // mark.
    if (word && *word < wordRanges_.size() && rangeWithinText(wordRanges_[*word])) {
        QTextCharFormat playing;
        QColor accent = palette().color(QPalette::Highlight);
        accent.setAlphaF(0.25f);
        playing.setBackground(accent);
        playing.setFontUnderline(true);
        playing.setUnderlineStyle(QTextCharFormat::SingleUnderline);
        playingMarks_.push_back(
            turnTextFormatRange(wordRanges_[*word]->location.value, wordRanges_[*word]->length, playing));
    }
    update();
}

void TurnTextView::setEditingWords(bool editing) {
    if (editing == editingWords_) return;
    editingWords_ = editing;
    // Gives a pointer already resting on the words its new shape at once, not at the next mouse
    // move.
    resetCursorRects();
}

// Cuts one piece out of the shown text, so whatever stands between the words is kept. With words
// at 0 to 3 and 4 to 7 in "one two three", shownText(0, 1) takes units 0 to 7, "one two".
std::optional<std::string> TurnTextView::shownText(std::size_t first, std::size_t through) const {
    if (first > through || through >= wordRanges_.size()) return std::nullopt;
    const std::optional<UTF16Range>& from = wordRanges_[first];
    const std::optional<UTF16Range>& to = wordRanges_[through];
    // Only the last range is checked against the text: the first one's start may not lie after
    // that end, so it is within the text too.
    if (!from || !to || !rangeWithinText(to) || to->end().value < from->location.value) return std::nullopt;
    return turnTextUTF8(text_.mid(static_cast<qsizetype>(from->location.value),
                                  static_cast<qsizetype>(to->end().value - from->location.value)));
}

// Unites the parts of the word on the lines it touches. A word at 10 to 16 broken at 13 adds 10 to
// 13 on one line and 13 to 16 on the next, and the result spans both.
std::optional<QRectF> TurnTextView::rectOfWord(std::size_t word) const {
    if (word >= wordRanges_.size() || !rangeWithinText(wordRanges_[word])) return std::nullopt;
    const int start = static_cast<int>(wordRanges_[word]->location.value);
    const int end = static_cast<int>(wordRanges_[word]->end().value);
    QRectF bounds;
    for (int i = 0; i < layout_.lineCount(); ++i) {
        const QTextLine line = layout_.lineAt(i);
        const int lineStart = line.textStart();
        const int lineEnd = lineStart + line.textLength();
        if (lineEnd <= start || lineStart >= end) continue;
        const double x1 = line.cursorToX(std::max(start, lineStart));
        const double x2 = line.cursorToX(std::min(end, lineEnd));
        // In right-to-left text the later position lies further left, so the smaller x becomes the
        // left edge.
        bounds |= QRectF(std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height());
    }
    if (bounds.isNull()) return std::nullopt;
    return bounds;
}

std::optional<int> TurnTextView::characterAt(QPointF point) const {
    if (text_.isEmpty() || layout_.lineCount() == 0) return std::nullopt;
    QTextLine line = layout_.lineAt(layout_.lineCount() - 1);
    for (int i = 0; i < layout_.lineCount(); ++i) {
        if (point.y() < layout_.lineAt(i).y() + layout_.lineAt(i).height()) {
            line = layout_.lineAt(i);
            break;
        }
    }
    if (line.textLength() == 0) return std::nullopt;
    const int lineStart = line.textStart();
    const int lineLast = lineStart + line.textLength() - 1;
    // The clamp keeps the result on a character of this line: one that starts at 20 with 5 units
    // allows 20 to 24, not the position after its end.
    const int character = std::clamp(line.xToCursor(point.x(), QTextLine::CursorOnCharacter), lineStart, lineLast);
    if (character >= text_.size()) return std::nullopt;
    // Steps over a whole grapheme, such as a surrogate pair, so that its full width is measured,
    // but not past the line's end.
    const int next = std::min(layout_.nextCursorPosition(character), lineLast + 1);
    const double x1 = line.cursorToX(character);
    const double x2 = line.cursorToX(next);
    const QRectF glyph =
        QRectF(std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height()).adjusted(-2, -1, 2, 1);
    if (!glyph.contains(point)) return std::nullopt;
    return character;
}

std::optional<std::size_t> TurnTextView::wordIndex(QPointF point) const {
    const std::optional<int> character = characterAt(point);
    if (!character) return std::nullopt;
    return ReviewWordRanges::word(static_cast<std::size_t>(*character), wordRanges_);
}

std::optional<ReviewWord> TurnTextView::reviewWord(std::size_t word) const {
    if (word >= wordRefs_.size() || word >= wordTexts_.size() || word >= wordStarts_.size()) return std::nullopt;
    return ReviewWord(wordRefs_[word], wordTexts_[word], wordStarts_[word],
                      word < wordFixes_.size() ? wordFixes_[word] : std::nullopt,
                      word < wordRevertible_.size() ? wordRevertible_[word] : true);
}

std::optional<QString> TurnTextView::toolTipAt(QPointF point) const {
    const std::optional<int> character = characterAt(point);
    if (!character) return std::nullopt;
    for (const auto& [range, tip] : fixToolTips_) {
        const auto at = static_cast<std::size_t>(*character);
        // The end is exclusive: a fix at 4 with length 3 answers for characters 4 to 6, and the
        // space at 7 has no tip.
        if (at >= range.location.value && at < range.end().value) return tip;
    }
    return std::nullopt;
}

void TurnTextView::resetCursorRects() {
    cursorAreas_.clear();
    if (wordRanges_.empty()) return;
    const QRectF visible = visibleRegion().boundingRect();
    for (int i = 0; i < layout_.lineCount(); ++i) {
        // The natural rectangle covers the text itself, not the full line width, so the gap beside
        // a short line keeps the arrow.
        const QRectF used = layout_.lineAt(i).naturalTextRect() & visible;
        if (used.isNull() || used.isEmpty()) continue;
        cursorAreas_.push_back(used);
    }
    // A new layout or mode brings no mouse move, so the shape is refreshed here for a pointer
    // already over the view.
    if (underMouse()) updateCursor(mapFromGlobal(QCursor::pos()));
}

void TurnTextView::updateCursor(QPointF point) {
    const bool overWords = std::any_of(cursorAreas_.begin(), cursorAreas_.end(),
                                       [&](const QRectF& area) { return area.contains(point); });
    const Qt::CursorShape shape =
        !overWords ? Qt::ArrowCursor : (editingWords_ ? Qt::IBeamCursor : Qt::PointingHandCursor);
    if (cursor().shape() != shape) setCursor(shape);
}

// A reviewEdit whose heard text cleans to "teh" gives: Heard as “teh”, you edited it. Kinds other
// than term and reviewEdit keep the learned-correction phrase.
std::string TurnTextView::fixDescription(const TranscriptWordFix& fix, bool revertible) {
    std::string phrase = "fixed by a learned correction";
    if (fix.kind == TranscriptWordFixKind::term) {
        phrase = "a word-list term the local model chose";
    } else if (fix.kind == TranscriptWordFixKind::reviewEdit) {
        phrase = "you edited it";
    }
    std::string description = "Heard as \u201C" + TranscriptWordEdit::cleaned(fix.heard) + "\u201D, " + phrase;
    if (!revertible) {
        description +=
            " (edited together and now in two speaker turns, so it can be neither reverted nor edited here; the "
            "other words of each turn can)";
    }
    return description;
}

double TurnTextView::heightOf(const std::string& text, double width) {
    // One layout serves all calls, which ties this to a single thread. Using the same
    // turnTextLayOut() as the view makes the height agree with what the view lays out at that
    // width.
    static QTextLayout measurer;
    const double height = turnTextLayOut(measurer, turnTextUnits(text), width);
    measurer.clearLayout();
    measurer.setText(QString());
    return height;
}

void TurnTextView::layOut() {
    QTextCharFormat colour;
    colour.setForeground(textColorShown_);
    QList<QTextLayout::FormatRange> formats;
    formats.push_back(turnTextFormatRange(0, static_cast<std::size_t>(text_.size()), colour));
    // The underlines overlap the colour range but set no foreground, so fixed words keep the text
    // colour.
    for (const QTextLayout::FormatRange& mark : fixMarks_) formats.push_back(mark);
    layout_.setFormats(formats);
    turnTextLayOut(layout_, text_, width());
    update();
}

bool TurnTextView::rangeWithinText(const std::optional<UTF16Range>& range) const {
    // A range may end exactly at the text's size: 0 to 5 fits a text of 5 units.
    return range && range->end().value <= static_cast<std::size_t>(text_.size());
}

void TurnTextView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QList<QTextLayout::FormatRange> playing(playingMarks_.begin(), playingMarks_.end());
    // Passed as selections, which are drawn with the finished layout and leave its line breaks
    // alone.
    layout_.draw(&painter, QPointF(0, 0), playing);
}

void TurnTextView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Lines wrap at the widget's width, so they are laid out again before the cursor areas are
    // taken from them.
    layOut();
    resetCursorRects();
}

void TurnTextView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A hidden widget has an empty visible region, so areas computed before this point came out
    // empty.
    resetCursorRects();
}

void TurnTextView::mouseMoveEvent(QMouseEvent* event) {
    updateCursor(event->position());
    // Ignoring the event passes the move on to the parent widget.
    event->ignore();
}

bool TurnTextView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const std::optional<QString> tip = toolTipAt(help->pos())) {
            QToolTip::showText(help->globalPos(), *tip, this);
        } else {
            // Takes away a tip left from another word; the ignored event lets the parent offer its
            // own.
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

}  // namespace auren
