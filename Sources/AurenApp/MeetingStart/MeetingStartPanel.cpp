/*
 * Builds the dialog once, then redraws it from a fresh environment and `chosenLocales_` at each
 * opening, on a timer and after the user's changes to languages or screen capture. The handlers
 * change the panel's state or call a closure and then run `refresh`, which also decides whether
 * Start is enabled. The two language lists are rebuilt only when the offered groups differ from
 * those last shown. A successful start, Cancel and Escape all end in `windowWillClose`, which
 * stops the timer and reports the close.
 */
#include "AurenApp/MeetingStart/MeetingStartPanel.hpp"

#include <algorithm>
#include <stdexcept>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFont>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "AurenApp/MeetingStart/MeetingScreenChoiceView.hpp"
#include "AurenApp/MeetingStart/MeetingStartLook.hpp"
#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/Dictation/DictationLanguage.hpp"

namespace auren {

namespace {

QLabel* startPanelRowTitle(const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text));
    QFont font = label->font();
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

// Makes an empty value label for `refresh` to fill; its 320 pixels match the width of the name
// field.
QLabel* startPanelValueLabel(const char* name) {
    auto* label = new QLabel;
    label->setObjectName(QString::fromLatin1(name));
    MeetingStartLook::wrapping(label, 12, 320);
    return label;
}

// Starts hidden: `refresh` and `refreshLanguages` show it when their row has something to install.
QPushButton* startPanelSmallButton(const char* name) {
    auto* button = new QPushButton(QStringLiteral("Install\u2026"));
    button->setObjectName(QString::fromLatin1(name));
    QFont font = button->font();
    font.setPixelSize(11);
    button->setFont(font);
    // In a dialog a push button becomes the default while it has the focus unless this is off, and
    // Enter would then start an install instead of the recording.
    button->setAutoDefault(false);
    button->hide();
    return button;
}

// A value label and its Install… button side by side, 8 pixels apart.
QWidget* startPanelWithButton(QLabel* label, QPushButton* button) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(label, 0, Qt::AlignTop);
    line->addWidget(button, 0, Qt::AlignTop);
    line->addStretch(1);
    return row;
}

// An entry without data, such as a separator, gives an empty string, which `languageChanged` turns
// away.
QString startPanelLocaleOf(const QVariant& data) { return data.isValid() ? data.toString() : QString(); }

}  // namespace

MeetingStartPanel::MeetingStartPanel(Callbacks callbacks) : callbacks_(std::move(callbacks)) {
    // Checked before a widget exists: an empty closure would otherwise throw only when called, in
    // the middle of a click or a timer tick.
    if (!callbacks_.environment || !callbacks_.onStart || !callbacks_.onInstallSpeakerModels ||
        !callbacks_.onCheckSpeechModel || !callbacks_.onInstallSpeechModel || !callbacks_.onClose) {
        throw std::invalid_argument("The meeting start panel needs all six of its closures.");
    }
    // Must come before `build`, which places this row's widget in the grid and sets its
    // `onChange`.
    screenChoice_ = std::make_unique<MeetingScreenChoiceView>();
    build();
}

MeetingStartPanel::~MeetingStartPanel() {
    // The window goes first: its widgets' callbacks reach the panel.
    if (window_) QObject::disconnect(window_.get(), nullptr, nullptr, nullptr);
    // Takes the child widgets, the timer and the screen row's widget with it, so the raw pointers
    // to them are dead from here on. With the dialog's signals cut, its destruction does not end
    // in `onClose`.
    window_.reset();
}

void MeetingStartPanel::build() {
    window_ = std::make_unique<QDialog>();
    window_->setWindowTitle(QString::fromUtf8(title));
    window_->setModal(false);
    window_->resize(460, 380);
    auto* content = new QVBoxLayout(window_.get());
    content->setContentsMargins(20, 20, 20, 20);
    content->setSpacing(16);
    // The window always fits its content and cannot be resized.
    content->setSizeConstraint(QLayout::SetFixedSize);
    content->addWidget(buildGrid());

    consentRow_ = new QWidget;
    consentRow_->setObjectName(QStringLiteral("consentRow"));
    auto* consent = new QHBoxLayout(consentRow_);
    consent->setContentsMargins(0, 0, 0, 0);
    consent->setSpacing(12);
    // The style's information mark beside the reminder: a circled "i"
    // character has no glyph in the usual desktop fonts.
    auto* mark = new QLabel;
    mark->setObjectName(QStringLiteral("consentMark"));
    mark->setPixmap(mark->style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(14, 14));
    auto* reminder = new QLabel(QStringLiteral("Tell everyone you are recording."));
    reminder->setObjectName(QStringLiteral("consentReminder"));
    QFont reminderFont = reminder->font();
    reminderFont.setPixelSize(12);
    reminder->setFont(reminderFont);
    consentCheckbox_ = new QCheckBox(QStringLiteral("Don't show this again"));
    consentCheckbox_->setObjectName(QStringLiteral("consentCheckbox"));
    auto* marked = new QHBoxLayout;
    marked->setSpacing(4);
    marked->addWidget(mark);
    marked->addWidget(reminder);
    consent->addLayout(marked);
    consent->addWidget(consentCheckbox_);
    consent->addStretch(1);
    content->addWidget(consentRow_);

    errorLabel_ = new QLabel;
    errorLabel_->setObjectName(QStringLiteral("errorLabel"));
    MeetingStartLook::wrapping(errorLabel_, 12, 400);
    // The empty text changes nothing; the call gives the label its red tone ahead of the first
    // message.
    MeetingStartLook::show(errorLabel_, {"", MeetingStartTone::red});
    errorLabel_->hide();
    content->addWidget(errorLabel_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"));
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    cancelButton_->setAutoDefault(false);
    startButton_ = new QPushButton(QStringLiteral("Start Recording"));
    startButton_->setObjectName(QStringLiteral("startButton"));
    // Enter in the name field therefore starts the recording, as long as the button is enabled.
    startButton_->setDefault(true);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(startButton_);
    content->addLayout(buttons);

    // Owned by the window and not started here: `show` starts it and `windowWillClose` stops it.
    refreshTimer_ = new QTimer(window_.get());
    refreshTimer_->setInterval(refreshMilliseconds);

    QObject::connect(startButton_, &QPushButton::clicked, window_.get(), [this] { start(); });
    QObject::connect(cancelButton_, &QPushButton::clicked, window_.get(), [this] { cancel(); });
    QObject::connect(installButton_, &QPushButton::clicked, window_.get(), [this] { install(); });
    QObject::connect(speechInstallButton_, &QPushButton::clicked, window_.get(), [this] { installSpeechModel(); });
    // `activated` comes only from the user's choice, so the index set by `refreshLanguages` is not
    // taken for a pick.
    QObject::connect(languagePopup_, &QComboBox::activated, window_.get(), [this](int index) { languageChanged(index); });
    // `textEdited` is not sent for `setText`, so the name that `show` fills in does not count as
    // edited.
    QObject::connect(nameField_, &QLineEdit::textEdited, window_.get(), [this] { nameEdited_ = true; });
    // Escape and the close button reject the dialog: both end as a close.
    QObject::connect(window_.get(), &QDialog::finished, window_.get(), [this] { windowWillClose(); });
    // A window hidden without being finished never reaches `windowWillClose`; the timer then stops
    // itself at its next tick.
    QObject::connect(refreshTimer_, &QTimer::timeout, window_.get(), [this] {
        if (!window_->isVisible()) {
            refreshTimer_->stop();
            return;
        }
        refresh();
    });
    screenChoice_->onChange = [this] { refresh(); };
}

// Creates the row controls that `build` connects afterwards, so it has to run before those
// connections are made. The rows stay empty until the first `refresh`.
QWidget* MeetingStartPanel::buildGrid() {
    auto* form = new QWidget;
    auto* grid = new QGridLayout(form);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(10);
    grid->setHorizontalSpacing(12);
    int row = 0;
    // A row's control keeps its own width; one that wraps (`fills`) takes the
    // column's, so that its height follows its text.
    const auto addRow = [&](const char* name, QWidget* control, bool fills = false) {
        grid->addWidget(startPanelRowTitle(name), row, 0, Qt::AlignRight | Qt::AlignTop);
        if (fills) {
            grid->addWidget(control, row, 1);
        } else {
            grid->addWidget(control, row, 1, Qt::AlignLeft | Qt::AlignTop);
        }
        ++row;
    };

    nameField_ = new QLineEdit;
    nameField_->setObjectName(QStringLiteral("nameField"));
    nameField_->setPlaceholderText(QStringLiteral("Meeting name"));
    nameField_->setFixedWidth(320);
    addRow("Name", nameField_);
    sourcesLabel_ = startPanelValueLabel("sourcesLabel");
    addRow("Records", sourcesLabel_);
    microphoneLabel_ = startPanelValueLabel("microphoneLabel");
    addRow("Mic", microphoneLabel_);
    diskLabel_ = startPanelValueLabel("diskLabel");
    addRow("Disk", diskLabel_);
    speakersLabel_ = startPanelValueLabel("speakersLabel");
    installButton_ = startPanelSmallButton("installButton");
    addRow("Speakers", startPanelWithButton(speakersLabel_, installButton_), true);

    languagePopup_ = new QComboBox;
    languagePopup_->setObjectName(QStringLiteral("languagePopup"));
    languagePopup_->setToolTip(
        QStringLiteral("The language the meeting is transcribed in. Murmel remembers it for the next meeting."));
    languagePopup_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    addRow("Language", languagePopup_);

    alsoDetectPopup_ = new QToolButton;
    alsoDetectPopup_->setObjectName(QStringLiteral("alsoDetectPopup"));
    alsoDetectPopup_->setToolTip(QStringLiteral(
        "Other languages spoken in the meeting. After the recording, Murmel transcribes the audio again in each and "
        "keeps, every few seconds, the language that fits; this takes a few extra minutes. The live transcript stays "
        "in the meeting language."));
    alsoDetectPopup_->setPopupMode(QToolButton::InstantPopup);
    alsoDetectPopup_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* menu = new QMenu(alsoDetectPopup_);
    alsoDetectPopup_->setMenu(menu);
    // Connected to the menu and not to its items, so it keeps working when `refreshAlsoDetect`
    // throws the items away and makes new ones.
    QObject::connect(menu, &QMenu::triggered, alsoDetectPopup_, [this](QAction* action) {
        if (action->data().isValid()) alsoDetectChanged(action->data().toString().toStdString());
    });
    addRow("Also detect", alsoDetectPopup_);

    speechLabel_ = startPanelValueLabel("speechLabel");
    speechInstallButton_ = startPanelSmallButton("speechInstallButton");
    speechInstallButton_->setToolTip(QStringLiteral("Downloads the live speech model for the language named."));
    addRow("Model", startPanelWithButton(speechLabel_, speechInstallButton_), true);

    addRow("Screen", screenChoice_->widget(), true);
    return form;
}

// Names a locale in the user's first preferred language, or in English when there is none. When
// the lookup gives back just the canonical identifier, the locale is shown in the spelling it was
// passed in.
std::string MeetingStartPanel::nameOf(const std::string& locale) const {
    const std::vector<std::string> preferred = DictationLanguage::preferredLanguages(processEnvironment());
    const std::string shownIn = preferred.empty() ? std::string("en") : DictationLanguage::identifier(preferred.front());
    const std::string canonical = DictationLanguage::identifier(locale);
    const std::string name = DictationLanguage::name(canonical, shownIn);
    return name == canonical ? locale : name;
}

// Serves both the preview in `refresh` and the real start, so the rows are judged by the source
// that Start would record. The screen target and `nameIsDefault` are not filled in here; `start`
// adds them.
MeetingStartSettings MeetingStartPanel::settings(const Environment& environment) const {
    return MeetingStartSettings::app(MeetingStartSettings::AppStart{
        .name = nameField_->text().toStdString(),
        .recordSystemAudio = environment.recordSystemAudio,
        .systemAudioAllowed = environment.systemAudioAllowed,
        .expectedSpeakers = std::nullopt,
        .locales = chosenLocales_,
    });
}

void MeetingStartPanel::show(const std::string& name, const std::optional<MeetingStartSettings>& /*saved*/,
                             const std::vector<std::string>& locales, bool consentDismissed) {
    // A hidden window counts as a fresh opening and is reset; for a visible one this block is
    // skipped and only the rows are refreshed.
    if (!window_->isVisible()) {
        nameField_->setText(QString::fromStdString(name));
        nameEdited_ = false;
        // Set before `refresh` below, which picks the popup's entry, the menu's ticks and the
        // model line from this list.
        chosenLocales_ = DictationLanguage::meetingLanguages(locales);
        languagePicked_ = false;
        for (const std::string& locale : chosenLocales_) callbacks_.onCheckSpeechModel(locale);
        consentCheckbox_->setChecked(false);
        consentRow_->setVisible(!consentDismissed);
        errorLabel_->clear();
        errorLabel_->hide();
        const Environment environment = callbacks_.environment();
        screenChoice_->wanted = environment.screenCaptureDefault;
        screenChoice_->update(environment.systemAudioAllowed);
    }
    refresh();
    // The size must be final before the window is centred, since the position is worked out from
    // its frame.
    window_->adjustSize();
    // Done for the first opening only, so a window the user has moved reopens where it was left.
    if (!positioned_) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = window_->frameGeometry();
            // With an available area of 1920 by 1080 at the origin and a frame of 500 by 400, the
            // top left corner lands at 710, 340.
            frame.moveCenter(screen->availableGeometry().center());
            window_->move(frame.topLeft());
        }
        // Also lets the refreshes resize the window from now on; during the first opening `show`
        // does that itself.
        positioned_ = true;
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
    nameField_->setFocus(Qt::OtherFocusReason);
    // Starting a running timer restarts its interval, so the next tick comes a full 2 s after the
    // latest `show`.
    refreshTimer_->start();
}

// Reads the environment once and passes that one reading to every row, so the rows and the state
// of Start cannot contradict each other.
void MeetingStartPanel::refresh() {
    const Environment environment = callbacks_.environment();
    const MeetingStartSettings preview = settings(environment);
    const bool sourcesChanged = MeetingStartLook::show(
        sourcesLabel_,
        {MeetingStartSettings::sourcesDescription(environment.recordSystemAudio, environment.systemAudioAllowed)});
    const MeetingStartRows::Microphone microphone = MeetingStartRows::microphone(environment.devices, preview.source);
    MeetingStartLook::show(microphoneLabel_, microphone.line);
    const MeetingStartRows::Disk disk = MeetingStartRows::disk(environment.freeBytes, preview.source);
    MeetingStartLook::show(diskLabel_, disk.line);
    const MeetingStartRows::Speakers speakers = MeetingStartRows::speakers(environment);
    MeetingStartLook::show(speakersLabel_, speakers.line);
    installButton_->setVisible(speakers.installShown);
    installButton_->setEnabled(speakers.installEnabled);
    const bool languageChosen = refreshLanguages(environment);
    screenChoice_->update(environment.systemAudioAllowed);
    // Only the microphone, the disk and a missing language hold Start back. Missing speaker models
    // or a speech model still to be installed show in their rows but do not disable it.
    startButton_->setEnabled(!microphone.blocksStart && !disk.blocksStart && languageChosen);
    // The sources text can take a different number of lines, which changes the height the window
    // needs.
    if (positioned_ && sourcesChanged) window_->adjustSize();
}

// Brings the popup, the "Also detect" menu and the model row in line with `chosenLocales_`, and
// returns whether a meeting language is chosen, which `refresh` needs for Start.
bool MeetingStartPanel::refreshLanguages(const Environment& environment) {
    const std::vector<std::vector<std::string>> groups =
        MeetingStartRows::offeredGroups(environment.languages, chosenLocales_);
    // Refilling at every tick would disturb a list the user has open, so equal groups leave the
    // entries alone.
    if (groups != shownLanguages_) {
        const QSignalBlocker blocked(languagePopup_);
        languagePopup_->clear();
        for (std::size_t group = 0; group < groups.size(); ++group) {
            // A separator takes up an index of its own: groups of two and three languages give
            // entries 0 and 1, a separator at 2 and entries 3 to 5. An index is thus no position
            // in `groups`, and the locale is read from the entry's data.
            if (group > 0) languagePopup_->insertSeparator(languagePopup_->count());
            for (const std::string& locale : groups[group]) {
                languagePopup_->addItem(QString::fromStdString(nameOf(locale)), QString::fromStdString(locale));
            }
        }
        shownLanguages_ = groups;
    }
    refreshAlsoDetect(groups);
    installTarget_.reset();
    // `isHidden` tells the button's own state; `isVisible` would also be false whenever the window
    // itself is not showing.
    const bool buttonWasShown = !speechInstallButton_->isHidden();
    const MeetingStartRows::Model model =
        MeetingStartRows::model(environment, chosenLocales_, [this](const std::string& locale) { return nameOf(locale); });
    if (model.languageChosen) {
        const int index = languagePopup_->findData(QString::fromStdString(chosenLocales_.front()));
        // A refilled combo box selects its first entry by itself, so the chosen language has to be
        // selected again. The index is -1 when that language is not among the entries, and the
        // selection then stays.
        if (index >= 0 && index != languagePopup_->currentIndex()) {
            const QSignalBlocker blocked(languagePopup_);
            languagePopup_->setCurrentIndex(index);
        }
    }
    // Kept for `installSpeechModel`, so that a click acts on the language worked out together with
    // the text beside the button.
    installTarget_ = model.installTarget;
    const bool textChanged = MeetingStartLook::show(speechLabel_, model.line);
    speechInstallButton_->setVisible(model.installShown);
    speechInstallButton_->setEnabled(model.installEnabled);
    if (positioned_ && (textChanged || buttonWasShown != model.installShown)) window_->adjustSize();
    return model.languageChosen;
}

// Rebuilds the items when the groups change, but sets the title, ticks and enabled states on every
// call, because those depend on `chosenLocales_` as well.
void MeetingStartPanel::refreshAlsoDetect(const std::vector<std::vector<std::string>>& groups) {
    QMenu* const menu = alsoDetectPopup_->menu();
    // `shownAlsoDetect_` is unset before the first call, so the menu gets its "None" item even
    // when no groups are offered.
    if (groups != shownAlsoDetect_) {
        menu->clear();
        QAction* none = menu->addAction(QStringLiteral("None"));
        none->setCheckable(true);
        // An empty string is still valid data, unlike a separator's, so a click on "None" passes
        // the menu's check and reaches `alsoDetectChanged` as an empty value.
        none->setData(QString());
        for (const std::vector<std::string>& group : groups) {
            menu->addSeparator();
            for (const std::string& locale : group) {
                QAction* item = menu->addAction(QString::fromStdString(nameOf(locale)));
                item->setCheckable(true);
                item->setData(QString::fromStdString(locale));
            }
        }
        shownAlsoDetect_ = groups;
    }
    const std::string title =
        MeetingStartRows::alsoDetectTitle(chosenLocales_, [this](const std::string& locale) { return nameOf(locale); });
    if (alsoDetectPopup_->text() != QString::fromStdString(title)) {
        alsoDetectPopup_->setText(QString::fromStdString(title));
    }
    // Qt flips a checkable item by itself when it is clicked; this pass puts the ticks back to
    // what `chosenLocales_` says.
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || !action->data().isValid()) continue;
        const MeetingStartRows::AlsoDetectItem item =
            MeetingStartRows::alsoDetectItem(startPanelLocaleOf(action->data()).toStdString(), chosenLocales_);
        action->setChecked(item.checked);
        action->setEnabled(item.enabled);
    }
    // Further languages are offered only once there is a meeting language for them to add to.
    alsoDetectPopup_->setEnabled(!chosenLocales_.empty());
}

void MeetingStartPanel::languagesChanged(const std::vector<std::string>& locales) {
    const std::vector<std::string> cleaned = DictationLanguage::meetingLanguages(locales);
    // A list that arrives late must not replace the user's own pick, and an empty one must not
    // clear the choice. An equal list is dropped before it asks for the same model checks again;
    // both sides have been through `meetingLanguages`, so they compare in the same form.
    if (!window_->isVisible() || languagePicked_ || cleaned.empty() || cleaned == chosenLocales_) return;
    chosenLocales_ = cleaned;
    for (const std::string& locale : chosenLocales_) callbacks_.onCheckSpeechModel(locale);
    refresh();
}

// Replaces the meeting language with the popup's entry. An index out of range, an entry without a
// locale or a pick that `pickedLanguage` gives no list for changes nothing, not even
// `languagePicked_`.
void MeetingStartPanel::languageChanged(int index) {
    if (index < 0 || index >= languagePopup_->count()) return;
    const std::string picked = startPanelLocaleOf(languagePopup_->itemData(index)).toStdString();
    if (picked.empty()) return;
    std::optional<std::vector<std::string>> languages = MeetingStartRows::pickedLanguage(picked, chosenLocales_);
    if (!languages) return;
    // From here until the next fresh opening, `languagesChanged` leaves the languages alone.
    languagePicked_ = true;
    chosenLocales_ = std::move(*languages);
    callbacks_.onCheckSpeechModel(picked);
    refresh();
}

// Switches one further language on or off; an empty value stands for the "None" item. Without a
// new list from `toggledAlsoDetect` the choice stays as it is.
void MeetingStartPanel::alsoDetectChanged(const std::string& value) {
    std::optional<std::vector<std::string>> languages = MeetingStartRows::toggledAlsoDetect(value, chosenLocales_);
    if (!languages) return;
    languagePicked_ = true;
    // Must be worked out before the list is replaced. With "en" and "de" chosen, "fr" counts as
    // added and has its model checked, while "de" is already there and does not.
    const bool added = !value.empty() && std::find(chosenLocales_.begin(), chosenLocales_.end(), value) ==
                                             chosenLocales_.end();
    chosenLocales_ = std::move(*languages);
    if (added) callbacks_.onCheckSpeechModel(value);
    refresh();
    // The menu button's title may have changed width, which the resizing in `refresh` does not
    // look at.
    window_->adjustSize();
}

// The refresh right after the call lets the row show a started install without waiting for the
// next tick.
void MeetingStartPanel::install() {
    callbacks_.onInstallSpeakerModels();
    refresh();
}

void MeetingStartPanel::installSpeechModel() {
    std::optional<std::string> target = installTarget_;
    // Without a target from the last refresh the meeting language is taken: with "de" and "fr"
    // chosen, that is "de". With no language either, nothing is installed.
    if (!target && !chosenLocales_.empty()) target = chosenLocales_.front();
    if (!target) return;
    callbacks_.onInstallSpeechModel(*target);
    refresh();
}

// Builds the settings from a new reading of the environment, as the one behind the rows can be 2 s
// old, and hands them to `onStart`, whose answer decides whether the window closes.
void MeetingStartPanel::start() {
    const Environment environment = callbacks_.environment();
    MeetingStartSettings made = settings(environment);
    // The box is asked and not `wanted`, which can stay true while capture is not allowed.
    if (screenChoice_->toggle()->isEnabled() && screenChoice_->toggle()->isChecked()) {
        made.screen = ScreenCaptureTarget::display;
    }
    // Typing and then restoring the offered name still counts as edited, since the flag is set by
    // the first keystroke and cleared only by a fresh opening.
    made.nameIsDefault = !nameEdited_;
    // The reminder's tick is passed on here only, so cancelling the window drops it.
    const std::optional<std::string> message = callbacks_.onStart(made, consentCheckbox_->isChecked());
    // A refused start leaves the window open with the user's entries and the timer running. The
    // message stays until another replaces it or the window is opened afresh.
    if (message) {
        MeetingStartLook::show(errorLabel_, {*message, MeetingStartTone::red});
        errorLabel_->show();
        window_->adjustSize();
        return;
    }
    // Accepting finishes the dialog, so `onClose` is called after a successful start too, once
    // `onStart` has returned.
    window_->accept();
}

void MeetingStartPanel::cancel() { window_->reject(); }

// Runs for accepted and rejected dialogs alike, so `onClose` does not tell a start from a cancel.
// The dialog is only hidden and keeps its widgets for the next `show`.
void MeetingStartPanel::windowWillClose() {
    refreshTimer_->stop();
    callbacks_.onClose();
}

}  // namespace auren
