/*
 * Lists the voices that match a search and a language, and hands the picked id to `onChoose`. A
 * new catalogue from `update`, a change of the typed text and a change of language all end in
 * `refreshResults`, which rebuilds `visibleItems_` and the table's rows together, so one row
 * number serves both. The table takes no focus; `eventFilter` turns the search field's arrow,
 * Return and Escape keys into moving, choosing and cancelling. A choice is only reported: the
 * ticked row and the Automatic button follow `selectedID_`, which changes when the host calls
 * `update`.
 */
#include "AurenApp/Reading/VoiceChoice/ReadingVoiceBrowser.hpp"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QPalette>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>

#include "AurenApp/Reading/VoiceChoice/ReadingVoiceTableView.hpp"
#include "AurenApp/MainWindow/Widgets/SymbolImage.hpp"

namespace auren {

namespace {

QString browserText(const std::string& text) { return QString::fromStdString(text); }

QLabel* browserSmallLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    // Scales the font in the ratio 11 to 13: a 13 point font becomes 11 points.
    font.setPointSizeF(font.pointSizeF() * 11.0 / 13.0);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// A label that shows its text cut at the tail to its width.
class BrowserTailLabel final : public QLabel {
public:
    // The Ignored policy keeps a long text from widening its row; the label takes the width the
    // layout leaves it.
    BrowserTailLabel(QString text, QWidget* parent) : QLabel(parent), full_(std::move(text)) {
        setMinimumWidth(10);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        QLabel::setText(full_);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        // Cuts from `full_` and not from the text on show, so a label that grows gets its lost
        // letters back.
        QLabel::setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
    }

private:
    QString full_;
};

}  // namespace

ReadingVoiceBrowser::ReadingVoiceBrowser(ReadingVoiceList catalog, std::optional<std::string> selectedID,
                                         bool showNaturalHint, QWidget* parent)
    : QWidget(parent),
      search_(new QLineEdit(this)),
      languagePopup_(new QComboBox(this)),
      table_(new ReadingVoiceTableView(this)),
      countLabel_(browserSmallLabel({}, this)),
      emptyLabel_(new QLabel(QStringLiteral("No matching voices.\nTry another search or language."))),
      naturalHint_(browserSmallLabel(QStringLiteral("Natural voices: download them in Settings \u203A Reading"), this)),
      automatic_(new QRadioButton(QStringLiteral("Automatic"), this)),
      catalog_(std::move(catalog)),
      selectedID_(std::move(selectedID)) {
    makeContent();
    // `update` takes its arguments by value, so the members are copied before the copies are moved
    // back into them. It runs after `makeContent` and fills the language box and the first rows.
    update(catalog_, selectedID_, showNaturalHint);
}

void ReadingVoiceBrowser::makeContent() {
    setFixedWidth(360);
    resize(360, 450);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(8);

    search_->setPlaceholderText(QStringLiteral("Search voices"));
    search_->setAccessibleName(QStringLiteral("Search voices"));
    search_->setToolTip(QStringLiteral("Search by name, language, region, or quality"));
    search_->setClearButtonEnabled(true);
    // The filter sees the key presses before the line edit does, which lets Up, Down, Return and
    // Escape act on the list.
    search_->installEventFilter(this);
    QObject::connect(search_, &QLineEdit::textChanged, this, [this] { refreshResults(); });
    stack->addWidget(search_);

    auto* languageRow = new QHBoxLayout();
    languageRow->setSpacing(8);
    languageRow->addWidget(new QLabel(QStringLiteral("Language"), this));
    languagePopup_->setAccessibleName(QStringLiteral("Filter voices by language"));
    languagePopup_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QObject::connect(languagePopup_, &QComboBox::currentIndexChanged, this, [this] {
        // Refilling the box in `update` moves its index more than once; the flag holds those
        // signals back, and `update` refreshes once at the end.
        if (!filling_) refreshResults();
    });
    languageRow->addWidget(languagePopup_, 1);
    stack->addLayout(languageRow);

    // With exclusivity off, a click toggles the button and code can untick it; `chooseAutomatic`
    // then puts its state back from `selectedID_`.
    automatic_->setAutoExclusive(false);
    automatic_->setAccessibleDescription(QStringLiteral("Choose the best voice for the text's language"));
    QObject::connect(automatic_, &QRadioButton::clicked, this, [this] { chooseAutomatic(); });
    stack->addWidget(automatic_);
    auto* explanation = browserSmallLabel(QStringLiteral("Best voice for the text\u2019s language"), this);
    explanation->setWordWrap(true);
    stack->addWidget(explanation);

    // Rows are 48 high, so 264 is room for five and a half of them, less the frame; the cut row
    // hints that the list scrolls.
    table_->setFixedHeight(264);
    table_->setFrameShape(QFrame::StyledPanel);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setUniformItemSizes(true);
    table_->setSpacing(0);
    table_->setAccessibleName(QStringLiteral("Matching voices"));
    // A click on a row leaves the focus where it is, so the search field's keys go on working.
    table_->setFocusPolicy(Qt::NoFocus);
    // A light highlight, so that the accent-coloured tick of the chosen
    // voice shows on its highlighted row too.
    QPalette listColours = table_->palette();
    listColours.setColor(QPalette::Highlight, palette().color(QPalette::Highlight).lighter(175));
    listColours.setColor(QPalette::HighlightedText, listColours.color(QPalette::Text));
    table_->setPalette(listColours);
    const QPointer<ReadingVoiceBrowser> weak(this);
    table_->onReturn = [weak] {
        if (weak) weak->chooseHighlighted();
    };
    table_->onCancel = [weak] {
        if (weak && weak->onCancel) weak->onCancel();
    };
    QObject::connect(table_, &QListWidget::itemClicked, this,
                     [this](QListWidgetItem* item) { chooseRow(table_->row(item)); });
    // The layout sits on the viewport, so the message is centred over the list area and not in a
    // row of its own.
    auto* overlay = new QGridLayout(table_->viewport());
    emptyLabel_->setParent(table_->viewport());
    emptyLabel_->setAlignment(Qt::AlignCenter);
    emptyLabel_->setWordWrap(true);
    emptyLabel_->setForegroundRole(QPalette::PlaceholderText);
    // 328 is the width of 360 less the two margins of 16, so the message wraps at 304 at most.
    emptyLabel_->setMaximumWidth(328 - 24);
    overlay->addWidget(emptyLabel_, 0, 0, Qt::AlignCenter);
    stack->addWidget(table_);

    stack->addWidget(countLabel_);
    naturalHint_->setWordWrap(true);
    stack->addWidget(naturalHint_);
    stack->addStretch(1);
}

// The returned widget has no parent yet; setItemWidget hands it to the table. The tick follows the
// chosen voice, not the highlighted one, so the two can be on different rows.
QWidget* ReadingVoiceBrowser::makeRow(const ReadingVoiceList::Item& item) const {
    auto* cell = new QWidget();
    const QString title = browserText(item.title());
    const bool chosen = selectedID_ && item.id == *selectedID_;
    cell->setToolTip(title);
    cell->setAccessibleName(title);
    cell->setAccessibleDescription(chosen ? QStringLiteral("Selected") : QString());
    auto* row = new QHBoxLayout(cell);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(8);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* name = new BrowserTailLabel(browserText(item.name), cell);
    QFont nameFont = name->font();
    nameFont.setWeight(QFont::Medium);
    name->setFont(nameFont);
    texts->addWidget(name);
    auto* detail = new BrowserTailLabel(browserText(item.detail()), cell);
    QFont detailFont = detail->font();
    detailFont.setPointSizeF(detailFont.pointSizeF() * 11.0 / 13.0);
    detail->setFont(detailFont);
    detail->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    auto* check = new QLabel(cell);
    check->setFixedWidth(16);
    check->setAccessibleName(QStringLiteral("Selected"));
    check->setPixmap(SymbolImage::pixmap("checkmark", 16, palette().color(QPalette::Highlight)));
    // A hidden label takes no room in the layout, so the texts of an unchosen row get its width.
    check->setVisible(chosen);
    check->setObjectName(QStringLiteral("checkmark"));
    row->addWidget(check);
    return cell;
}

void ReadingVoiceBrowser::update(ReadingVoiceList catalog, std::optional<std::string> selectedID,
                                 bool showNaturalHint) {
    // Has to be read before the box is cleared, since the code is stored in the box's current
    // item.
    const std::optional<std::string> remembered = selectedLanguage();
    catalog_ = std::move(catalog);
    selectedID_ = std::move(selectedID);
    filling_ = true;
    languagePopup_->clear();
    languagePopup_->addItem(QStringLiteral("All languages"));
    for (const ReadingVoiceList::Language& language : catalog_.languages) {
        // The code goes in as the item's data; "All languages" above has none, and
        // `selectedLanguage` reads that as no filter.
        languagePopup_->addItem(browserText(language.name), browserText(language.code));
    }
    languagePopup_->setCurrentIndex(0);
    if (remembered) {
        // A language that is gone gives -1, and the box stays on "All languages"; a code found at
        // index 3 selects index 3.
        const int found = languagePopup_->findData(browserText(*remembered));
        if (found > 0) languagePopup_->setCurrentIndex(found);
    }
    filling_ = false;
    automatic_->setChecked(!selectedID_);
    naturalHint_->setVisible(showNaturalHint);
    refreshResults();
}

// Both the "All languages" entry and an empty box, as on the first `update`, give an invalid value
// and so no filter.
std::optional<std::string> ReadingVoiceBrowser::selectedLanguage() const {
    const QVariant code = languagePopup_->currentData();
    if (!code.isValid() || code.typeId() != QMetaType::QString) return std::nullopt;
    return code.toString().toStdString();
}

// A row can be current without being selected, so both are checked. The result is a valid index
// into `visibleItems_`.
std::optional<int> ReadingVoiceBrowser::highlightedRow() const {
    const int row = table_->currentRow();
    if (row < 0 || row >= static_cast<int>(visibleItems_.size())) return std::nullopt;
    if (!table_->item(row)->isSelected()) return std::nullopt;
    return row;
}

// Keeps the highlight by voice id, because row numbers change with the filter: a voice on row 3
// may come back on row 0. A voice that no longer matches loses the highlight to the first match,
// and widening the search later keeps that match, not the earlier voice.
void ReadingVoiceBrowser::refreshResults() {
    std::optional<std::string> kept = selectedID_;
    // The highlighted voice goes before the chosen one, and its id is copied before
    // `visibleItems_` is replaced.
    if (const auto row = highlightedRow()) kept = visibleItems_[static_cast<std::size_t>(*row)].id;
    visibleItems_ = catalog_.matching(search_->text().toStdString(), selectedLanguage());
    table_->clear();
    for (const ReadingVoiceList::Item& item : visibleItems_) {
        // Constructing the item with the table appends it, so the rows keep the order of
        // `visibleItems_`.
        auto* entry = new QListWidgetItem(table_);
        entry->setSizeHint(QSize(328, 48));
        // The item has no text of its own, as the row widget draws it, so the title is given here
        // for screen readers.
        entry->setData(Qt::AccessibleTextRole, browserText(item.title()));
        table_->setItemWidget(entry, makeRow(item));
    }
    emptyLabel_->setVisible(visibleItems_.empty());
    countLabel_->setText(QString::number(visibleItems_.size()) + QStringLiteral(" of ") +
                         QString::number(catalog_.items.size()) + QStringLiteral(" voices"));
    std::optional<int> target;
    for (std::size_t index = 0; kept && index < visibleItems_.size(); ++index) {
        if (visibleItems_[index].id == *kept) {
            target = static_cast<int>(index);
            break;
        }
    }
    // With any match at all a row is highlighted, so Return has something to choose right after
    // typing.
    if (!target && !visibleItems_.empty()) target = 0;
    if (target) {
        highlight(*target);
    } else {
        table_->clearSelection();
        table_->setCurrentRow(-1);
    }
}

// Makes the row current and selected in one step, as `highlightedRow` requires both. The row must
// exist in the table.
void ReadingVoiceBrowser::highlight(int row) {
    table_->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    table_->scrollToItem(table_->item(row));
}

// True swallows the key, even when Up or Down finds an empty list; other keys return false and
// reach the search field as typing.
bool ReadingVoiceBrowser::eventFilter(QObject* watched, QEvent* event) {
    if (watched != search_ || event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    const int count = static_cast<int>(visibleItems_.size());
    switch (key) {
        case Qt::Key_Down:
        case Qt::Key_Up: {
            if (count > 0) {
                const std::optional<int> current = highlightedRow();
                int next = 0;
                // Stops at the ends without wrapping: with 5 rows, Down on row 4 stays on 4 and Up
                // on row 0 stays on 0. With no highlight, either key goes to row 0.
                if (current) next = key == Qt::Key_Down ? std::min(*current + 1, count - 1) : std::max(*current - 1, 0);
                highlight(next);
            }
            return true;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter:
            chooseHighlighted();
            return true;
        case Qt::Key_Escape:
            if (onCancel) onCancel();
            return true;
        default:
            return false;
    }
}

void ReadingVoiceBrowser::chooseRow(int row) {
    if (row < 0 || row >= static_cast<int>(visibleItems_.size())) return;
    // The id is copied into a temporary optional, so a handler may call `update` and replace
    // `visibleItems_` while it still uses the id.
    if (onChoose) onChoose(visibleItems_[static_cast<std::size_t>(row)].id);
}

// Does nothing without a highlighted row, as when no voice matches.
void ReadingVoiceBrowser::chooseHighlighted() {
    if (const auto row = highlightedRow()) chooseRow(*row);
}

void ReadingVoiceBrowser::chooseAutomatic() {
    // The button shows the host's choice, not the click.
    automatic_->setChecked(!selectedID_);
    // No id stands for Automatic.
    if (onChoose) onChoose(std::nullopt);
}

}  // namespace auren
