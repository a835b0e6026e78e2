/*
 * Shows a row's words as one read-only text and turns the caret into the index of the word where
 * the second part would start. The constructor builds the text together with one range per word.
 * After that, choose() runs on caret and selection changes, looks the caret up in those ranges and
 * sets the stored index, the hint and the Split button together. The dialog is accepted only while
 * an index is stored.
 */
#include "AurenApp/Review/Split/SplitSheet.hpp"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QTextCursor>
#include <QVBoxLayout>

#include <utility>

#include "AurenApp/Review/Turns/TurnTextFont.hpp"
#include "AurenSpeakers/Export/TimeFormat.hpp"

namespace auren {

namespace {

constexpr const char* splitSheetNothingChosen = "Click after the first word, where the second part starts.";

}  // namespace

SplitSheet::SplitSheet(Content content, QWidget* parent)
    : QDialog(parent),
      content_(std::move(content)),
      text_(new QPlainTextEdit(this)),
      hint_(new QLabel(this)),
      splitButton_(new QPushButton(QStringLiteral("Split"), this)),
      playButton_(new QPushButton(QStringLiteral("Play from Here"), this)),
      cancelButton_(new QPushButton(QStringLiteral("Cancel"), this)) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Split Turn"));
    setObjectName(QStringLiteral("splitSheet"));

    QString shown;
    for (const ReviewWord& word : content_.words) {
        if (!shown.isEmpty()) shown += QLatin1Char(' ');
        const QString text = QString::fromStdString(word.text);
        // Counted in UTF-16 units, as QTextCursor positions are, and without the joining space:
        // "Hi" and "there" give 0 to 2 and 3 to 8, ends exclusive.
        ranges_.push_back(UTF16Range{UTF16Offset{static_cast<std::size_t>(shown.size())},
                                     static_cast<std::size_t>(text.size())});
        shown += text;
    }

    auto* title = new QLabel(QStringLiteral("Click in the text where the second part starts."), this);
    QFont titleFont = TurnTextFont::shared();
    titleFont.setWeight(QFont::Medium);
    title->setFont(titleFont);

    text_->setReadOnly(true);
    // Must follow setReadOnly, which resets these flags; the keyboard flag lets the arrow keys
    // move the caret.
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setFont(TurnTextFont::shared());
    text_->setPlainText(shown);
    text_->document()->setDocumentMargin(4);
    text_->setFrameShape(QFrame::StyledPanel);
    text_->setMinimumHeight(150);
    text_->setAccessibleName(QStringLiteral("Words of the turn"));
    text_->moveCursor(QTextCursor::Start);

    hint_->setWordWrap(true);
    hint_->setForegroundRole(QPalette::PlaceholderText);

    splitButton_->setDefault(true);
    splitButton_->setAutoDefault(true);
    // Keeps Return on Split even when one of these two buttons has the focus.
    playButton_->setAutoDefault(false);
    cancelButton_->setAutoDefault(false);
    connect(splitButton_, &QPushButton::clicked, this, [this] { split(); });
    connect(playButton_, &QPushButton::clicked, this, [this] { play(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancel(); });

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(playButton_);
    buttons->addStretch(1);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(splitButton_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    column->addWidget(title);
    column->addWidget(text_, 1);
    column->addWidget(hint_);
    column->addLayout(buttons);

    resize(sheetWidth, sheetHeight);
    text_->setFocus(Qt::OtherFocusReason);
    // One click may fire both signals, which is harmless because choose() works everything out
    // afresh. The direct call sets the first state: the caret at 0 chooses no valid word, so Split
    // starts disabled.
    connect(text_, &QPlainTextEdit::cursorPositionChanged, this, [this] { choose(); });
    connect(text_, &QPlainTextEdit::selectionChanged, this, [this] { choose(); });
    choose();
}

// With "Hi there", caret 1 gives word 0, caret 2 (before the space) already gives word 1, and
// caret 8, after the last word, gives none. A selection counts from its start, whichever way it
// was dragged.
std::optional<std::size_t> SplitSheet::wordAtCaret() const {
    const auto caret = static_cast<std::size_t>(text_->textCursor().selectionStart());
    for (std::size_t i = 0; i < ranges_.size(); ++i) {
        if (ranges_[i].end().value > caret) return i;
    }
    return std::nullopt;
}

void SplitSheet::choose() {
    const std::optional<std::size_t> word = wordAtCaret();
    if (word && *word > 0) {
        splitIndex_ = *word;
        const ReviewWord& chosen = content_.words[*word];
        std::string text = "The second part starts at \u201C" + chosen.text + "\u201D (" + TimeFormat::clock(chosen.start) +
                           ").";
        if (content_.turnStarts.count(*word) != 0) text += " A turn already starts there, so the text only breaks there.";
        hint_->setText(QString::fromStdString(text));
    } else {
        splitIndex_.reset();
        hint_->setText(QString::fromUtf8(splitSheetNothingChosen));
    }
    splitButton_->setEnabled(splitIndex_.has_value());
}

// Asks for the caret's word rather than splitIndex_, so the first word can be played too. A caret
// behind the last word plays from the row's start.
void SplitSheet::play() {
    if (content_.words.empty() || !content_.onPlay) return;
    const std::size_t word = wordAtCaret().value_or(0);
    content_.onPlay(content_.words[word].start);
}

void SplitSheet::split() {
    // Return with nothing chosen does nothing.
    if (splitIndex_) accept();
}

// Leaves splitIndex_ as it was, so the index means something only after an accept.
void SplitSheet::cancel() { reject(); }

}  // namespace auren
