#include "AurenApp/Settings/SettingsPane.hpp"

#include <cmath>
#include <cstddef>

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

#include "AurenApp/MainWindow/MainWindowController.hpp"
#include "AurenApp/MainWindow/Widgets/CardView.hpp"
#include "AurenApp/MainWindow/Widgets/Hairline.hpp"
#include "AurenApp/MainWindow/Widgets/HelpPopoverButton.hpp"
#include "AurenApp/Settings/SettingsRow.hpp"

namespace auren {

namespace SettingsPaneTitles {
// Row titles, also the rows' keys.
const QString dictation = QStringLiteral("Dictation");
const QString shortcut = QStringLiteral("Hold-to-talk key");
const QString language = QStringLiteral("Language");
const QString speechModel = QStringLiteral("Speech model");
const QString microphone = QStringLiteral("Microphone");
const QString accessibility = QStringLiteral("Accessibility");
const QString inputMonitoring = QStringLiteral("Input Monitoring");
const QString systemAudio = QStringLiteral("System audio");
const QString spokenCode = QStringLiteral("Turn spoken code into code");
const QString backticks = QStringLiteral("Put code in backticks");
const QString aiFix = QStringLiteral("Fix misheard words with the local model");
const QString fillers = QStringLiteral("Remove filler words");
const QString preview = QStringLiteral("Show the dictation preview");
const QString opacity = QStringLiteral("Preview opacity");
const QString retention = QStringLiteral("Keep dictations");
const QString historyAudio = QStringLiteral("Keep the audio of dictations");
const QString history = QStringLiteral("History");
const QString recordSystemAudio = QStringLiteral("Record the computer's audio");
const QString screenCapture = QStringLiteral("Capture the screen in new meetings");
const QString speakerModels = QStringLiteral("Speaker labels");
const QString deepModel = QStringLiteral("Deep transcription");
const QString deepEnabled = QStringLiteral("Transcribe meetings again when they end");
const QString summaries = QStringLiteral("Summarize meetings");
const QString people = QStringLiteral("People");
const QString pronunciations = QStringLiteral("Pronunciations");
const QString readSelection = QStringLiteral("Read selection aloud");
const QString openAtLaunch = QStringLiteral("Open the window when Murmel starts");
const QString appearance = QStringLiteral("Appearance");
const QString updates = QStringLiteral("Check for updates automatically");
const QString setupAssistant = QStringLiteral("Setup assistant");

QString naturalVoices(NaturalVoicePack pack) {
    return pack == NaturalVoicePack::french ? QStringLiteral("Natural voices: French")
                                            : QStringLiteral("Natural voices: English");
}
}  // namespace SettingsPaneTitles

namespace PaneTitle = SettingsPaneTitles;

SettingsPane::SettingsPane(Callbacks callbacks, QWidget* parent) : QWidget(parent), callbacks_(std::move(callbacks)) {
    setObjectName(QStringLiteral("settings"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* document = new QWidget(scroll_);
    document_ = new QVBoxLayout(document);
    document_->setContentsMargins(20, 16, 20, 20);
    document_->setSpacing(6);
    message_ = new QLabel(document);
    message_->setObjectName(QStringLiteral("message"));
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setVisible(false);
    document_->addWidget(message_);
    buildDictation();
    buildPermissions();
    buildText();
    buildHistory();
    buildMeetings();
    addVoiceRows();
    buildGeneral();
    document_->addStretch(1);
    scroll_->setWidget(document);
    outer->addWidget(scroll_);
}

SettingsPane::~SettingsPane() = default;

SettingsPane* SettingsPane::current(const MainWindowController& window) {
    if (window.current() != MainSection::settings) return nullptr;
    return dynamic_cast<SettingsPane*>(window.existingController(MainSection::settings));
}

QAbstractButton* SettingsPane::control(SetupAction action) const {
    const auto found = controls_.find(action);
    return found == controls_.end() ? nullptr : found->second;
}

SettingsRow* SettingsPane::row(const QString& title) const {
    const auto found = rows_.find(title);
    return found == rows_.end() ? nullptr : found->second;
}

// Building.

QVBoxLayout* SettingsPane::addChapter(const QString& title, const QString& help) {
    QWidget* document = document_->parentWidget();
    auto* header = new QHBoxLayout;
    header->setContentsMargins(4, 12, 4, 2);
    header->setSpacing(4);
    auto* label = new QLabel(title, document);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    header->addWidget(label);
    if (!help.isEmpty()) header->addWidget(new HelpPopoverButton(help.toStdString(), title.toStdString(), document));
    header->addStretch(1);
    document_->addLayout(header);
    auto* card = new CardView(document);
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 2, 0, 2);
    rows->setSpacing(0);
    document_->addWidget(card);
    return rows;
}

SettingsRow* SettingsPane::addRow(QVBoxLayout* card, const QString& title) {
    QWidget* owner = card->parentWidget();
    QWidget* separator = nullptr;
    if (card->count() > 0) {
        separator = hairline(owner);
        card->addWidget(separator);
    }
    auto* made = new SettingsRow(title, owner);
    card->addWidget(made);
    rows_[title] = made;
    if (separator != nullptr) separators_[made] = separator;
    return made;
}

SettingsRow* SettingsPane::addCheckRow(QVBoxLayout* card, SetupAction action, const QString& title) {
    QWidget* owner = card->parentWidget();
    QWidget* separator = nullptr;
    if (card->count() > 0) {
        separator = hairline(owner);
        card->addWidget(separator);
    }
    auto* box = new QCheckBox(title, owner);
    box->setObjectName(QString::fromUtf8(SetupActions::name(action).data()));
    QObject::connect(box, &QCheckBox::clicked, this, [this, action] { send(action); });
    controls_[action] = box;
    auto* made = new SettingsRow(box, owner);
    QStyleOptionButton option;
    option.initFrom(box);
    made->indentDetail(box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box).left());
    card->addWidget(made);
    rows_[title] = made;
    if (separator != nullptr) separators_[made] = separator;
    return made;
}

QPushButton* SettingsPane::addButton(SettingsRow* row, SetupAction action, const QString& title) {
    auto* button = new QPushButton(title, row);
    button->setObjectName(QString::fromUtf8(SetupActions::name(action).data()));
    QObject::connect(button, &QPushButton::clicked, this, [this, action] { send(action); });
    controls_[action] = button;
    row->addControl(button);
    return button;
}

void SettingsPane::buildDictation() {
    QVBoxLayout* card = addChapter(QStringLiteral("Dictation"), QString());
    addButton(addRow(card, PaneTitle::dictation), SetupAction::dictation, QStringLiteral("Turn On"));

    SettingsRow* keyRow = addRow(card, PaneTitle::shortcut);
    shortcutPopUp_ = new QComboBox(keyRow);
    shortcutPopUp_->setObjectName(QString::fromUtf8(shortcutPopUpName));
    shortcutPopUp_->setAccessibleName(PaneTitle::shortcut);
    for (const HotkeyChoice choice : {HotkeyChoice::rightOption, HotkeyChoice::controlOptionSpace}) {
        shortcutPopUp_->addItem(QString::fromStdString(SettingsTexts::shortcutTitle(choice)),
                                static_cast<int>(choice));
    }
    QObject::connect(shortcutPopUp_, &QComboBox::activated, this, [this](int index) {
        used();
        const auto choice = static_cast<HotkeyChoice>(shortcutPopUp_->itemData(index).toInt());
        if (callbacks_.shortcut) callbacks_.shortcut(choice);
    });
    keyRow->addControl(shortcutPopUp_);

    SettingsRow* languageRow = addRow(card, PaneTitle::language);
    languagePopUp_ = new QComboBox(languageRow);
    languagePopUp_->setObjectName(QString::fromUtf8(languagePopUpName));
    languagePopUp_->setAccessibleName(PaneTitle::language);
    languagePopUp_->setMinimumContentsLength(18);
    QObject::connect(languagePopUp_, &QComboBox::activated, this, [this](int index) {
        const QVariant chosen = languagePopUp_->itemData(index);
        if (!chosen.isValid()) return;
        used();
        if (callbacks_.language) callbacks_.language(chosen.toString().toStdString());
    });
    languageRow->addControl(languagePopUp_);

    addButton(addRow(card, PaneTitle::speechModel), SetupAction::assets, QStringLiteral("Install"));
}

void SettingsPane::buildPermissions() {
    QVBoxLayout* card = addChapter(
        QStringLiteral("Permissions"),
        QStringLiteral("On this desktop, Accessibility is the display's XTest extension, which Murmel types your "
                       "words through; Input Monitoring is its XInput2 extension, which lets Murmel notice the "
                       "hold-to-talk key; system audio is a monitor source on the default output. Settings checks "
                       "them again every second."));
    addButton(addRow(card, PaneTitle::microphone), SetupAction::microphone, QStringLiteral("Allow Microphone"));
    const struct {
        const QString& title;
        SetupAction request;
        SetupAction check;
    } permissions[] = {
        {PaneTitle::accessibility, SetupAction::accessibility, SetupAction::accessibilitySettings},
        {PaneTitle::inputMonitoring, SetupAction::inputMonitoring, SetupAction::inputMonitoringSettings},
        {PaneTitle::systemAudio, SetupAction::systemAudio, SetupAction::systemAudioSettings},
    };
    for (const auto& permission : permissions) {
        SettingsRow* made = addRow(card, permission.title);
        // The buttons of the three rows share their titles: their accessible
        // names say which permission each is for.
        addButton(made, permission.request, QStringLiteral("Allow\u2026"))
            ->setAccessibleName(QStringLiteral("Allow ") + permission.title);
        addButton(made, permission.check, QString::fromUtf8(SettingsTexts::checkAgainTitle))
            ->setAccessibleName(QStringLiteral("Check ") + permission.title + QStringLiteral(" Again"));
    }
}

void SettingsPane::buildText() {
    QVBoxLayout* card = addChapter(QStringLiteral("Dictated text"), QString());
    addCheckRow(card, SetupAction::toggleSpokenCode, PaneTitle::spokenCode)
        ->setDetail("Say \u201copen paren\u201d or \u201ccamel case\u201d to write code.");
    addCheckRow(card, SetupAction::toggleSpokenCodeBackticks, PaneTitle::backticks)
        ->setDetail("Spoken code goes between backticks.");
    addCheckRow(card, SetupAction::toggleAIFix, PaneTitle::aiFix);
    addCheckRow(card, SetupAction::toggleFillers, PaneTitle::fillers);
    addCheckRow(card, SetupAction::togglePreview, PaneTitle::preview)
        ->setDetail("The preview shows what you say while you hold the key.");

    SettingsRow* opacityRow = addRow(card, PaneTitle::opacity);
    opacitySlider_ = new QSlider(Qt::Horizontal, opacityRow);
    opacitySlider_->setObjectName(QString::fromUtf8(opacitySliderName));
    opacitySlider_->setAccessibleName(PaneTitle::opacity);
    opacitySlider_->setRange(30, 100);
    opacitySlider_->setSingleStep(1);
    opacitySlider_->setPageStep(5);
    opacitySlider_->setFixedWidth(160);
    opacityValue_ = new QLabel(opacityRow);
    opacityValue_->setMinimumWidth(opacityValue_->fontMetrics().horizontalAdvance(QStringLiteral("100 %")) + 2);
    QObject::connect(opacitySlider_, &QSlider::valueChanged, this, [this](int percent) {
        if (drawing_) return;
        opacityValue_->setText(QString::fromStdString(SettingsTexts::opacity(percent / 100.0)));
        used();
        if (callbacks_.opacity) callbacks_.opacity(percent / 100.0);
    });
    opacityRow->addControl(opacitySlider_);
    opacityRow->addControl(opacityValue_);
}

void SettingsPane::buildHistory() {
    QVBoxLayout* card = addChapter(QStringLiteral("Dictation history"), QString());
    SettingsRow* keep = addRow(card, PaneTitle::retention);
    retentionPopUp_ = new QComboBox(keep);
    retentionPopUp_->setObjectName(QString::fromUtf8(retentionPopUpName));
    retentionPopUp_->setAccessibleName(PaneTitle::retention);
    for (const HistoryRetention retention : HistoryRetention::allCases()) {
        retentionPopUp_->addItem(QString::fromStdString(retention.title()));
    }
    QObject::connect(retentionPopUp_, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= static_cast<int>(HistoryRetention::allCases().size())) return;
        used();
        if (callbacks_.retention) callbacks_.retention(HistoryRetention::allCases()[static_cast<std::size_t>(index)]);
    });
    keep->addControl(retentionPopUp_);
    addCheckRow(card, SetupAction::toggleHistoryAudio, PaneTitle::historyAudio);
    addButton(addRow(card, PaneTitle::history), SetupAction::clearHistory, QStringLiteral("Clear History\u2026"));
}

void SettingsPane::buildMeetings() {
    QVBoxLayout* card = addChapter(QStringLiteral("Meetings"), QString());
    addCheckRow(card, SetupAction::toggleRecordSystemAudio, PaneTitle::recordSystemAudio)
        ->setDetail("The other side of a call or a video, through the default output's monitor.");
    addCheckRow(card, SetupAction::toggleMeetingScreenCapture, PaneTitle::screenCapture)
        ->setDetail("Keeps what the screen shows with the meeting's transcript.");
    addButton(addRow(card, PaneTitle::speakerModels), SetupAction::speakerModels, QStringLiteral("Install"));
    addButton(addRow(card, PaneTitle::deepModel), SetupAction::deepTranscriptionModel, QStringLiteral("Install Model"));
    addCheckRow(card, SetupAction::toggleDeepTranscription, PaneTitle::deepEnabled)
        ->setDetail("A slower, more accurate transcript once a meeting ends.");
    addCheckRow(card, SetupAction::toggleMeetingSummaries, PaneTitle::summaries);
    SettingsRow* people = addRow(card, PaneTitle::people);
    people->setDetail("The voices Murmel knows, to say who spoke.");
    addButton(people, SetupAction::people, QStringLiteral("Open People"));
}

void SettingsPane::addVoiceRows() {
    QVBoxLayout* card = addChapter(QStringLiteral("Reading"), QString());
    addButton(addRow(card, PaneTitle::naturalVoices(NaturalVoicePack::english)), SetupAction::naturalVoicesEnglish,
              QStringLiteral("Download\u2026"));
    addButton(addRow(card, PaneTitle::naturalVoices(NaturalVoicePack::french)), SetupAction::naturalVoicesFrench,
              QStringLiteral("Download\u2026"));
    SettingsRow* words = addRow(card, PaneTitle::pronunciations);
    words->setDetail("How the voices say names and words.");
    addButton(words, SetupAction::pronunciations, QStringLiteral("Edit\u2026"));
    SettingsRow* selection = addRow(card, PaneTitle::readSelection);
    // Until a snapshot says which way the switch is, the button names both.
    selection->setDetail("While it is on, Ctrl+Alt+Super+R reads the text selected in any app aloud.");
    addButton(selection, SetupAction::readSelection, QStringLiteral("Turn On or Off"));
}

void SettingsPane::buildGeneral() {
    QVBoxLayout* card = addChapter(QStringLiteral("General"), QString());
    addCheckRow(card, SetupAction::toggleOpenWindowAtLaunch, PaneTitle::openAtLaunch);
    SettingsRow* look = addRow(card, PaneTitle::appearance);
    appearancePopUp_ = new QComboBox(look);
    appearancePopUp_->setObjectName(QString::fromUtf8(appearancePopUpName));
    appearancePopUp_->setAccessibleName(PaneTitle::appearance);
    for (const QString& title : {QStringLiteral("System"), QStringLiteral("Light"), QStringLiteral("Dark")}) {
        appearancePopUp_->addItem(title);
    }
    QObject::connect(appearancePopUp_, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= static_cast<int>(AppearanceChoice::allCases().size())) return;
        used();
        if (callbacks_.appearance) {
            callbacks_.appearance(AppearanceChoice::allCases()[static_cast<std::size_t>(index)]);
        }
    });
    look->addControl(appearancePopUp_);
    addCheckRow(card, SetupAction::toggleUpdateChecks, PaneTitle::updates);
    SettingsRow* assistant = addRow(card, PaneTitle::setupAssistant);
    assistant->setDetail("Walks through the language, the permissions and the downloads again.");
    addButton(assistant, SetupAction::setupAssistant, QStringLiteral("Open Setup Assistant\u2026"));
}

// Drawing.

void SettingsPane::update(const SetupState& state) {
    if (drawn_ && *drawn_ == state) return;
    drawing_ = true;
    showDictation(state);
    showPermissions(state);
    showText(state);
    showHistory(state);
    showMeetings(state);
    showVoices(state);
    showReadSelection(state);
    showGeneral(state);
    drawing_ = false;
    drawn_ = state;
}

void SettingsPane::setRowVisible(SettingsRow* row, bool visible) {
    row->setVisible(visible);
    if (const auto found = separators_.find(row); found != separators_.end()) found->second->setVisible(visible);
}

void SettingsPane::showLine(SettingsRow* row, QAbstractButton* button, const SettingsLine& line) {
    row->showLine(line);
    if (button == nullptr) return;
    button->setVisible(line.button.has_value());
    if (line.button) button->setText(QString::fromStdString(*line.button));
    button->setEnabled(line.enabled);
}

void SettingsPane::showDictation(const SetupState& state) {
    message_->setText(QString::fromStdString(state.message));
    message_->setVisible(!state.message.empty());
    showLine(row(PaneTitle::dictation), control(SetupAction::dictation), SettingsTexts::dictation(state));
    shortcutPopUp_->setCurrentIndex(shortcutPopUp_->findData(static_cast<int>(state.shortcut)));
    shortcutPopUp_->setEnabled(state.shortcutChangeable);
    showLanguages(state);
    showLine(row(PaneTitle::speechModel), control(SetupAction::assets), SettingsTexts::speechModel(state));
}

void SettingsPane::showLanguages(const SetupState& state) {
    if (state.localeGroups != languageGroupsShown_ || state.locale != languageShown_ ||
        languagePopUp_->findData(QString::fromStdString(state.locale)) < 0) {
        languagePopUp_->clear();
        bool listed = false;
        for (const std::vector<std::string>& group : state.localeGroups) {
            if (group.empty()) continue;
            if (languagePopUp_->count() > 0) languagePopUp_->insertSeparator(languagePopUp_->count());
            for (const std::string& locale : group) {
                languagePopUp_->addItem(QString::fromStdString(SettingsTexts::languageName(locale)),
                                        QString::fromStdString(locale));
                listed = listed || locale == state.locale;
            }
        }
        // A locale the lists do not (yet) hold is still shown as chosen.
        if (!listed && !state.locale.empty()) {
            if (languagePopUp_->count() > 0) languagePopUp_->insertSeparator(0);
            languagePopUp_->insertItem(0, QString::fromStdString(SettingsTexts::languageName(state.locale)),
                                       QString::fromStdString(state.locale));
        }
        languageGroupsShown_ = state.localeGroups;
        languageShown_ = state.locale;
    }
    languagePopUp_->setCurrentIndex(languagePopUp_->findData(QString::fromStdString(state.locale)));
    languagePopUp_->setEnabled(state.localeChangeable && languagePopUp_->count() > 0);
}

void SettingsPane::showPermissions(const SetupState& state) {
    showLine(row(PaneTitle::microphone), control(SetupAction::microphone), SettingsTexts::microphone(state));
    const struct {
        const QString& title;
        SettingsLine line;
        SetupAction request;
        SetupAction check;
    } permissions[] = {
        {PaneTitle::accessibility, SettingsTexts::accessibility(state), SetupAction::accessibility,
         SetupAction::accessibilitySettings},
        {PaneTitle::inputMonitoring, SettingsTexts::inputMonitoring(state), SetupAction::inputMonitoring,
         SetupAction::inputMonitoringSettings},
        {PaneTitle::systemAudio, SettingsTexts::systemAudio(state), SetupAction::systemAudio,
         SetupAction::systemAudioSettings},
    };
    for (const auto& permission : permissions) {
        showLine(row(permission.title), control(permission.request), permission.line);
        control(permission.check)->setVisible(permission.line.button.has_value());
    }
}

void SettingsPane::showText(const SetupState& state) {
    control(SetupAction::toggleSpokenCode)->setChecked(state.spokenCode);
    control(SetupAction::toggleSpokenCodeBackticks)->setChecked(state.spokenCodeBackticks);
    control(SetupAction::toggleSpokenCodeBackticks)->setEnabled(state.spokenCode);
    control(SetupAction::toggleAIFix)->setChecked(state.aiFix);
    control(SetupAction::toggleAIFix)->setEnabled(!state.aiFixUnavailable);
    row(PaneTitle::aiFix)->setDetail(SettingsTexts::aiFix(state));
    row(PaneTitle::aiFix)->setMark(state.aiFixUnavailable ? SettingsRow::Mark::problem : SettingsRow::Mark::none);
    control(SetupAction::toggleFillers)->setChecked(state.removeFillers);
    row(PaneTitle::fillers)->setDetail(SettingsTexts::fillers(state));
    setRowVisible(row(PaneTitle::fillers), state.fillerExamples.has_value());
    control(SetupAction::togglePreview)->setChecked(state.showPreview);
    const int percent = static_cast<int>(std::lround(state.previewOpacity * 100));
    if (!opacitySlider_->isSliderDown()) {
        opacitySlider_->setValue(percent);
        opacityValue_->setText(QString::fromStdString(SettingsTexts::opacity(opacitySlider_->value() / 100.0)));
    }
    opacitySlider_->setEnabled(state.showPreview);
}

void SettingsPane::showHistory(const SetupState& state) {
    const auto& cases = HistoryRetention::allCases();
    for (std::size_t index = 0; index < cases.size(); ++index) {
        if (cases[index] == state.historyRetention) retentionPopUp_->setCurrentIndex(static_cast<int>(index));
    }
    row(PaneTitle::retention)->setDetail(state.historyRetention.footerText());
    control(SetupAction::toggleHistoryAudio)->setChecked(state.historyKeepsAudio);
    row(PaneTitle::historyAudio)->setDetail(SettingsTexts::historyAudio(state));
    row(PaneTitle::history)->setDetail(SettingsTexts::historyCount(state));
    row(PaneTitle::history)->setMark(state.historyUnreadable ? SettingsRow::Mark::problem : SettingsRow::Mark::none);
    control(SetupAction::clearHistory)->setEnabled(SettingsTexts::canClearHistory(state));
}

void SettingsPane::showMeetings(const SetupState& state) {
    control(SetupAction::toggleRecordSystemAudio)->setChecked(state.recordSystemAudio);
    control(SetupAction::toggleMeetingScreenCapture)->setChecked(state.screenCaptureDefault);
    showLine(row(PaneTitle::speakerModels), control(SetupAction::speakerModels), SettingsTexts::speakerModels(state));
    showLine(row(PaneTitle::deepModel), control(SetupAction::deepTranscriptionModel), SettingsTexts::deepTranscription(state));
    control(SetupAction::toggleDeepTranscription)->setChecked(state.deepTranscriptionEnabled);
    control(SetupAction::toggleMeetingSummaries)->setChecked(state.meetingSummaries);
    control(SetupAction::toggleMeetingSummaries)->setEnabled(!state.meetingSummariesUnavailable);
    row(PaneTitle::summaries)->setDetail(SettingsTexts::meetingSummaries(state));
    row(PaneTitle::summaries)->setMark(state.meetingSummariesUnavailable ? SettingsRow::Mark::problem
                                                                 : SettingsRow::Mark::none);
}

void SettingsPane::showVoices(const SetupState& state) {
    for (const NaturalVoicePack pack : naturalVoicePacks) {
        SettingsRow* voices = row(PaneTitle::naturalVoices(pack));
        const auto found = state.naturalVoices.find(pack);
        setRowVisible(voices, found != state.naturalVoices.end());
        if (found == state.naturalVoices.end()) continue;
        const SetupState::NaturalVoiceRow& download = found->second;
        const SettingsLine line{download.done      ? SettingsLine::Mark::done
                                : download.problem ? SettingsLine::Mark::problem
                                                   : SettingsLine::Mark::none,
                                download.detail, download.button, download.enabled};
        showLine(voices,
                 control(pack == NaturalVoicePack::english ? SetupAction::naturalVoicesEnglish
                                                           : SetupAction::naturalVoicesFrench),
                 line);
    }
}

void SettingsPane::showReadSelection(const SetupState& state) {
    if (!state.readSelection) return;
    const SetupState::ReadSelectionRow& shown = *state.readSelection;
    SettingsLine line;
    if (!shown.on) {
        line.detail = "Off. Turn it on to read the text selected in any app aloud with Ctrl+Alt+Super+R.";
        line.button = "Turn On";
    } else if (shown.problem) {
        line.mark = SettingsLine::Mark::problem;
        line.detail = *shown.problem;
        line.button = "Turn Off";
    } else {
        line.mark = SettingsLine::Mark::done;
        line.detail = "On: Ctrl+Alt+Super+R reads the text selected in any app aloud.";
        line.button = "Turn Off";
    }
    showLine(row(PaneTitle::readSelection), control(SetupAction::readSelection), line);
}

void SettingsPane::showGeneral(const SetupState& state) {
    control(SetupAction::toggleOpenWindowAtLaunch)->setChecked(state.openWindowAtLaunch);
    const auto& cases = AppearanceChoice::allCases();
    for (std::size_t index = 0; index < cases.size(); ++index) {
        if (cases[index] == state.appearance) appearancePopUp_->setCurrentIndex(static_cast<int>(index));
    }
    control(SetupAction::toggleUpdateChecks)->setChecked(state.checkUpdatesAutomatically);
    setRowVisible(row(PaneTitle::updates), state.updatesAvailable);
}

// Sending.

void SettingsPane::used() { drawn_.reset(); }

void SettingsPane::send(SetupAction action) {
    used();
    if (callbacks_.perform) callbacks_.perform(action);
}

}  // namespace auren
