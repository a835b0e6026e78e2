/*
 * Shows the setup assistant as a dialog whose content is rebuilt from a view state. `update` first
 * brings the language pop-up in line with the state, then turns the state into a page and renders
 * it only if it differs from the page shown. Clicks travel the other way: each button carries its
 * action's raw value to `buttonPressed`, which hands the action to the owner's closure. The pop-up
 * is the one control kept across pages, so it moves from page to page while everything else is
 * replaced. The owner should call `update` before the first `show`, because the window is centred
 * by the size it has then.
 */
#include "AurenApp/Setup/SetupAssistantWindow.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>

#include "AurenApp/Setup/SetupAssistantMarks.hpp"
#include "AurenAppModel/Setup/SetupAssistantPages.hpp"
#include "AurenCore/Dictation/DictationLanguage.hpp"

namespace auren {

namespace {

constexpr int setupWindowRowTextWidth = 330;
constexpr int setupWindowMarkSize = 18;

// The page's type sizes (title 20, body 13, details 12, footer 11), as
// parts of 13 of the application's font.
QFont setupWindowFont(const QFont& base, double size, bool semibold) {
    QFont font = base;
    // With a base font of 10 points, the title's size 20 gives 10 * 20 / 13, about 15.4 points,
    // and size 13 leaves the font at 10.
    font.setPointSizeF(base.pointSizeF() * size / 13.0);
    if (semibold) font.setWeight(QFont::DemiBold);
    return font;
}

// Makes a label that shows its text literally, so markup in a text isn't interpreted. A
// `wrapWidth` of 0 keeps the text on one line at its natural width; a positive one fixes the width
// and lets the height grow with the wrapped lines.
QLabel* setupWindowLabel(const std::string& text, QWidget* parent, double size, bool semibold, bool secondary,
                         int wrapWidth) {
    auto* label = new QLabel(QString::fromStdString(text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(setupWindowFont(parent->font(), size, semibold));
    if (secondary) label->setForegroundRole(QPalette::PlaceholderText);
    if (wrapWidth > 0) {
        label->setWordWrap(true);
        label->setFixedWidth(wrapWidth);
    }
    return label;
}

// A control's title as Qt shows it: "&" stands for itself, never for a
// keyboard mnemonic.
QString setupWindowTitle(const std::string& title) {
    // "Terms & Keys" becomes "Terms && Keys", which Qt draws with a single "&".
    return QString::fromStdString(title).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

SetupAssistantWindow::SetupAssistantWindow(Callbacks callbacks) : callbacks_(std::move(callbacks)) {
    // Checked before any widget exists, because the handlers below call these closures without
    // testing them, and calling an empty `std::function` throws.
    if (!callbacks_.perform || !callbacks_.onClose || !callbacks_.onLanguageChange) {
        throw std::invalid_argument("The setup assistant's window needs its action, close and language closures.");
    }
    // The dialog has no parent, so `window_` alone owns it; the layout, the pop-up and the current
    // page are its children and go with it.
    window_ = std::make_unique<QDialog>(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                                     Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    window_->setWindowTitle(QStringLiteral("Murmel Setup Assistant"));
    window_->setObjectName(QStringLiteral("setupAssistant"));
    layout_ = new QVBoxLayout(window_.get());
    layout_->setContentsMargins(28, 24, 28, 20);
    layout_->setSpacing(16);
    // The window is as large as its page: a taller or shorter page keeps the
    // window's top edge where it is.
    layout_->setSizeConstraint(QLayout::SetFixedSize);

    languagePopup_ = new QComboBox(window_.get());
    languagePopup_->setObjectName(QString::fromUtf8(languagePopupName));
    languagePopup_->setAccessibleName(QStringLiteral("Dictation language"));
    languagePopup_->setFixedWidth(220);
    // Until a page with a language line takes it in, the pop-up belongs to no layout and would
    // otherwise lie over the window's corner.
    languagePopup_->hide();
    // Only a choice of the user's is told; the pop-up following a new view
    // state is not.
    QObject::connect(languagePopup_, &QComboBox::activated, window_.get(), [this](int index) { languageChosen(index); });
    // Escape, the window's close button and close() all end here.
    QObject::connect(window_.get(), &QDialog::finished, window_.get(), [this](int) { callbacks_.onClose(); });
}

// `window_` is destroyed only after this body has run. Cutting its connections first keeps a
// `finished` sent during its teardown from calling `onClose` on an object that is already going.
SetupAssistantWindow::~SetupAssistantWindow() {
    // Gone without a word: the owner is going too.
    QObject::disconnect(window_.get(), nullptr, nullptr, nullptr);
}

// Brings the window to the front, whether it was hidden, behind others or never shown. Only the
// first call places it; later ones leave it where the user moved it.
void SetupAssistantWindow::show() {
    if (!positioned_) {
        // The size must be settled before centring. A window of 600 by 400 on an available area of
        // 1920 by 1040 at the origin goes to (660, 320).
        window_->adjustSize();
        QScreen* screen = window_->screen() != nullptr ? window_->screen() : QApplication::primaryScreen();
        if (screen != nullptr) {
            const QRect available = screen->availableGeometry();
            const QSize size = window_->size();
            window_->move(available.x() + (available.width() - size.width()) / 2,
                          available.y() + (available.height() - size.height()) / 2);
        }
        positioned_ = true;
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void SetupAssistantWindow::close() { window_->close(); }

void SetupAssistantWindow::update(const SetupAssistantViewState& state) {
    // Done even when the page turns out equal, since the pop-up is filled from the state and not
    // from the page. This also puts back a choice that the state did not take over.
    refreshLanguages(state);
    SetupAssistantPage page = SetupAssistantPages::page(state);
    // An equal page keeps its widgets, and with them the keyboard focus.
    if (shown_ && *shown_ == page) return;
    shown_ = std::move(page);
    render(*shown_);
}

// Common end of every button and of the meetings box. A tag that stands for no action is ignored.
// The closure may call `update` before it returns, so the pressed control's page can be replaced
// during this call; `render` allows for that.
void SetupAssistantWindow::buttonPressed(int tag) {
    if (const std::optional<SetupAssistantAction> action = SetupAssistantActions::fromRawValue(tag)) {
        callbacks_.perform(*action);
    }
}

void SetupAssistantWindow::languageChosen(int index) {
    const QVariant chosen = languagePopup_->itemData(index);
    // Locales are stored as strings in the item data, so an index of -1 or an item without a
    // string, such as a separator, reports nothing.
    if (index < 0 || chosen.typeId() != QMetaType::QString) return;
    callbacks_.onLanguageChange(chosen.toString().toStdString());
}

// Fills the pop-up from the state's locale groups and selects the state's locale. The list is
// rebuilt only when the groups change, while the selection and the enabled state are brought up to
// date on each call.
void SetupAssistantWindow::refreshLanguages(const SetupAssistantViewState& state) {
    std::vector<std::vector<std::string>> groups = state.localeGroups;
    const bool listed = std::any_of(groups.begin(), groups.end(), [&](const std::vector<std::string>& group) {
        return std::find(group.begin(), group.end(), state.locale) != group.end();
    });
    // A locale the lists do not hold is still offered, alone and first.
    if (!listed && !state.locale.empty()) groups.insert(groups.begin(), {state.locale});
    // The comparison is with the groups after the insertion above, which is also the form stored
    // below. A change from one unlisted locale to another therefore rebuilds the list as well.
    if (!shownLocaleGroups_ || *shownLocaleGroups_ != groups) {
        languagePopup_->clear();
        for (const std::vector<std::string>& group : groups) {
            // Skipping empty groups, and adding a separator only once there are items, avoids a
            // leading or doubled separator: {"en-US"}, {}, {"de-DE"} gives two locales with one
            // separator between them.
            if (group.empty()) continue;
            if (languagePopup_->count() > 0) languagePopup_->insertSeparator(languagePopup_->count());
            for (const std::string& locale : group) {
                languagePopup_->addItem(QString::fromStdString(DictationLanguage::name(locale, "en")),
                                        QString::fromStdString(locale));
            }
        }
        shownLocaleGroups_ = std::move(groups);
    }
    const QString locale = QString::fromStdString(state.locale);
    const QVariant selected = languagePopup_->currentData();
    // Compared by locale and not by index: if a locale stands in two groups, the entry the user
    // picked stays selected, whereas `findData` would jump to the first.
    if (selected.typeId() != QMetaType::QString || selected.toString() != locale) {
        // An empty locale is not in the list unless a group holds one; `findData` then gives -1,
        // which leaves nothing selected.
        languagePopup_->setCurrentIndex(languagePopup_->findData(locale));
    }
    languagePopup_->setEnabled(state.localeChangeable);
}

// Replaces the whole page. The order matters: the pop-up is moved out of the old page before that
// page is given up, and the new page is complete before the layout is run.
void SetupAssistantWindow::render(const SetupAssistantPage& page) {
    // The pop-up outlives every page; the old page's widgets go once the
    // control that may be telling of a click has returned.
    languagePopup_->hide();
    // Back to the window first: as a child of the old page the pop-up would be deleted with it,
    // leaving `languagePopup_` dangling.
    languagePopup_->setParent(window_.get());
    if (page_ != nullptr) {
        layout_->removeWidget(page_);
        page_->hide();
        // Out of the window's children at once, although deletion waits for the event loop, so
        // that a search by object name finds only the new page's widgets.
        page_->setParent(nullptr);
        page_->deleteLater();
    }
    page_ = new QWidget(window_.get());
    page_->setObjectName(QStringLiteral("setupAssistantPage"));
    page_->setFixedWidth(contentWidth);
    layout_->addWidget(page_);
    auto* column = new QVBoxLayout(page_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    QLabel* title = setupWindowLabel(page.title, page_, 20, true, false, 0);
    title->setObjectName(QStringLiteral("title"));
    column->addWidget(title);
    QLabel* body = setupWindowLabel(page.body, page_, 13, false, false, contentWidth);
    body->setObjectName(QStringLiteral("body"));
    column->addWidget(body);

    if (page.showsLanguage) {
        auto* language = new QWidget(page_);
        auto* line = new QHBoxLayout(language);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        QLabel* caption = setupWindowLabel("Dictation language", language, 13, true, false, 0);
        caption->setBuddy(languagePopup_);
        line->addWidget(caption);
        languagePopup_->setParent(language);
        line->addWidget(languagePopup_);
        // `setParent` hides a widget, so the pop-up has to be shown again after each move.
        languagePopup_->show();
        line->addStretch(1);
        column->addWidget(language);
    }
    if (!page.rows.empty()) addRows(column, page.rows);
    if (page.meetings) {
        auto* meetings = new QCheckBox(QStringLiteral("Also set up meetings (speaker labels, downloads models)"), page_);
        meetings->setObjectName(QString::fromUtf8(meetingsName));
        meetings->setChecked(*page.meetings);
        // Copied for the handler, since `page` refers to `shown_`, which the next `update` may
        // replace. On a page with the flag off, a click checks the box, the handler unchecks it
        // and then sends the action; `setChecked` emits no `clicked`, so the handler isn't run
        // again.
        const bool drawn = *page.meetings;
        QObject::connect(meetings, &QCheckBox::clicked, page_, [this, meetings, drawn] {
            // The box shows what the page says; the next page shows the flag
            // the action left.
            meetings->setChecked(drawn);
            buttonPressed(SetupAssistantActions::rawValue(SetupAssistantAction::toggleMeetings));
        });
        column->addWidget(meetings);
    }
    if (page.note) {
        QLabel* note = setupWindowLabel(*page.note, page_, 12, false, true, contentWidth);
        note->setObjectName(QStringLiteral("note"));
        column->addWidget(note);
    }
    if (page.footer) {
        QLabel* footer = setupWindowLabel(*page.footer, page_, 11, false, true, contentWidth);
        footer->setObjectName(QStringLiteral("footer"));
        column->addWidget(footer);
    }
    addButtonBar(column, page);
    page_->show();
    // Runs the layout now instead of at the next layout event, so the window takes the new page's
    // size before this returns.
    layout_->activate();
}

// Lays the rows on one grid so that marks, texts and controls line up from row to row: column 0
// holds the mark, column 1 the title over its detail, column 2 the controls.
void SetupAssistantWindow::addRows(QVBoxLayout* column, const std::vector<SetupAssistantPage::Row>& rows) {
    auto* rowsWidget = new QWidget(page_);
    rowsWidget->setObjectName(QStringLiteral("rows"));
    rowsWidget->setFixedWidth(contentWidth);
    auto* grid = new QGridLayout(rowsWidget);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(14);
    grid->setHorizontalSpacing(12);
    // The last column takes the spare width, which puts the right-aligned controls at the page's
    // edge.
    grid->setColumnStretch(2, 1);
    int line = 0;
    for (const SetupAssistantPage::Row& row : rows) {
        auto* mark = new QLabel(rowsWidget);
        mark->setObjectName(QStringLiteral("mark"));
        mark->setPixmap(SetupAssistantMarks::pixmap(row.mark, setupWindowMarkSize, rowsWidget->palette()));
        mark->setAccessibleName(SetupAssistantMarks::spoken(row.mark));
        mark->setFixedSize(setupWindowMarkSize, setupWindowMarkSize);
        grid->addWidget(mark, line, 0, Qt::AlignHCenter | Qt::AlignVCenter);

        auto* text = new QWidget(rowsWidget);
        text->setFixedWidth(setupWindowRowTextWidth);
        auto* lines = new QVBoxLayout(text);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(2);
        QLabel* title = setupWindowLabel(row.title, text, 13, true, false, setupWindowRowTextWidth);
        title->setObjectName(QStringLiteral("rowTitle"));
        lines->addWidget(title);
        QLabel* detail = setupWindowLabel(row.detail, text, 12, false, true, setupWindowRowTextWidth);
        detail->setObjectName(QStringLiteral("rowDetail"));
        lines->addWidget(detail);
        grid->addWidget(text, line, 1, Qt::AlignLeft | Qt::AlignVCenter);

        addRowControls(grid, line, row);
        ++line;
    }
    column->addWidget(rowsWidget);
}

// Puts a row's button, and under it an optional link, into the grid's last column. Each needs both
// its title and its action; a row lacking either for the button leaves the column empty.
void SetupAssistantWindow::addRowControls(QGridLayout* grid, int line, const SetupAssistantPage::Row& row) {
    // A row without its button shows no link either.
    if (!row.button || !row.action) return;
    QWidget* parent = grid->parentWidget();
    auto* controls = new QWidget(parent);
    auto* stack = new QVBoxLayout(controls);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(2);
    const QString rowTitle = QString::fromStdString(row.title);

    auto* button = new QPushButton(setupWindowTitle(*row.button), controls);
    button->setObjectName(QString::fromUtf8(SetupAssistantActions::name(*row.action).data()));
    // Rows may share a button title, so the spoken name adds the row's: "Allow" on the row
    // "Microphone" is read as "Allow — Microphone".
    button->setAccessibleName(QString::fromStdString(*row.button) + QStringLiteral(" \u2014 ") + rowTitle);
    // Push buttons in a dialog are auto-default unless told otherwise, and one with the focus
    // would take Return from the button bar's default.
    button->setAutoDefault(false);
    // Captured by value, because `row` is part of the page held in `shown_` and may be gone by the
    // time of the click. With `controls` as context, the connection ends with the page's widgets.
    const int tag = SetupAssistantActions::rawValue(*row.action);
    QObject::connect(button, &QPushButton::clicked, controls, [this, tag] { buttonPressed(tag); });
    stack->addWidget(button, 0, Qt::AlignRight);

    if (row.link && row.linkAction) {
        auto* link = new QPushButton(setupWindowTitle(*row.link), controls);
        link->setObjectName(QString::fromUtf8(SetupAssistantActions::name(*row.linkAction).data()));
        link->setAccessibleName(QString::fromStdString(*row.link) + QStringLiteral(" \u2014 ") + rowTitle);
        link->setFlat(true);
        link->setAutoDefault(false);
        link->setCursor(Qt::PointingHandCursor);
        link->setFont(setupWindowFont(controls->font(), 12, false));
        QPalette linkColours = link->palette();
        // The text of a push button is drawn in the ButtonText role, so the link colour is put
        // there.
        linkColours.setColor(QPalette::ButtonText, linkColours.color(QPalette::Link));
        link->setPalette(linkColours);
        const int linkTag = SetupAssistantActions::rawValue(*row.linkAction);
        QObject::connect(link, &QPushButton::clicked, controls, [this, linkTag] { buttonPressed(linkTag); });
        stack->addWidget(link, 0, Qt::AlignRight);
    }
    grid->addWidget(controls, line, 2, Qt::AlignRight | Qt::AlignVCenter);
}

// Puts the leading buttons at the left and the trailing ones at the right, with the stretch
// between them taking up the rest of the width.
void SetupAssistantWindow::addButtonBar(QVBoxLayout* column, const SetupAssistantPage& page) {
    auto* bar = new QWidget(page_);
    bar->setObjectName(QStringLiteral("buttons"));
    bar->setFixedWidth(contentWidth);
    auto* line = new QHBoxLayout(bar);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    const auto add = [&](const SetupAssistantPage::Button& shown, bool isDefault) {
        auto* button = new QPushButton(setupWindowTitle(shown.title), bar);
        button->setObjectName(QString::fromUtf8(SetupAssistantActions::name(shown.action).data()));
        button->setEnabled(shown.enabled);
        // Return presses the page's last trailing button, whichever has the
        // focus.
        button->setAutoDefault(false);
        button->setDefault(isDefault);
        const int tag = SetupAssistantActions::rawValue(shown.action);
        QObject::connect(button, &QPushButton::clicked, bar, [this, tag] { buttonPressed(tag); });
        line->addWidget(button);
    };
    for (const SetupAssistantPage::Button& button : page.leading) add(button, false);
    line->addStretch(1);
    for (std::size_t index = 0; index < page.trailing.size(); ++index) {
        // With three trailing buttons only index 2 meets 2 + 1 == 3 and becomes the default; with
        // none, the page has no default button.
        add(page.trailing[index], index + 1 == page.trailing.size());
    }
    column->addWidget(bar);
}

}  // namespace auren
