/*
 * Builds the form and the list of the Reading section and turns typed links, drops, pastes and
 * chosen files into readings. The field's text runs through makeAudio and makeTask, an offer
 * through take and takeTask; both are parsed by offload and end in addTask, except that a lone
 * source from an offer only fills the field. inputGeneration_ rises with each edit, start of a
 * make and accepted offer, so an answer to older input is dropped. The coroutines check a weak_ptr
 * to alive_ before they touch the pane again after an await.
 */
#include "AurenApp/Reading/Section/ReadingPane.hpp"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPalette>
#include <QPushButton>
#include <QSlider>
#include <QStringList>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>
#include <system_error>
#include <exception>
#include <utility>
#include <variant>

#include "AurenApp/Reading/Row/ReadingDropView.hpp"
#include "AurenApp/Reading/Section/ReadingDesktop.hpp"
#include "AurenApp/Reading/Section/ReadingList.hpp"
#include "AurenApp/Reading/Section/ReadingWindowWatch.hpp"
#include "AurenApp/MainWindow/Widgets/CardView.hpp"
#include "AurenApp/MainWindow/Widgets/FileDialogInstruction.hpp"
#include "AurenApp/MainWindow/Widgets/KeyTableView.hpp"
#include "AurenApp/MainWindow/Widgets/SectionEmptyView.hpp"
#include "AurenApp/Reading/NaturalVoices/NaturalVoicesInstalledSignal.hpp"
#include "AurenApp/Reading/Preview/VoicePreview.hpp"
#include "AurenAppModel/Reading/ReadingController.hpp"
#include "AurenApp/Reading/ReadingPreferencesSignal.hpp"
#include "AurenContent/Documents/Loading/DocumentLoader.hpp"
#include "AurenContent/ReadingPaths/ReadingOutputReach.hpp"
#include "AurenContent/ReadingPlayer/ReadingPlayer.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenSynthesis/Voices/ReadingSpeed.hpp"

namespace auren {

namespace {

QLabel* readingPaneHeading(const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text));
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QLabel* readingPaneRowLabel(const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFixedWidth(44);
    return label;
}

// Scales the widget's size by 11/13, so 13 points become 11. A font set in pixels reports a point
// size of -1 and gets 11 points outright.
QFont readingPaneSmallFont(const QWidget& widget) {
    QFont font = widget.font();
    font.setPointSizeF(font.pointSizeF() > 0 ? font.pointSizeF() * 11.0 / 13.0 : 11);
    return font;
}

}  // namespace

// Members are initialised in the order of their declaration, so request_ has to be declared before
// voicePopup_, whose initialiser reads it. The widgets start without a parent and get one when
// makeContent puts them into layouts.
ReadingPane::ReadingPane(Request request, QWidget* parent)
    : QWidget(parent),
      request_(std::move(request)),
      field_(new QLineEdit),
      chooseButton_(new QPushButton(QStringLiteral("Choose File\u2026"))),
      voicePopup_(new ReadingVoicePopup(request_.systemVoices)),
      previewButton_(new QPushButton(QString::fromUtf8(previewTitle))),
      speedSlider_(new QSlider(Qt::Horizontal)),
      speedLabel_(new QLabel),
      makeButton_(new QPushButton(QStringLiteral("Make Audio"))),
      messageLabel_(new QLabel) {
    setObjectName(QStringLiteral("readingPane"));
    ReadingList::Request listRequest{
        .controller = request_.controller,
        .player = request_.player,
        .preview = request_.preview,
        .main = request_.main,
        .defaults = request_.defaults,
        .showMessage = {},
        .footerText = {},
        .beep = request_.beep ? request_.beep : [] { QApplication::beep(); },
        .showItem = request_.showItem,
        .openFolder = request_.openFolder,
        .email = request_.email,
        .exists = [](const std::string& path) {
            // The overload with an error code answers false on a failure, such as a folder that
            // may not be searched, where the other one would throw.
            std::error_code ignored;
            return std::filesystem::exists(path, ignored);
        },
    };
    const std::weak_ptr<bool> alive = alive_;
    // Callbacks given in the request win; the desktop ones fill only the gaps. The desktop object
    // is made only if at least one is missing, and the lambdas that share it keep it alive.
    if (!listRequest.showItem || !listRequest.openFolder || !listRequest.email) {
        WorkerPool* const pool = request_.main->workers();
        const auto desktop = std::make_shared<const ReadingDesktop>(ReadingDesktop::Request{
            .main = request_.main, .timer = pool != nullptr ? pool->timer() : TaskTimer::live()});
        // A folder no file manager opened is told in the pane, named.
        const auto notShown = [alive, this](const std::string& folder) {
            // Makes a callback for one folder, to be called if showing it fails. That can be after
            // the pane has gone, hence the alive check.
            return [alive, this, folder] {
                if (alive.lock()) showMessage(ReadingDesktop::failureText(ReadingOutput::homeAbbreviated(folder)), true);
            };
        };
        if (!listRequest.showItem) {
            listRequest.showItem = [desktop, notShown](const std::string& path) {
                // The failure names the folder and not the file: for /a/b/book.wav the message
                // speaks of /a/b.
                desktop->showItem(path, notShown(std::filesystem::path(path).parent_path().string()));
            };
        }
        if (!listRequest.openFolder) {
            listRequest.openFolder = [desktop, notShown](const std::string& path) {
                desktop->openFolder(path, notShown(path));
            };
        }
        // Without a way to email the callback stays empty, and the list then leaves the entry out
        // of its share menu.
        if (!listRequest.email && desktop->canEmail()) {
            listRequest.email = [desktop](const std::string& path) { return desktop->email(path); };
        }
    }
    listRequest.showMessage = [alive, this](const std::optional<std::string>& text, bool problem) {
        if (alive.lock()) showMessage(text, problem);
    };
    listRequest.footerText = [alive, this] { return alive.lock() ? footerText() : std::string(); };
    // The list has to exist before makeContent, which places its table, empty view, footer and
    // button, and before applyPreferences, which writes to the footer.
    list_ = std::make_unique<ReadingList>(std::move(listRequest));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeContent());

    if (request_.preview) {
        request_.preview->onChange = [alive, this] {
            if (!alive.lock()) return;
            previewButton_->setText(QString::fromUtf8(request_.preview->isBusy() ? stopTitle : previewTitle));
        };
        request_.preview->onError = [alive, this](const std::string& problem) {
            if (!alive.lock()) return;
            // Remembered so that startPreview can later tell the preview's own message from others
            // and clear only that one.
            previewProblem_ = problem;
            showMessage(problem, true);
        };
    }
    if (request_.voicesInstalled != nullptr) {
        // Passing nullopt keeps the chosen voice and only fills the popup again with the packs
        // installed now.
        connect(request_.voicesInstalled, &NaturalVoicesInstalledSignal::MurmelNaturalVoicesInstalled, this,
                [this] { refreshVoices(std::nullopt); });
    }
    connect(&ReadingPreferencesSignal::shared(), &ReadingPreferencesSignal::MurmelReadingPreferencesChanged, this,
            [this] { applyPreferences(); });
    applyPreferences();
    list_->reload();
}

// The preview is held by a shared pointer and can outlive the pane, so the callbacks set in the
// constructor are taken back here.
ReadingPane::~ReadingPane() {
    if (request_.preview) {
        request_.preview->onChange = nullptr;
        request_.preview->onError = nullptr;
    }
}

// Lays out the form card above the list and wires the controls. Everything ends up under
// dropView_, through which drops and the share key reach the pane. Called once, from the
// constructor, after list_ is made.
QWidget* ReadingPane::makeContent() {
    // Row 1: the field and Choose File….
    field_->setObjectName(QStringLiteral("readingField"));
    field_->setPlaceholderText(
        QStringLiteral("Paste a link, or drop a PDF, Word, HTML, Markdown or text file here"));
    field_->setAccessibleName(QStringLiteral("Link or file to read"));
    // textEdited is sent for the user's edits only, not for setText or clear. Code that changes
    // the field itself therefore has to set the button's state too, as takeAnswer and makeTask do.
    connect(field_, &QLineEdit::textEdited, this, [this] { fieldEdited(); });
    // Return follows the button's state, so it does nothing for a blank field or while makeAudio
    // has the button disabled.
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        if (makeButton_->isEnabled()) makeAudio();
    });
    chooseButton_->setToolTip(QStringLiteral("Choose one or more documents to read"));
    connect(chooseButton_, &QPushButton::clicked, this, [this] { chooseFile(); });
    auto* rowOne = new QHBoxLayout;
    rowOne->setSpacing(8);
    rowOne->addWidget(field_, 1);
    rowOne->addWidget(chooseButton_);

    // Row 2: the voice and its preview.
    voicePopup_->setAccessibleName(QStringLiteral("Voice"));
    voicePopup_->setMinimumWidth(140);
    // Only the choice is recorded here; it is used by the next addTask and by later refreshes of
    // the popup.
    voicePopup_->onChoose = [alive = std::weak_ptr<bool>(alive_), this](const std::optional<std::string>& id) {
        if (alive.lock()) chosenVoice_ = id;
    };
    previewButton_->setToolTip(QStringLiteral("Hear a short sample with this voice and speed; press again to stop"));
    connect(previewButton_, &QPushButton::clicked, this, [this] { togglePreview(); });
    auto* rowTwo = new QHBoxLayout;
    rowTwo->setSpacing(8);
    rowTwo->addWidget(readingPaneRowLabel("Voice"));
    rowTwo->addWidget(voicePopup_);
    rowTwo->addWidget(previewButton_);
    rowTwo->addStretch(1);

    // Row 3: the speed, 0.8× to 1.4× in steps of 0.1, and Make Audio.
    speedSlider_->setObjectName(QStringLiteral("readingSpeed"));
    // The slider counts tenths because it holds whole numbers: 8 stands for 0.8 and 14 for 1.4,
    // and speed() divides by 10.
    speedSlider_->setRange(8, 14);
    speedSlider_->setSingleStep(1);
    speedSlider_->setPageStep(1);
    speedSlider_->setTickInterval(1);
    speedSlider_->setTickPosition(QSlider::TicksBelow);
    // Set before valueChanged is connected, so the starting value does not run speedChanged.
    speedSlider_->setValue(10);
    speedSlider_->setMinimumWidth(70);
    speedSlider_->setMaximumWidth(150);
    speedSlider_->setAccessibleName(QStringLiteral("Speed"));
    connect(speedSlider_, &QSlider::valueChanged, this, [this] { speedChanged(); });
    speedLabel_->setFont(readingPaneSmallFont(*speedLabel_));
    makeButton_->setObjectName(QStringLiteral("makeAudio"));
    makeButton_->setToolTip(QStringLiteral("Make one audio file of the link or file (Return)"));
    makeButton_->setEnabled(false);
    connect(makeButton_, &QPushButton::clicked, this, [this] { makeAudio(); });
    auto* rowThree = new QHBoxLayout;
    rowThree->setSpacing(8);
    rowThree->addWidget(readingPaneRowLabel("Speed"));
    rowThree->addWidget(speedSlider_, 1);
    rowThree->addWidget(speedLabel_);
    rowThree->addStretch(1);
    rowThree->addWidget(makeButton_);

    // Row 4: the message line.
    messageLabel_->setObjectName(QStringLiteral("readingMessage"));
    messageLabel_->setWordWrap(true);
    messageLabel_->setFont(readingPaneSmallFont(*messageLabel_));
    messageLabel_->hide();

    auto* card = new CardView;
    card->setAccessibleName(QStringLiteral("New reading"));
    auto* form = new QVBoxLayout(card);
    form->setContentsMargins(16, 14, 16, 14);
    form->setSpacing(10);
    form->addLayout(rowOne);
    form->addLayout(rowTwo);
    form->addLayout(rowThree);
    form->addWidget(messageLabel_);

    // The list, its empty state over it, and the footer.
    KeyTableView* const table = list_->table();
    // The layout sits on the viewport and not on the table, so the empty view is centred over the
    // area where rows appear.
    auto* overlay = new QVBoxLayout(table->viewport());
    overlay->addWidget(list_->emptyView(), 0, Qt::AlignCenter);
    auto* footerRow = new QHBoxLayout;
    footerRow->addWidget(list_->footer(), 1);
    footerRow->addWidget(list_->openFolderButton());

    dropView_ = new ReadingDropView;
    auto* stack = new QVBoxLayout(dropView_);
    stack->setContentsMargins(24, 18, 24, 12);
    stack->setSpacing(8);
    stack->addWidget(readingPaneHeading("New reading"));
    stack->addWidget(card);
    stack->addSpacing(12);
    stack->addWidget(readingPaneHeading("Readings"));
    stack->addWidget(table, 1);
    stack->addLayout(footerRow);

    const std::weak_ptr<bool> alive = alive_;
    // Tests a drop by the same rule that take applies, so an offer accepted while hovering is not
    // refused for being blank when it is let go.
    dropView_->accepts = [alive](const QMimeData& data) {
        return alive.lock() && !ReadingOffer::of(data).isEmpty();
    };
    dropView_->onDrop = [alive, this](const QMimeData& data) { return alive.lock() && take(ReadingOffer::of(data)); };
    dropView_->onShareKey = [alive, this] { return alive.lock() && list_->shareSelected(); };
    return dropView_;
}

QWidget* ReadingPane::preferredFirstResponder() const { return field_; }

double ReadingPane::speed() const { return speedSlider_->value() / 10.0; }

// Without a text the line is emptied and hidden, and problem then has no effect. A text is
// coloured as a problem or in the quieter placeholder colour.
void ReadingPane::showMessage(const std::optional<std::string>& text, bool problem) {
    messageProblem_ = text && problem;
    messageLabel_->setText(QString::fromStdString(text.value_or(std::string())));
    QPalette palette = messageLabel_->palette();
    palette.setColor(QPalette::WindowText,
                     messageProblem_ ? QColor(orange) : this->palette().color(QPalette::PlaceholderText));
    messageLabel_->setPalette(palette);
    messageLabel_->setVisible(text.has_value());
}

// Spaces alone do not count as input. Only emptiness is judged here; whether the text is a usable
// link or file is found out by makeTask.
void ReadingPane::applyEnablingRule() { makeButton_->setEnabled(!field_->text().trimmed().isEmpty()); }

// Raising the generation makes a parse still under way drop its answer, since the field no longer
// says what was parsed. The old message goes too, as it spoke of the earlier text.
void ReadingPane::fieldEdited() {
    inputGeneration_ += 1;
    applyEnablingRule();
    showMessage(std::nullopt, false);
}

// The button is disabled until makeTask has its answer, so a second press does not add the same
// reading twice. The text is copied and the generation raised before the launch, so that the task
// can recognise its own input later.
void ReadingPane::makeAudio() {
    const std::string text = field_->text().toStdString();
    makeButton_->setEnabled(false);
    inputGeneration_ += 1;
    (void)launch(request_.main, makeTask(alive_, this, text, inputGeneration_));
}

Task<void> ReadingPane::makeTask(std::weak_ptr<bool> alive, ReadingPane* pane, std::string text,
                                 std::uint64_t generation) {
    if (!alive.lock()) co_return;
    std::optional<ReadingSourceParser::Parsed> answer;
    try {
        Task<ReadingSourceParser::Parsed> parsing =
            offload([text, check = pane->request_.isDirectory](std::stop_token) {
                return ReadingSourceParser::parse(text, check);
            });
        answer = co_await std::move(parsing);
    } catch (...) {
        // A parse that threw leaves no answer: nothing is added or shown, and the end of the task
        // only sets the button again.
        answer.reset();
    }
    // An edit, another make or an offer has come since, so this answer belongs to input that no
    // longer counts.
    if (!alive.lock() || pane->inputGeneration_ != generation) co_return;
    if (answer) {
        if (const auto* problem = std::get_if<ReadingSourceProblem>(&*answer)) {
            pane->showMessage(problem->message, true);
        } else {
            Task<bool> adding = addTask(alive, pane, {std::get<ReadingSource>(*answer)});
            const bool added = co_await std::move(adding);
            if (!alive.lock()) co_return;
            // The field may have been edited while the reading was added. It is cleared only if it
            // still holds the text that was made, so newer typing is not lost.
            if (added && pane->field_->text().toStdString() == text) pane->field_->clear();
        }
    }
    // clear() sends no textEdited, so the button has to be set by hand: disabled after a success,
    // enabled again when a text remains to be corrected.
    pane->applyEnablingRule();
}

// Adds the sources one after another and answers whether all were accepted. At the first failure
// it shows the error and stops; readings added before that stay in place.
Task<bool> ReadingPane::addTask(std::weak_ptr<bool> alive, ReadingPane* pane, std::vector<ReadingSource> sources) {
    if (!alive.lock()) co_return false;
    const std::shared_ptr<ReadingController> controller = pane->request_.controller;
    // Voice and speed are read once, before the first await, so a whole batch gets the same ones
    // even if the user moves the slider meanwhile.
    const std::optional<std::string> voice = pane->chosenVoice_;
    const double speed = pane->speed();
    std::optional<UUID> last;
    for (ReadingSource& source : sources) {
        std::exception_ptr failure;
        try {
            Task<UUID> adding = controller->add(std::move(source), voice, speed, std::nullopt);
            last = co_await std::move(adding);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            if (alive.lock()) pane->showMessage(errorDescription(failure), true);
            co_return false;
        }
    }
    // The readings were added even though the pane has gone, so the answer is still true; only
    // selecting and telling are left out.
    if (!alive.lock()) co_return true;
    if (last) pane->list_->select(*last);
    // The loop moved the elements out but did not shrink the vector, so size() is still the number
    // of readings added.
    pane->showMessage(sources.size() == 1 ? std::string(addedOne)
                                          : "Added " + std::to_string(sources.size()) +
                                                " readings; they are made one after another.",
                      false);
    co_return true;
}

// True means that the offer was taken up, not that it holds something readable; that is found out
// later in takeTask. A blank offer is refused before the generation is raised, so it does not
// disturb a make under way.
bool ReadingPane::take(const ReadingOffer& offer) {
    if (offer.isEmpty()) return false;
    inputGeneration_ += 1;
    (void)launch(request_.main, takeTask(alive_, this, offer, inputGeneration_));
    return true;
}

Task<void> ReadingPane::takeTask(std::weak_ptr<bool> alive, ReadingPane* pane, ReadingOffer offer,
                                 std::uint64_t generation) {
    if (!alive.lock()) co_return;
    ReadingSourceParser::Gathered gathered;
    try {
        Task<ReadingSourceParser::Gathered> parsing =
            offload([offer = std::move(offer), check = pane->request_.isDirectory](std::stop_token) {
                return ReadingSourceParser::sources(offer.files, offer.urls, offer.strings, check);
            });
        gathered = co_await std::move(parsing);
    } catch (...) {
        co_return;
    }
    if (!alive.lock() || pane->inputGeneration_ != generation) co_return;
    // One source or none goes to takeAnswer, which lets the user look at it and press Make Audio.
    // Two or more do not fit the field and are added at once.
    if (gathered.sources.size() < 2) {
        pane->takeAnswer(std::move(gathered.sources), std::move(gathered.problems));
        co_return;
    }
    Task<bool> adding = addTask(alive, pane, std::move(gathered.sources));
    const bool added = co_await std::move(adding);
    // Shown last, so it replaces addTask's message of success. With two good files and one bad,
    // two readings are added and the line tells of the bad one.
    if (added && alive.lock() && !gathered.problems.empty()) pane->showMessage(gathered.problems.front().message, true);
}

// Puts a lone source into the field without making it. When nothing usable was found, the field
// stays as it is and the first problem is shown.
void ReadingPane::takeAnswer(std::vector<ReadingSource> sources, std::vector<ReadingSourceProblem> problems) {
    if (sources.empty()) {
        if (!problems.empty()) showMessage(problems.front().message, true);
        return;
    }
    field_->setText(QString::fromStdString(sources.front().fieldText()));
    // setText does not send textEdited, so fieldEdited does not run and the button has to be
    // enabled here.
    makeButton_->setEnabled(true);
    if (window() != nullptr) field_->setFocus();
    if (!problems.empty()) {
        showMessage(problems.front().message, true);
    } else {
        showMessage(std::string(chooseHint), false);
    }
}

std::string ReadingPane::fileDialogInstruction() {
    return "Choose " + std::string(ReadingSourceParser::kinds) + " to read aloud.";
}

void ReadingPane::chooseFile() {
    if (window() == nullptr || !isVisible()) return;
    QStringList patterns;
    // Builds the dialog's filter from the extensions the loader supports, so that the two cannot
    // drift apart: pdf becomes *.pdf, and the patterns are joined by spaces as Qt expects.
    for (const std::string_view extension : DocumentLoader::supportedExtensions) {
        patterns << QStringLiteral("*.") + QString::fromUtf8(extension.data(), static_cast<qsizetype>(extension.size()));
    }
    auto* dialog = new QFileDialog(window());
    dialog->setObjectName(QStringLiteral("readingFileDialog"));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilter(QStringLiteral("Documents (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    FileDialogInstruction::show(*dialog, QString::fromUtf8(fileDialogTitle),
                                QString::fromStdString(fileDialogInstruction()));
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const std::weak_ptr<bool> alive = alive_;
    // The files the dialog hands over: filesSelected is what every kind of
    // file dialog sends (Qt's own sends no urlsSelected).
    connect(dialog, &QFileDialog::filesSelected, this, [alive, this](const QStringList& files) {
        if (!alive.lock()) return;
        // The dialog gives paths, while an offer holds encoded file URLs. After this conversion
        // chosen files take the same way as dropped ones.
        ReadingOffer offer;
        for (const QString& file : files) {
            offer.files.push_back(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded).toStdString());
        }
        (void)take(offer);
    });
    dialog->open();
}

// A clipboard that gives no data is treated like an empty offer, and both end in a beep.
void ReadingPane::paste() {
    const QMimeData* const data = QGuiApplication::clipboard()->mimeData();
    const ReadingOffer offer = data != nullptr ? ReadingOffer::of(*data) : ReadingOffer{};
    if (offer.isEmpty()) {
        if (request_.beep) {
            request_.beep();
        } else {
            QApplication::beep();
        }
        return;
    }
    (void)take(offer);
}

void ReadingPane::keyPressEvent(QKeyEvent* event) {
    // Reached when the focused child did not take the key. The text field handles its own paste,
    // so this serves a focus elsewhere in the pane.
    if (event->matches(QKeySequence::Paste)) {
        paste();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The two optionals mean different things. An empty outer one keeps the present choice; a filled
// outer one with an empty inner one sets the choice to no particular voice.
void ReadingPane::refreshVoices(const std::optional<std::optional<std::string>>& selecting) {
    if (selecting) chosenVoice_ = *selecting;
    voicePopup_->update(chosenVoice_, request_.installedPacks ? request_.installedPacks() : std::set<NaturalVoicePack>{});
}

void ReadingPane::applyPreferences() {
    const ReadingPreferences& preferences = request_.controller->preferences();
    // The voice is wrapped explicitly, so that a preference without a voice arrives as a choice
    // and not as the request to keep the old one.
    refreshVoices(std::optional<std::optional<std::string>>(preferences.voice()));
    {
        // Blocked so that setValue does not run speedChanged, which would restart a sample being
        // played. The label is therefore written by hand below. The value is rounded to the
        // nearest tenth: 1.26 gives 12.6, then 13, which reads as 1.3.
        const QSignalBlocker quiet(speedSlider_);
        speedSlider_->setValue(static_cast<int>(std::lround(ReadingSpeed::clamped(preferences.speed()) * 10)));
    }
    speedLabel_->setText(QString::fromStdString(ReadingSpeed::label(speed())));
    list_->footer()->setText(QString::fromStdString(request_.controller->notice().value_or(footerText())));
}

void ReadingPane::speedChanged() {
    speedLabel_->setText(QString::fromStdString(ReadingSpeed::label(speed())));
    // A sample being heard starts again, so that the user hears the new speed at once; when none
    // is busy, moving the slider stays silent.
    if (request_.preview && request_.preview->isBusy()) startPreview();
}

void ReadingPane::togglePreview() {
    if (!request_.preview) return;
    if (request_.preview->isBusy()) {
        request_.preview->stop();
        return;
    }
    // The reading is paused and not stopped, so the sample is not heard over it and its place is
    // kept.
    request_.player->pause();
    startPreview();
}

void ReadingPane::startPreview() {
    // Clears the line only if it still shows the preview's own last problem. A message that has
    // replaced it since, about an added reading for instance, stays.
    if (previewProblem_ && messageLabel_->isVisible() && messageLabel_->text().toStdString() == *previewProblem_) {
        showMessage(std::nullopt, false);
    }
    previewProblem_.reset();
    request_.preview->speak(voicePopup_->selectedID(), speed());
}

// A notice from the controller takes precedence over the usual text about where the files are
// saved.
std::string ReadingPane::footerText() const {
    if (const std::optional<std::string>& notice = request_.controller->notice()) return *notice;
    return "Audio files are saved in " + ReadingOutput::homeAbbreviated(request_.controller->preferences().folder()) +
           ". Nothing is uploaded; only the page you paste and, if you choose, the natural voices are fetched.";
}

// The controller checks again before the list reloads, so that the rows show its findings. The
// watch is installed once, and only when the pane sits inside another window: window() gives the
// pane itself while it has no parent, and a later showing then tries again.
void ReadingPane::sectionDidShow() {
    refreshVoices(std::nullopt);
    request_.controller->recheck();
    list_->reload();
    if (!watchingWindow_ && window() != nullptr && window() != this) {
        watchingWindow_ = true;
        const std::weak_ptr<bool> alive = alive_;
        new ReadingWindowWatch(window(), [alive, this] {
            if (alive.lock()) windowClosed();
        });
    }
}

void ReadingPane::windowClosed() {
    const std::optional<UUID> loaded = request_.player->entryID();
    // Playback goes on only if a reading is loaded and playsWithoutWindow is set and says yes to
    // it; in the other cases the player is stopped.
    if (!(loaded && playsWithoutWindow && playsWithoutWindow(*loaded))) request_.player->stop();
    if (request_.preview) request_.preview->stop();
    list_->windowClosed();
}

// Leaving the section ends a voice sample, but the player is not touched, so a reading can be
// heard while another section is open.
void ReadingPane::sectionDidHide() {
    if (request_.preview) request_.preview->stop();
}

// Files may have been moved or deleted while another window was in front, so the state is checked
// again before the rows are reloaded.
void ReadingPane::sectionWindowDidBecomeKey() {
    request_.controller->recheck();
    list_->reload();
}

}  // namespace auren
