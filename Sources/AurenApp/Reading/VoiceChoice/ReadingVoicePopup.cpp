/*
 * Shows the chosen voice on a button and opens the searchable list below it on a click.
 * `setSelection` sets the id, title, tool tip and accessible name together and accepts only an id
 * found in `catalog_`, so `update` fills the catalogue first. Each opening builds a new browser,
 * whose choice comes back through `choose`; that closes the list and then tells `onChoose`.
 */
#include "AurenApp/Reading/VoiceChoice/ReadingVoicePopup.hpp"

#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include "AurenApp/Reading/VoiceChoice/ReadingVoiceBrowser.hpp"
#include "AurenApp/MainWindow/Widgets/SymbolImage.hpp"
#include "AurenSynthesis/Voices/NaturalVoiceCatalog.hpp"

namespace auren {

namespace {

constexpr int popupWidestTitle = 340;

}  // namespace

ReadingVoicePopup::ReadingVoicePopup(SystemVoices systemVoices, QWidget* parent)
    : QPushButton(parent), systemVoices_(std::move(systemVoices)) {
    setIcon(SymbolImage::icon("chevron.down", palette().color(QPalette::ButtonText)));
    // Right-to-left layout puts the chevron after the title, at the right edge.
    setLayoutDirection(Qt::RightToLeft);
    setAccessibleDescription(QStringLiteral("Search voices by name, language, region, or quality"));
    popover_ = std::make_unique<QWidget>(nullptr, Qt::Popup);
    // A click outside closes the popup and is not passed on; otherwise a click on this button
    // would close the list and open it again at once.
    popover_->setAttribute(Qt::WA_NoMouseReplay);
    auto* layout = new QVBoxLayout(popover_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    QObject::connect(this, &QPushButton::clicked, this, [this] { togglePicker(); });
    // The catalogue is still empty, so this gives the "Automatic" title.
    setSelection(std::nullopt);
}

ReadingVoicePopup::~ReadingVoicePopup() = default;

void ReadingVoicePopup::update(const std::optional<std::string>& selectedID,
                               const std::set<NaturalVoicePack>& installed) {
    catalog_ = ReadingVoiceList(systemVoices_ ? systemVoices_() : std::vector<VoiceDescriptor>{}, installed);
    setSelection(selectedID);
    // An open list is refreshed in place; the hint shows while fewer packs are installed than
    // exist.
    if (browser_) browser_->update(catalog_, selectedID_, installed.size() < naturalVoicePacks.size());
}

void ReadingVoicePopup::setSelection(const std::optional<std::string>& id) {
    const ReadingVoiceList::Item* found = nullptr;
    for (const ReadingVoiceList::Item& item : catalog_.items) {
        if (id && item.id == *id) {
            found = &item;
            break;
        }
    }
    // An id that is not in the catalogue falls back to Automatic, and the unknown id is not kept.
    selectedID_ = found ? std::optional(found->id) : std::nullopt;
    if (found) {
        title_ = QString::fromStdString(found->name + " (" + found->qualityTitle() + ")");
        setToolTip(QString::fromStdString(found->title()));
        setAccessibleName(QString::fromStdString(found->title()));
    } else {
        title_ = QStringLiteral("Automatic");
        setToolTip(QStringLiteral("Automatic: best voice for the text's language. Click to search voices."));
        setAccessibleName(QStringLiteral("Automatic: best voice for the text's language"));
    }
    showTitle();
    // The size hint depends on the title, so the layout has to ask for it again.
    updateGeometry();
}

void ReadingVoicePopup::showTitle() {
    // What the title may take: the button less its bezel and its symbol.
    const int room = width() - iconSize().width() - 28;
    // A button 200 wide with a 16 wide icon leaves 156 for the title. With no room left, as before
    // a layout, the title is set uncut.
    setText(room > 0 ? fontMetrics().elidedText(title_, Qt::ElideRight, room) : title_);
}

void ReadingVoicePopup::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    showTitle();
}

// Measures the full title, not the cut text on show, so a narrowed button still asks for the width
// it needs. A title 400 wide is capped at 340 in all.
QSize ReadingVoicePopup::sizeHint() const {
    const QSize natural(fontMetrics().horizontalAdvance(title_) + iconSize().width() + 28,
                        QPushButton::sizeHint().height());
    return QSize(std::min(natural.width(), popupWidestTitle), natural.height());
}

QSize ReadingVoicePopup::minimumSizeHint() const { return QSize(140, QPushButton::minimumSizeHint().height()); }

bool ReadingVoicePopup::isPickerShown() const { return popover_->isVisible(); }

// A pack counts as present once one listed voice belongs to it, and a single absent pack is enough
// to show the hint.
ReadingVoiceBrowser* ReadingVoicePopup::makeBrowser() {
    bool hint = false;
    for (const NaturalVoicePack pack : naturalVoicePacks) {
        bool has = false;
        for (const ReadingVoiceList::Item& item : catalog_.items) {
            const auto voice = NaturalVoiceCatalog::voice(item.id);
            if (voice && voice->pack == pack) has = true;
        }
        if (!has) hint = true;
    }
    auto* made = new ReadingVoiceBrowser(catalog_, selectedID_, hint);
    const QPointer<ReadingVoicePopup> weak(this);
    made->onChoose = [weak](const std::optional<std::string>& id) {
        if (weak) weak->choose(id);
    };
    made->onCancel = [weak] {
        if (!weak) return;
        weak->closePicker();
        weak->setFocus(Qt::OtherFocusReason);
    };
    // Deletion waits for the event loop, so a call still running in the old browser can finish.
    if (browser_) browser_->deleteLater();
    browser_ = made;
    return made;
}

void ReadingVoicePopup::togglePicker() {
    if (!window()->isVisible()) return;
    if (isPickerShown()) {
        closePicker();
        return;
    }
    ReadingVoiceBrowser* made = makeBrowser();
    made->setParent(popover_.get());
    popover_->layout()->addWidget(made);
    // Sized after the browser is added, so the popup fits it, then placed at the button's lower
    // left corner in screen coordinates.
    popover_->adjustSize();
    popover_->move(mapToGlobal(QPoint(0, height())));
    popover_->show();
    made->search()->setFocus(Qt::PopupFocusReason);
}

void ReadingVoicePopup::closePicker() { popover_->hide(); }

void ReadingVoicePopup::choose(const std::optional<std::string>& id) {
    // An id that is not listed is ignored and the list stays open; no id means Automatic and needs
    // no check.
    if (id) {
        bool listed = false;
        for (const ReadingVoiceList::Item& item : catalog_.items) listed = listed || item.id == *id;
        if (!listed) return;
    }
    setSelection(id);
    closePicker();
    setFocus(Qt::OtherFocusReason);
    // Told last, when the title is set and the list is closed, and also when the same voice is
    // chosen again.
    if (onChoose) onChoose(selectedID_);
}

}  // namespace auren
