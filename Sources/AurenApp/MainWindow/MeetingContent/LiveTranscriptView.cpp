/*
 * Shows the rendered transcript in a read-only text edit and decides when new text may replace the
 * old, whether the view sticks to the end, and which phrase the edit actions apply to. Paragraphs
 * enter through show(), which ignores, holds back or passes them to write(), and write() rebuilds
 * the document and targets_ together. Scroll and selection signals feed follow_ and the edit
 * buttons, except while updating_ marks the changes as the view's own. Document positions equal
 * offsets in the rendering's text, which lets selections be compared with targets_.
 */
#include "AurenApp/MainWindow/MeetingContent/LiveTranscriptView.hpp"

#include <algorithm>
#include <utility>

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QColor>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include "AurenAppModel/MainWindow/MeetingContent/LiveSelectionAnchor.hpp"
#include "AurenApp/MainWindow/MeetingContent/LiveTranscriptRendering.hpp"
#include "AurenApp/MainWindow/Widgets/SymbolImage.hpp"

namespace auren {

namespace {

QFont liveTextFont(const QFont& base, int pixels, QFont::Weight weight) {
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// The 14 pixels above a label set paragraphs apart; paragraph 0 gets none, as the document margin
// already lies above it.
QTextBlockFormat liveLabelBlock(int paragraph) {
    QTextBlockFormat format;
    format.setTopMargin(paragraph > 0 ? 14 : 0);
    format.setBottomMargin(3);
    return format;
}

QTextBlockFormat liveRunBlock() {
    QTextBlockFormat format;
    // LineDistanceHeight adds 3 pixels between wrapped lines instead of fixing the line height.
    format.setLineHeight(3, QTextBlockFormat::LineDistanceHeight);
    format.setBottomMargin(3);
    return format;
}

}  // namespace

LiveTranscriptView::LiveTranscriptView(Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->setSpacing(0);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    layout->addWidget(line);

    text_ = new QTextEdit(this);
    text_->setReadOnly(true);
    text_->setAcceptRichText(false);
    text_->setFrameShape(QFrame::NoFrame);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setAccessibleName(QStringLiteral("Live transcript"));
    text_->document()->setDocumentMargin(16);
    text_->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(text_, 1);

    // Like the pill below, the placeholder is in no layout: both float over the text, and
    // placePill() positions them.
    placeholder_ = new QLabel(QString::fromUtf8(listeningText), this);
    placeholder_->setAlignment(Qt::AlignCenter);
    placeholder_->setWordWrap(true);
    placeholder_->setForegroundRole(QPalette::PlaceholderText);
    placeholder_->setFont(liveTextFont(placeholder_->font(), 14, QFont::Normal));
    // Clicks and wheel turns over the placeholder reach the text edit beneath it.
    placeholder_->setAttribute(Qt::WA_TransparentForMouseEvents);

    pill_ = new QFrame(this);
    pill_->setObjectName(QStringLiteral("jumpPill"));
    pill_->setFixedHeight(30);
    pill_->setAutoFillBackground(true);
    pill_->setStyleSheet(QStringLiteral("#jumpPill { border-radius: 15px; background: palette(window); }"));
    auto* pillLayout = new QHBoxLayout(pill_);
    pillLayout->setContentsMargins(14, 0, 14, 0);
    jump_ = new QPushButton(QString::fromUtf8(jumpTitle), pill_);
    jump_->setFlat(true);
    jump_->setAutoDefault(false);
    jump_->setIcon(SymbolImage::icon("arrow.down", palette().color(QPalette::Highlight)));
    jump_->setFont(liveTextFont(jump_->font(), 13, QFont::DemiBold));
    jump_->setToolTip(QStringLiteral("Scroll to the newest words and follow them again"));
    pillLayout->addWidget(jump_, 0, Qt::AlignVCenter);
    pill_->hide();
    QObject::connect(jump_, &QPushButton::clicked, this, [this] { jumpToLive(); });

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 10, 16, 0);
    bar->setSpacing(8);
    correct_ = new QPushButton(QString::fromUtf8(correctTitle), this);
    correct_->setAutoDefault(false);
    correct_->setToolTip(QStringLiteral("Correct the selected words of a finalized phrase and learn safe word "
                                        "corrections (also on the phrase's right-click menu)"));
    name_ = new QPushButton(QString::fromUtf8(nameTitle), this);
    name_->setAutoDefault(false);
    name_->setToolTip(
        QStringLiteral("Attach a speaker name to the selected finalized phrase (also on its right-click menu)"));
    status_ = new QLabel(this);
    status_->setTextFormat(Qt::PlainText);
    status_->setForegroundRole(QPalette::PlaceholderText);
    status_->setFont(liveTextFont(status_->font(), 11, QFont::Normal));
    bar->addWidget(correct_);
    bar->addWidget(name_);
    bar->addStretch(1);
    bar->addWidget(status_);
    layout->addLayout(bar);
    // The callback is looked up at the click, and an empty one makes the button do nothing.
    QObject::connect(correct_, &QPushButton::clicked, this, [this] {
        if (actions_.correctText) actions_.correctText();
    });
    QObject::connect(name_, &QPushButton::clicked, this, [this] {
        if (actions_.nameSpeaker) actions_.nameSpeaker();
    });

    QScrollBar* scroll = text_->verticalScrollBar();
    QObject::connect(scroll, &QScrollBar::valueChanged, this, [this] { scrolled(); });
    // The range also changes without new text, for instance when a narrower view wraps more lines.
    // A followed transcript then has to be moved to its new end.
    QObject::connect(scroll, &QScrollBar::rangeChanged, this, [this] {
        if (follow_.following() && !paragraphs_.empty()) scrollToEnd();
    });
    // Both signals are needed: a plain caret move changes no selection, yet it can enter or leave
    // a phrase.
    QObject::connect(text_, &QTextEdit::cursorPositionChanged, this, [this] { selectionChanged(); });
    QObject::connect(text_, &QTextEdit::selectionChanged, this, [this] { selectionChanged(); });
    QObject::connect(text_, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        std::unique_ptr<QMenu> menu = contextMenu(position);
        // popup() returns at once, so the menu has to outlive this handler; it is released here
        // and deletes itself on closing.
        QMenu* shown = menu.release();
        shown->setAttribute(Qt::WA_DeleteOnClose);
        shown->popup(text_->viewport()->mapToGlobal(position));
    });
    // With no targets yet, both edit buttons start disabled.
    updateEditButtons();
}

LiveTranscriptView::~LiveTranscriptView() = default;

bool LiveTranscriptView::live() const { return capturing(phase_); }

void LiveTranscriptView::setPhase(LiveMeetingPhase phase) {
    phase_ = phase;
    // Relies on the order of the enumerators: each phase declared before `saved` counts as still
    // running.
    const bool running = phase < LiveMeetingPhase::saved;
    placeholder_->setText(QString::fromUtf8(running ? listeningText : emptyText));
    updateEditButtons();
}

// Qt gives the start as the smaller position whichever way the user dragged, so the length is
// never negative.
LiveTextRange LiveTranscriptView::selection() const {
    const QTextCursor cursor = text_->textCursor();
    return LiveTextRange{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

// Null whenever the meeting is not live, whatever is selected; this one answer governs the
// buttons, the menu items and the pausing of the following.
const LiveEditTarget* LiveTranscriptView::editTarget() const {
    return live() ? LiveEditTarget::only(selection(), targets_) : nullptr;
}

void LiveTranscriptView::setEditStatus(const std::string& text) {
    status_->setText(QString::fromStdString(text));
    status_->setToolTip(QString::fromStdString(text));
}

void LiveTranscriptView::show(const std::vector<LiveParagraph>& paragraphs) {
    placeholder_->setVisible(paragraphs.empty());
    // What is shown already equals the newest paragraphs, so anything held back is outdated and is
    // dropped rather than written later.
    if (paragraphs == paragraphs_) {
        held_.reset();
        return;
    }
    // No release event is watched for. The end of a drag is noticed here, on the next call after
    // the left button has come up.
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) selectingWithMouse_ = false;
    if (selectingWithMouse_) {
        // Rewriting the document now would disturb the drag. Only the latest paragraphs are kept,
        // each call replacing those held before.
        follow_.hold();
        if (!paragraphs_.empty()) pill_->show();
        held_ = paragraphs;
        return;
    }
    write(paragraphs);
}

void LiveTranscriptView::write(const std::vector<LiveParagraph>& paragraphs) {
    // Copied before held_ is reset, because the argument may refer to the very paragraphs that
    // held() hands out; from here on only paragraphs_ is read.
    paragraphs_ = paragraphs;
    held_.reset();
    // Clearing and refilling the document moves the caret and the scroll bar. Without this flag,
    // scrolled() and selectionChanged() would take that for the user's doing and change the follow
    // state.
    updating_ = true;
    // Must be taken while targets_ still describes the old text; it is looked up in the new
    // targets further down.
    const std::optional<LiveSelectionAnchor> anchor = LiveSelectionAnchor::of(selection(), targets_);
    QScrollBar* scroll = text_->verticalScrollBar();
    const int scrolledTo = scroll->value();
    const LiveTranscriptRendering rendering = LiveTranscriptRendering::render(paragraphs_);

    const QPalette colours = palette();
    const QFont base = text_->font();
    QTextCharFormat runFormat;
    runFormat.setFont(liveTextFont(base, 14, QFont::Normal));
    runFormat.setForeground(colours.color(QPalette::Text));
    // Runs that are not final yet differ only in their paler colour.
    QTextCharFormat volatileFormat = runFormat;
    volatileFormat.setForeground(colours.color(QPalette::PlaceholderText));
    QTextCharFormat labelFormat;
    labelFormat.setFont(liveTextFont(base, 11, QFont::DemiBold));
    labelFormat.setForeground(colours.color(QPalette::PlaceholderText));
    QTextCharFormat markerFormat;
    markerFormat.setFont(liveTextFont(base, 9, QFont::Normal));

    QTextDocument* document = text_->document();
    QTextCursor cursor(document);
    // The edit block groups the removal and all insertions into one change of the document.
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    // Removing the text leaves one block with its old format, so the first label's format is set
    // anew.
    cursor.setBlockFormat(liveLabelBlock(0));
    using Kind = LiveTranscriptRendering::Piece::Kind;
    for (const LiveTranscriptRendering::Piece& piece : rendering.pieces) {
        switch (piece.kind) {
            case Kind::marker:
                markerFormat.setForeground(piece.systemTrack ? QColor(175, 82, 222) : QColor(0, 122, 255));
                cursor.insertText(piece.text, markerFormat);
                break;
            case Kind::label:
                // The label's trailing line break is cut off and insertBlock() supplies it. A
                // block boundary takes one position, just as "\n" takes one character, so the
                // targets' offsets still fit.
                cursor.insertText(piece.text.chopped(1), labelFormat);
                cursor.insertBlock(liveRunBlock(), runFormat);
                break;
            case Kind::run: cursor.insertText(piece.text, piece.final ? runFormat : volatileFormat); break;
            case Kind::separator:
                if (piece.text == QStringLiteral("\n")) {
                    cursor.insertBlock(liveLabelBlock(piece.paragraph), runFormat);
                } else {
                    cursor.insertText(piece.text, runFormat);
                }
                break;
        }
    }
    cursor.endEditBlock();
    ++textWrites_;
    targets_ = rendering.targets;
    // Lays the whole text out now, so that the scroll range is the final one.
    document->documentLayout()->blockBoundingRect(document->lastBlock());

    // If the anchor finds no range among the new targets, no selection is restored.
    if (anchor) {
        if (const std::optional<LiveTextRange> range = anchor->range(targets_)) select(*range);
    }
    // Runs after the selection is restored, so that the scroll position set here is the one that
    // remains.
    if (follow_.following()) {
        scrollToEnd();
    } else {
        scroll->setValue(scrolledTo);
    }
    updating_ = false;
    pill_->setVisible(!(follow_.following() || paragraphs_.empty()));
    updateEditButtons();
}

void LiveTranscriptView::select(LiveTextRange range) {
    QTextCursor cursor(text_->document());
    cursor.setPosition(range.location);
    cursor.setPosition(range.end(), QTextCursor::KeepAnchor);
    text_->setTextCursor(cursor);
}

// Puts the flag back to its former value instead of clearing it, since write() and jumpToLive()
// call this while their own guard must stay up.
void LiveTranscriptView::scrollToEnd() {
    const bool was = updating_;
    updating_ = true;
    QScrollBar* scroll = text_->verticalScrollBar();
    scroll->setValue(scroll->maximum());
    updating_ = was;
}

void LiveTranscriptView::scrolled() {
    if (updating_) return;
    const QScrollBar* scroll = text_->verticalScrollBar();
    // Zero at the very end; a maximum of 1000 and a value of 400 give 600 pixels still below the
    // view.
    const int distance = scroll->maximum() - scroll->value();
    follow_.moved(distance);
    pill_->setVisible(!(distance <= LiveFollow::bottomSlack || paragraphs_.empty()));
}

void LiveTranscriptView::jumpToLive() {
    follow_.jumpToLive();
    // Moving the caret to the end drops the selection. The guard keeps selectionChanged() from
    // acting on that, which is why the buttons are updated by hand below.
    updating_ = true;
    QTextCursor cursor(text_->document());
    cursor.movePosition(QTextCursor::End);
    text_->setTextCursor(cursor);
    scrollToEnd();
    updating_ = false;
    pill_->hide();
    text_->setFocus(Qt::OtherFocusReason);
    updateEditButtons();
}

void LiveTranscriptView::selectionChanged() {
    if (updating_) return;
    // Remembers that the left button was down during a selection change; show() reads this and
    // clears it once the button is up.
    if (QGuiApplication::mouseButtons() & Qt::LeftButton) selectingWithMouse_ = true;
    // Touching an editable phrase stops the following, so that arriving words don't scroll it away
    // before the user acts on it.
    if (editTarget() != nullptr) {
        follow_.hold();
        if (!paragraphs_.empty()) pill_->show();
    }
    updateEditButtons();
}

void LiveTranscriptView::updateEditButtons() {
    const bool editable = editTarget() != nullptr;
    correct_->setEnabled(editable);
    name_->setEnabled(editable);
}

// The standard menu is returned unchanged when the meeting is not live, when the point hits no
// text, or when that text belongs to no target.
std::unique_ptr<QMenu> LiveTranscriptView::contextMenu(const QPoint& position) {
    // Hit testing works in document coordinates: a click at y 40 with the view scrolled down by
    // 600 is at 640.
    const QPoint inDocument(position.x() + text_->horizontalScrollBar()->value(),
                            position.y() + text_->verticalScrollBar()->value());
    std::unique_ptr<QMenu> menu(text_->createStandardContextMenu(inDocument));
    if (!live()) return menu;
    const int index = text_->document()->documentLayout()->hitTest(inDocument, Qt::ExactHit);
    if (index < 0) return menu;
    const LiveEditTarget* clicked = LiveEditTarget::only(LiveTextRange{index, 0}, targets_);
    if (clicked == nullptr) return menu;
    const LiveEditTarget* current = LiveEditTarget::only(selection(), targets_);
    // A selection already on the clicked phrase is kept, so a right click doesn't lose the words
    // the user has marked.
    if (current == nullptr || current->key() != clicked->key()) {
        QTextCursor word(text_->document());
        word.setPosition(index);
        word.select(QTextCursor::WordUnderCursor);
        // Keeps the word inside the phrase: a word at 10 to 15 in a phrase at 12 to 20 selects 12
        // to 15. If nothing is left, the caret goes to the clicked position.
        const int start = std::max(word.selectionStart(), clicked->range.location);
        const int end = std::min(word.selectionEnd(), clicked->range.end());
        select(end > start ? LiveTextRange{start, end - start} : LiveTextRange{index, 0});
    }
    // Asked only now, because the selection may just have changed.
    const bool editable = editTarget() != nullptr;
    QAction* first = menu->actions().isEmpty() ? nullptr : menu->actions().constFirst();
    auto* correct = new QAction(QString::fromUtf8(correctTitle), menu.get());
    auto* name = new QAction(QString::fromUtf8(nameTitle), menu.get());
    correct->setEnabled(editable);
    name->setEnabled(editable);
    QObject::connect(correct, &QAction::triggered, this, [this] {
        if (actions_.correctText) actions_.correctText();
    });
    QObject::connect(name, &QAction::triggered, this, [this] {
        if (actions_.nameSpeaker) actions_.nameSpeaker();
    });
    // Each insertion goes directly before the old first action, giving correct, name, separator,
    // then the standard items. With no first action they are appended in that order.
    menu->insertAction(first, correct);
    menu->insertAction(first, name);
    menu->insertSeparator(first);
    return menu;
}

void LiveTranscriptView::placePill() {
    const QRect area = text_->geometry();
    const int width = pill_->sizeHint().width();
    // Centred, with its top 46 pixels above the text's bottom edge: its own height of 30 plus a
    // gap of 16. A bottom of 400 puts the top at 354.
    pill_->setGeometry(area.center().x() - width / 2, area.bottom() - 16 - 30, width, 30);
    // Leaves 40 pixels on either side, so a text area 320 wide gives a label of 240; the clamp
    // keeps areas under 80 from yielding a negative width.
    const int labelWidth = std::max(0, area.width() - 80);
    const int labelHeight = placeholder_->heightForWidth(labelWidth);
    placeholder_->setGeometry(area.center().x() - labelWidth / 2, area.center().y() - labelHeight / 2, labelWidth,
                              std::max(labelHeight, 0));
    // Both are siblings of the text edit and must be stacked above it to be seen.
    pill_->raise();
    placeholder_->raise();
}

void LiveTranscriptView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Runs after the base class has handled the event, as the positions are derived from the text
    // edit's geometry.
    placePill();
}

}  // namespace auren
