/*
 * Builds the widgets of a row once and refills them from a ReadingRowContent at each show(). The
 * content is stored first, because the texts, the visibility, the column layout and the click
 * handlers all read it. Crossing the compact width lays the columns out again from that stored
 * content, with no new input. Clicks, seeks and menu choices all end in send(), which adds the
 * reading's id and calls onAction.
 */
#include "AurenApp/Reading/Row/ReadingRowView.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include <QAction>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLocale>
#include <QMenu>
#include <QPalette>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QSizePolicy>
#include <QVBoxLayout>

#include "AurenApp/Reading/Row/ReadingRowLabel.hpp"
#include "AurenApp/Reading/Row/ReadingSeekBar.hpp"
#include "AurenApp/Reading/Row/SeekSlider.hpp"
#include "AurenApp/MainWindow/Widgets/SymbolImage.hpp"

namespace auren {

namespace {

// The titles each button column can show, so that every row's columns
// have the same widths.
const std::vector<std::string_view> primaryColumnTitles{ReadingRowContent::playTitle, ReadingRowContent::pauseTitle,
                                                        "Try Again", "Resume", "Stop"};
const std::vector<std::string_view> textColumnTitles{ReadingRowContent::showTextTitle};
const std::vector<std::string_view> thirdColumnTitles{"Share\u2026", "Stop", "Resume"};

// The symbol a label turns into in a compact row.
std::optional<std::string_view> rowCompactSymbol(std::string_view label) {
    // The comparison is with the exact label, so a changed title must be changed here too. "Stop"
    // and "Resume" find no symbol and stay as text.
    if (label == ReadingRowContent::showTextTitle) return "doc.plaintext";
    if (label == "Share\u2026") return "square.and.arrow.up";
    return std::nullopt;
}

constexpr QRgb rowOrange = 0xd97a0b;
// QProgressBar counts in integers, so a fraction is shown in thousandths: 0.4567 becomes 457.
constexpr int rowProgressSteps = 1000;

QFont rowFont(const QFont& base, double points, QFont::Weight weight = QFont::Normal) {
    QFont font = base;
    // Sizes are given on a scale where 13 is the base font, so the row follows the user's font
    // size: 11 on a 10 point base gives 10 * 11 / 13, about 8.5 points.
    font.setPointSizeF(base.pointSizeF() * points / 13.0);
    font.setWeight(weight);
    return font;
}

QPushButton* rowButton(QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setFont(rowFont(button->font(), 11));
    // Without this, a button inside a dialog could become its default and be pressed by Enter.
    button->setAutoDefault(false);
    // A click does not take the keyboard focus from the widget that has it; Tab still reaches the
    // button.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// A string_view need not end in a null character, so the length is passed along.
QString rowText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

QIcon ReadingRowView::symbol(std::string_view name, const QColor& color) {
    std::vector<QString> themeNames;
    if (name == "doc.plaintext")
        themeNames = {QStringLiteral("text-x-generic"), QStringLiteral("text-x-generic-symbolic")};
    else if (name == "square.and.arrow.up")
        themeNames = {QStringLiteral("document-send"), QStringLiteral("document-send-symbolic")};
    else if (name == "ellipsis")
        themeNames = {QStringLiteral("view-more-horizontal-symbolic"), QStringLiteral("view-more-symbolic")};
    // The first name the icon theme has wins. A symbol without theme names skips the loop and goes
    // straight to SymbolImage.
    for (const QString& themeName : themeNames) {
        if (QIcon::hasThemeIcon(themeName)) return QIcon::fromTheme(themeName);
    }
    return SymbolImage::icon(name, color);
}

int ReadingRowView::columnWidth(const std::vector<std::string_view>& titles) {
    // Measured on a real button, never shown, so that the style's padding counts. The font must
    // match the one rowButton sets, or the columns would not fit their titles.
    QPushButton measure;
    measure.setFont(rowFont(measure.font(), 11));
    int widest = 0;
    for (std::string_view title : titles) {
        measure.setText(rowText(title));
        widest = std::max(widest, measure.sizeHint().width());
    }
    return widest;
}

// The child widgets are made without a parent; the layouts installed below give them one, and with
// it their owner. The visibility set here holds until the first show() with an input.
ReadingRowView::ReadingRowView(const std::string& identifier, QWidget* parent)
    : QWidget(parent),
      title_(new ReadingRowLabel),
      status_(new ReadingRowLabel),
      progress_(new QProgressBar),
      seekBar_(new ReadingSeekBar),
      primary_(rowButton(nullptr)),
      textButton_(rowButton(nullptr)),
      third_(rowButton(nullptr)),
      moreButton_(rowButton(nullptr)),
      transport_(rowButton(nullptr)),
      buttonRow_(new QWidget),
      playbackLine_(new QWidget) {
    setObjectName(QString::fromStdString(identifier));
    title_->setFont(rowFont(font(), 13, QFont::DemiBold));
    status_->setFont(rowFont(font(), 12));

    progress_->setRange(0, rowProgressSteps);
    progress_->setTextVisible(false);
    progress_->setFixedSize(140, 8);
    progress_->hide();

    // The pointer turns null when the row is destroyed, so a seek that comes after that is
    // dropped.
    QPointer<ReadingRowView> row(this);
    seekBar_->onSeek = [row](double position) {
        if (row) row->send(Action::seek(position));
    };

    textButton_->setText(rowText(ReadingRowContent::showTextTitle));
    textButton_->setToolTip(QStringLiteral("Read or copy the text this reading reads"));
    const QIcon more = symbol("ellipsis", palette().color(QPalette::ButtonText));
    // The button must show something: without an icon it falls back to the ellipsis character.
    if (more.isNull())
        moreButton_->setText(QStringLiteral("\u2026"));
    else
        moreButton_->setIcon(more);
    transport_->setToolTip(rowText(ReadingRowContent::playToolTip));
    // The handler reads content_ at the click, so this one connection serves whatever reading the
    // row shows by then.
    connect(primary_, &QPushButton::clicked, this, [this] { send(content_.primaryAction); });
    connect(textButton_, &QPushButton::clicked, this, [this] { send(Action::showText()); });
    connect(third_, &QPushButton::clicked, this, [this] {
        if (content_.thirdAction) send(*content_.thirdAction);
    });
    connect(moreButton_, &QPushButton::clicked, this, [this] { morePressed(); });
    // Sends play whatever title the transport button carries at the time.
    connect(transport_, &QPushButton::clicked, this, [this] { send(Action::play()); });

    // The title over the status line (progress bar, then status).
    auto* statusLine = new QHBoxLayout;
    statusLine->setContentsMargins(0, 0, 0, 0);
    statusLine->setSpacing(8);
    statusLine->addWidget(progress_, 0, Qt::AlignVCenter);
    statusLine->addWidget(status_, 1, Qt::AlignVCenter);
    auto* textBlock = new QVBoxLayout;
    textBlock->setContentsMargins(0, 0, 0, 0);
    textBlock->setSpacing(2);
    // This stretch and its equal below keep the title and status vertically centred as one block.
    textBlock->addStretch(1);
    textBlock->addWidget(title_);
    textBlock->addLayout(statusLine);
    textBlock->addStretch(1);

    auto* buttons = new QHBoxLayout(buttonRow_);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(6);
    for (QPushButton* button : {primary_, textButton_, third_, moreButton_})
        buttons->addWidget(button, 0, Qt::AlignVCenter);
    // Fixed in width, so a wider or narrower row changes the text block and not the buttons.
    buttonRow_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // Must be filled before the applyColumns() call at the end, which reads one width for each of
    // the three columns, in this order.
    columnWidths_ = {columnWidth(primaryColumnTitles), columnWidth(textColumnTitles), columnWidth(thirdColumnTitles)};

    auto* upper = new QHBoxLayout;
    upper->setContentsMargins(8, 0, 8, 0);
    upper->setSpacing(12);
    upper->addLayout(textBlock, 1);
    upper->addWidget(buttonRow_, 0, Qt::AlignVCenter);

    auto* line = new QHBoxLayout(playbackLine_);
    line->setContentsMargins(8, 0, 8, 6);
    line->setSpacing(8);
    transport_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    line->addWidget(transport_, 0, Qt::AlignVCenter);
    line->addWidget(seekBar_, 1, Qt::AlignVCenter);
    playbackLine_->setFixedHeight(playbackLineHeight);
    playbackLine_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(upper, 1);
    layout->addWidget(playbackLine_);
    applyColumns();
}

ReadingRowView::~ReadingRowView() = default;

// Refills the row in a fixed order: content_ first, then the widgets that read it, and applyTexts
// last, since it builds on the transport title set here.
void ReadingRowView::show(const ReadingRowInput& input) {
    const ReadingEntry& entry = input.entry;
    entryID_ = entry.id;
    content_ = ReadingRowContent::of(input);
    title_->setText(QString::fromStdString(entry.title));
    status_->setText(QString::fromStdString(content_.status));
    // Starts from the row's own palette each time, so the orange of an earlier warning does not
    // stay when the row is refilled.
    QPalette statusPalette = palette();
    statusPalette.setColor(QPalette::WindowText,
                           content_.warning ? QColor(rowOrange) : palette().color(QPalette::PlaceholderText));
    status_->setPalette(statusPalette);

    if (content_.progress) {
        // A fraction outside 0 to 1 is held at the nearer end: 1.2 fills the bar at 1000 steps,
        // 0.25 gives 250.
        const double fraction = std::clamp(*content_.progress, 0.0, 1.0);
        progress_->setValue(static_cast<int>(std::lround(fraction * rowProgressSteps)));
        progress_->show();
    } else {
        progress_->hide();
    }

    if (content_.showsSeekBar) {
        // Playback, current and duration are read without a check here, so showsSeekBar may be
        // true only when all three are present.
        const Playback& playback = *input.playback;
        transport_->setText(QString::fromStdString(content_.transportTitle));
        seekBar_->show(*playback.current, *playback.duration, !playback.isFinal);
    }

    if (content_.shows(ReadingRowContent::Button::primary)) {
        primary_->setText(QString::fromStdString(content_.primaryTitle));
        primary_->setToolTip(QString::fromStdString(content_.primaryToolTip));
    }
    // The text of this button is not set here: applyColumns chooses between its label and its
    // symbol.
    third_->setToolTip(QString::fromStdString(content_.thirdToolTip));
    primary_->setVisible(content_.shows(ReadingRowContent::Button::primary));
    textButton_->setVisible(content_.shows(ReadingRowContent::Button::text));
    third_->setVisible(content_.shows(ReadingRowContent::Button::third));
    moreButton_->setVisible(content_.shows(ReadingRowContent::Button::more));
    applyColumns();
    playbackLine_->setVisible(content_.showsSeekBar);
    applyTexts(input);
}

// Sets tool tips and accessible names. The names carry the reading's title, as in "More actions —
// Notes", so that a screen reader can tell the same button in two rows apart, and a button showing
// just a symbol still has a name. Needs content_ and the transport's text to be up to date.
void ReadingRowView::applyTexts(const ReadingRowInput& input) {
    const ReadingEntry& entry = input.entry;
    const std::string dash = " \u2014 ";
    transport_->setAccessibleName(transport_->text() + QString::fromStdString(dash + entry.title));
    seekBar_->setSubject(entry.title);

    std::string statusTip = entry.source.label();
    if (input.size) {
        // One decimal in powers of 1000: 1500000 bytes read "1.5 MB" in an English locale.
        statusTip += " \u00B7 " + QLocale().formattedDataSize(*input.size, 1, QLocale::DataSizeSIFormat).toStdString();
    }
    status_->setToolTip(QString::fromStdString(statusTip + "\n" + content_.status));

    std::string moreTip;
    for (const auto& [itemTitle, action] : content_.maintenance) moreTip += (moreTip.empty() ? "" : ", ") + itemTitle;
    moreButton_->setToolTip(QString::fromStdString(moreTip));

    setAccessibleName(QString::fromStdString(entry.title + ", " + entry.source.label() + ", " + content_.status));
    primary_->setAccessibleName(QString::fromStdString(content_.primaryTitle + dash + entry.title));
    textButton_->setAccessibleName(
        QString::fromStdString(std::string(ReadingRowContent::showTextTitle) + dash + entry.title));
    third_->setAccessibleName(
        QString::fromStdString(ReadingRowContent::label(content_.thirdAction) + dash + entry.title));
    moreButton_->setAccessibleName(QString::fromStdString("More actions" + dash + entry.title));
}

// Applies compact_ and content_ to the buttons. It sets both sides of each choice, so it can be
// called again after either one changes, in any direction.
void ReadingRowView::applyColumns() {
    // Hidden buttons keep their places unless the row is compact.
    for (QPushButton* button : {primary_, textButton_, third_, moreButton_}) {
        QSizePolicy policy = button->sizePolicy();
        policy.setRetainSizeWhenHidden(!compact_);
        button->setSizePolicy(policy);
    }
    const std::array<QPushButton*, 3> columns{primary_, textButton_, third_};
    for (std::size_t index = 0; index < columns.size(); ++index) {
        QPushButton* button = columns[index];
        if (compact_) {
            // Undoes setFixedWidth, which sets the minimum and the maximum alike; resetting just
            // one would still limit the button.
            button->setMinimumWidth(0);
            button->setMaximumWidth(QWIDGETSIZE_MAX);
        } else {
            button->setFixedWidth(columnWidths_[index]);
        }
    }
    // The primary button is not in this list: it keeps its title in a compact row too.
    const std::array<std::pair<QPushButton*, std::string>, 2> labelled{
        std::pair{textButton_, std::string(ReadingRowContent::showTextTitle)},
        std::pair{third_, ReadingRowContent::label(content_.thirdAction)}};
    for (const auto& [button, label] : labelled) {
        const std::optional<std::string_view> name = compact_ ? rowCompactSymbol(label) : std::nullopt;
        const QIcon icon = name ? symbol(*name, palette().color(QPalette::ButtonText)) : QIcon();
        // Text and icon are both written in each branch, so nothing remains of the other look. A
        // symbol without an icon keeps the label, even in a compact row.
        if (!icon.isNull()) {
            button->setText(QString());
            button->setIcon(icon);
        } else {
            button->setText(QString::fromStdString(label));
            button->setIcon(QIcon());
        }
    }
    // Tells the outer layout that the fixed-size button row may want another width now.
    buttonRow_->updateGeometry();
}

void ReadingRowView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool now = isCompact(width());
    // The columns are redone just when the limit is crossed, not at each pixel of a resize: 601 to
    // 600 changes nothing, 600 to 599 turns the row compact.
    if (now != compact_) {
        compact_ = now;
        applyColumns();
    }
}

void ReadingRowView::setEmphasized(bool emphasized) {
    SeekSlider* slider = seekBar_->slider();
    if (emphasized) {
        QPalette white = slider->palette();
        white.setColor(QPalette::Highlight, Qt::white);
        slider->setPalette(white);
    } else {
        // A default palette sets no colours of its own, so the slider inherits its colours again.
        slider->setPalette(QPalette());
    }
}

// Builds a menu owned by the caller and replaces menuActions_ with its actions. The context menu
// and the More menu share that list, so it describes the menu built last.
std::unique_ptr<QMenu> ReadingRowView::menu(const std::vector<ReadingRowContent::MenuItem>& items) {
    auto made = std::make_unique<QMenu>();
    menuActions_.clear();
    for (const auto& [itemTitle, action] : items) {
        // An empty title stands for a separator and takes no tag: Share, separator, Delete get the
        // tags 0 and 1.
        if (itemTitle.empty()) {
            made->addSeparator();
            continue;
        }
        QAction* item = made->addAction(QString::fromStdString(itemTitle));
        // Read before the push_back below, so the tag is the index this action is about to get.
        const int tag = static_cast<int>(menuActions_.size());
        item->setData(tag);
        // The same keys that ReadingDropView::isShareKey tests for.
        if (action.kind == Action::Kind::share) item->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
        if (action.kind == Action::Kind::deleteReading) item->setShortcut(QKeySequence(Qt::Key_Backspace));
        // With the row as receiver, Qt drops the connection when the row is destroyed; the menu
        // has no parent and may outlive it.
        connect(item, &QAction::triggered, this, [this, tag] { menuItemChosen(tag); });
        menuActions_.push_back(action);
    }
    return made;
}

std::unique_ptr<QMenu> ReadingRowView::contextMenu() {
    const std::vector<ReadingRowContent::MenuItem> items = content_.contextItems();
    // No menu at all is returned here, which lets contextMenuEvent pass the event on; moreMenu()
    // has no such case.
    if (items.empty()) return nullptr;
    return menu(items);
}

std::unique_ptr<QMenu> ReadingRowView::moreMenu() { return menu(content_.maintenance); }

void ReadingRowView::contextMenuEvent(QContextMenuEvent* event) {
    std::unique_ptr<QMenu> made = contextMenu();
    if (!made) {
        // An ignored event goes on to the parent widget, which may offer a menu of its own.
        event->ignore();
        return;
    }
    // popup() returns while the menu is still open, so a unique_ptr would delete it at the end of
    // this method. Ownership passes to the menu itself, which is deleted when it closes.
    QMenu* shown = made.release();
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->popup(event->globalPos());
    event->accept();
}

void ReadingRowView::morePressed() {
    QMenu* shown = moreMenu().release();
    shown->setAttribute(Qt::WA_DeleteOnClose);
    // Opens 2 pixels below the button, at its left edge.
    shown->popup(moreButton_->mapToGlobal(QPoint(0, moreButton_->height() + 2)));
}

void ReadingRowView::menuItemChosen(int tag) {
    // A tag outside the list does nothing, such as 2 when the last menu had two actions.
    if (tag < 0 || tag >= static_cast<int>(menuActions_.size())) return;
    send(menuActions_[static_cast<std::size_t>(tag)]);
}

void ReadingRowView::send(const Action& action) {
    // Does nothing before the first show() has given an id, or while no callback is set.
    if (entryID_ && onAction) onAction(*entryID_, action);
}

}  // namespace auren
