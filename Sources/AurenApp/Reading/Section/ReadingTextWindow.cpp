/*
 * Builds a window around one reading's text and keeps the play button's title, the seek bar and
 * the highlighted sentence in step with the playback state it is handed. That state comes in
 * through `show`, which maps the current time to a span of the timeline and passes it to
 * `setHighlight`. `highlight_` records what is painted, so an unchanged sentence needs no work and
 * `followPressed` can scroll back to it. User actions leave through `onPlay`, `onSeek` and
 * `onClose`, each tested before the call. The follow box itself holds the follow state, and
 * scrolling or selecting in the text unticks it.
 */
#include "AurenApp/Reading/Section/ReadingTextWindow.hpp"

#include <QApplication>
#include <QByteArray>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <exception>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "AurenApp/Reading/Row/ReadingSeekBar.hpp"
#include "AurenApp/Reading/Section/ReadingTextView.hpp"

namespace auren {

namespace {

constexpr std::string_view textWindowPlay = "\u25B6 Play";
constexpr std::string_view textWindowPause = "\u275A\u275A Pause";

// The length is passed along because a string_view need not end in a null character.
QString textWindowString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The highlight's colour: the system yellow at alpha 0.35.
QColor textWindowHighlightColor() {
    QColor color(255, 204, 0);
    color.setAlphaF(0.35F);
    return color;
}

}  // namespace

// The child widgets start without a parent; the layouts below adopt them, and from then on this
// window owns them.
ReadingTextWindow::ReadingTextWindow(Request request)
    : QWidget(nullptr, Qt::Window),
      entryID_(request.entryID),
      text_(std::move(request.text)),
      timeline_(std::move(request.timeline)),
      length_(request.length),
      defaults_(std::move(request.defaults)),
      body_(new ReadingTextView),
      primary_(new QPushButton(textWindowString(textWindowPlay))),
      seekBar_(new ReadingSeekBar),
      follow_(new QCheckBox(QStringLiteral("Follow Voice"))),
      copy_(new QPushButton(QStringLiteral("Copy Text"))) {
    setObjectName(QStringLiteral("readingTextWindow"));
    setWindowTitle(QString::fromStdString(request.title));
    setMinimumSize(520, 320);
    resize(680, 620);

    // The ratio is applied only to a real point size (11 becomes 15); a font sized in pixels
    // reports -1 and gets 15 outright.
    QFont font = body_->font();
    font.setPointSizeF(font.pointSizeF() > 0 ? font.pointSizeF() * 15.0 / 11.0 : 15);
    body_->setFont(font);
    body_->setPlainText(QString::fromStdString(text_));
    body_->document()->setDocumentMargin(15);
    {
        // Line spacing 4 over the whole text: a block format, not an edit
        // of the characters.
        QTextCursor all(body_->document());
        // Must follow setPlainText, since the merge reaches only the blocks that exist by now.
        all.select(QTextCursor::Document);
        QTextBlockFormat format;
        format.setLineHeight(4, QTextBlockFormat::LineDistanceHeight);
        all.mergeBlockFormat(format);
        // The merge counts as a change to the document, so the flag is put back.
        body_->document()->setModified(false);
    }
    body_->setAccessibleName(QStringLiteral("Text of ") + QString::fromStdString(request.title));
    // The child widgets store these callbacks, so they hold a guarded pointer that turns null with
    // the window. `onPlay` and `onSeek` are read at call time, so the host can set them after
    // construction.
    const QPointer<ReadingTextWindow> weak(this);
    body_->onSpace = [weak] {
        if (weak && weak->onPlay) weak->onPlay();
    };
    body_->onUserScroll = [weak] {
        if (weak) weak->stopFollowing();
    };
    body_->onArrow = [weak](bool forward) {
        if (weak) weak->seekBar_->arrow(forward);
    };
    // The signal also comes when a selection is cleared, and that must not stop the following.
    connect(body_, &QTextEdit::selectionChanged, this, [this] {
        if (body_->textCursor().hasSelection()) stopFollowing();
    });

    primary_->setToolTip(QStringLiteral("Play or pause (Space)"));
    connect(primary_, &QPushButton::clicked, this, [this] { playPressed(); });
    seekBar_->setSubject(request.title);
    seekBar_->onSeek = [weak](double position) {
        if (weak && weak->onSeek) weak->onSeek(position);
    };
    follow_->setChecked(timeline_.has_value());
    follow_->setEnabled(timeline_.has_value());
    follow_->setToolTip(QString::fromUtf8(timeline_ ? followOnToolTip : followOffToolTip));
    // `clicked` comes from the user's press but not from setChecked, so `stopFollowing` does not
    // set off `followPressed`.
    connect(follow_, &QCheckBox::clicked, this, [this] { followPressed(); });
    copy_->setToolTip(QStringLiteral("Copy the whole text"));
    connect(copy_, &QPushButton::clicked, this, [this] { copyText(); });

    auto* bar = new QWidget;
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(14, 10, 14, 10);
    barLayout->setSpacing(10);
    barLayout->addWidget(primary_);
    barLayout->addWidget(seekBar_, 1);
    barLayout->addWidget(follow_);
    barLayout->addWidget(copy_);
    // Fixed sizes leave the spare width to the seek bar, the one item with a stretch.
    for (QWidget* hugging : {static_cast<QWidget*>(primary_), static_cast<QWidget*>(follow_),
                             static_cast<QWidget*>(copy_)}) {
        hugging->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(body_, 1);
    layout->addWidget(bar);
    // Focus given to the window lands on the text, whose key handling serves Space and the arrows.
    setFocusProxy(body_);
    body_->setFocus();

    // Comes after resize, so the size set above stands when no frame is stored. The bytes of
    // saveGeometry are kept as base64 because the defaults hold a string here.
    if (const std::optional<std::string> frame = defaults_.string(frameKey)) {
        restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(*frame)));
    }
    show(std::nullopt);
}

ReadingTextWindow::~ReadingTextWindow() = default;

bool ReadingTextWindow::following() const { return follow_->isEnabled() && follow_->isChecked(); }

// Takes a full snapshot each time. The button and the seek bar are set on each call, the highlight
// only when its span changes.
void ReadingTextWindow::show(const std::optional<ReadingRowPlayback>& playback) {
    primary_->setText(textWindowString(playback && playback->playing ? textWindowPause : textWindowPlay));
    if (!playback) {
        seekBar_->show(0, length_.value_or(0), false);
    } else {
        // The player's own duration wins; without it the reading's length is used, and 0 when
        // neither is known.
        seekBar_->show(playback->current.value_or(0), playback->duration ? *playback->duration : length_.value_or(0),
                       !playback->isFinal);
    }
    if (playback && playback->current && timeline_) {
        if (const std::optional<ReadingTimeline::Span> span = timeline_->span(*playback->current)) {
            // Still the same sentence: returning here also keeps `reveal` from running again, so
            // the view is brought back once per sentence and not at each call.
            if (highlight_ && highlight_->first == span->location && highlight_->second == span->length) return;
            setHighlight(span);
            // `highlight_` is still empty here if the span lay outside the text, so there may be
            // nothing to reveal.
            if (highlight_ && following()) body_->reveal(highlight_->first, highlight_->second);
            return;
        }
    }
    // Reached without playback, a current time, a timeline or a span at that time: the old
    // highlight goes.
    setHighlight(std::nullopt);
}

// `highlight_` is cleared first and set again only when the span is drawn, so it matches what is
// painted.
void ReadingTextWindow::setHighlight(const std::optional<ReadingTimeline::Span>& span) {
    highlight_.reset();
    QList<QTextEdit::ExtraSelection> selections;
    if (span && body_->contains(span->location, span->length)) {
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(body_->document());
        // The first call sets the anchor and the second drags the end: location 10 and length 5
        // select positions 10 to 15. `contains` has to pass first, as a cursor refuses positions
        // outside the document.
        selection.cursor.setPosition(static_cast<int>(span->location));
        selection.cursor.setPosition(static_cast<int>(span->location + span->length), QTextCursor::KeepAnchor);
        selection.format.setBackground(textWindowHighlightColor());
        selections.push_back(selection);
        highlight_ = std::make_pair(span->location, span->length);
    }
    // An empty list removes the earlier highlight.
    body_->setExtraSelections(selections);
}

void ReadingTextWindow::bringForward() {
    QWidget::show();
    raise();
    activateWindow();
}

void ReadingTextWindow::playPressed() {
    if (onPlay) onPlay();
}

// The box has already changed when this runs, so ticking it brings the current sentence back at
// once and unticking it does nothing.
void ReadingTextWindow::followPressed() {
    if (following() && highlight_) body_->reveal(highlight_->first, highlight_->second);
}

// Copies the stored string, so the selection in the view makes no difference.
void ReadingTextWindow::copyText() {
    QClipboard* const clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QString::fromStdString(text_));
}

void ReadingTextWindow::stopFollowing() { follow_->setChecked(false); }

// `closed_` is set before the frame is saved and `onClose` is called, so a second close event,
// even one raised inside `onClose`, repeats neither.
void ReadingTextWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (closed_) return;
    closed_ = true;
    try {
        defaults_.set(frameKey, saveGeometry().toBase64().toStdString());
    } catch (const std::exception&) {
        // The frame is a convenience: a window that cannot keep it opens at
        // the standard size next time.
    }
    if (onClose) onClose();
}

}  // namespace auren
