/*
 * Builds the tidy-up pane and runs its two kinds of work: tidying a text, and installing or
 * removing the model. Both go through callbacks in `actions_`, which may be unset, and report back
 * later through completions that first check the pane still exists. `running_` marks a tidy-up and
 * `installing_` a model change; each start is refused while either is set. `showModel` derives the
 * buttons and the model line from these two and the model's status, so it is called after they
 * change. `showResult` does the same for the result box, its summary and the copy button.
 */
#include "AurenApp/MainWindow/Tidy/TidyPane.hpp"

#include <exception>
#include <utility>

#include <QFileDialog>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include "AurenAppModel/MainWindow/Tidy/TidyTexts.hpp"
#include "AurenApp/MainWindow/Widgets/FileDialogInstruction.hpp"
#include "AurenApp/MainWindow/Widgets/WrappingRowView.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/TextRepair/TidyModel.hpp"
#include "AurenMeeting/Live/Launch/CommandHandle.hpp"

namespace auren {

// A string_view need not end in a null byte, so its length is passed along.
static QString tidyPaneText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

static QLabel* tidyPaneTitle(const char* title) {
    auto* label = new QLabel(QString::fromUtf8(title));
    QFont font = label->font();
    font.setPointSize(13);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

static QLabel* tidyPaneLine(const QString& accessible) {
    auto* label = new QLabel;
    QFont font = label->font();
    font.setPointSize(12);
    label->setFont(font);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    // These lines carry names and error messages, which must not be read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setAccessibleName(accessible);
    return label;
}

static QPushButton* tidyPaneButton(const char* title, const char* toolTip = nullptr) {
    auto* button = new QPushButton(QString::fromUtf8(title));
    if (toolTip != nullptr) button->setToolTip(QString::fromUtf8(toolTip));
    // Inside a dialog, an auto-default button would be pressed by Return.
    button->setAutoDefault(false);
    return button;
}

// `build` has to come first, since the other two write to the controls it creates.
TidyPane::TidyPane(Actions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions)) {
    build();
    showModel();
    showResult(std::nullopt);
}

TidyPane::~TidyPane() = default;

// Most widgets are created without a parent; adding them to a layout inside `document` gives them
// one, which then owns them. The signals are connected last, when every control exists.
void TidyPane::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* document = new QWidget;
    auto* stack = new QVBoxLayout(document);
    stack->setContentsMargins(24, 18, 24, 18);
    stack->setSpacing(10);
    scroll->setWidget(document);

    Controls& c = controls_;
    c.model = tidyPaneLine(QStringLiteral("Model"));
    c.install = tidyPaneButton(
        "Install Qwen\u2026", "Download Qwen3.5 9B (about 5.7 GB) from the model hub; it runs on this computer");
    const std::string fromFileTip =
        "Copy " + std::string(TidyModel::fileName) + ", already on this computer, instead of downloading it";
    c.fromFile = tidyPaneButton("Use a File Already Downloaded\u2026", fromFileTip.c_str());
    c.remove = tidyPaneButton("Remove Qwen\u2026");
    auto* setupRow = new WrappingRowView({c.install, c.fromFile, c.remove}, 8, 8);
    QSizePolicy rowPolicy = setupRow->sizePolicy();
    rowPolicy.setVerticalPolicy(QSizePolicy::Minimum);
    setupRow->setSizePolicy(rowPolicy);

    // Generic because the two text views share no base class that offers `document()`.
    const auto textView = [](auto* view, const QString& accessible) {
        QFont font = view->font();
        font.setPointSize(14);
        view->setFont(font);
        view->setFrameShape(QFrame::StyledPanel);
        view->setAccessibleName(accessible);
        view->document()->setDocumentMargin(6);
    };
    c.input = new QPlainTextEdit;
    textView(c.input, QStringLiteral("Text to tidy"));
    c.input->setFixedHeight(160);
    // Tab moves on to the buttons instead of typing a tab, so the keyboard can leave the box.
    c.input->setTabChangesFocus(true);

    c.tidy = tidyPaneButton("Tidy Up", "Tidy the text with the model on this computer (Ctrl+Return)");
    c.cancel = tidyPaneButton("Cancel");
    c.last = tidyPaneButton("Last Dictation", "Put the newest dictation in the box, replacing what is there");
    auto* runRow = new QHBoxLayout;
    runRow->setSpacing(8);
    runRow->addWidget(c.tidy);
    runRow->addWidget(c.cancel);
    runRow->addWidget(c.last);
    runRow->addStretch(1);

    c.status = tidyPaneLine(QStringLiteral("Status"));
    c.result = new QTextEdit;
    textView(c.result, QStringLiteral("Tidied text"));
    c.result->setReadOnly(true);
    // Nothing can be selected here, so a copy by hand cannot pick up the struck-through words;
    // copying goes through the button.
    c.result->setTextInteractionFlags(Qt::NoTextInteraction);
    c.result->setMinimumHeight(220);
    c.summary = tidyPaneLine(QStringLiteral("Summary"));
    c.copy = tidyPaneButton("Copy Tidied Text", "Copy the tidied text, without the struck-through words");

    stack->addWidget(tidyPaneTitle("Model"));
    stack->addWidget(c.model);
    stack->addWidget(setupRow);
    // The stack already puts 10 between widgets, so 12 more makes a gap of 22 before a new title.
    // The 18 - 10 below works the same way.
    stack->addSpacing(22 - 10);
    stack->addWidget(tidyPaneTitle("Text"));
    stack->addWidget(c.input);
    stack->addLayout(runRow);
    stack->addWidget(c.status);
    stack->addSpacing(18 - 10);
    stack->addWidget(tidyPaneTitle("Tidied"));
    stack->addWidget(c.result, 1);
    stack->addWidget(c.summary);
    stack->addWidget(c.copy, 0, Qt::AlignLeft);

    c.cancel->hide();
    c.copy->setEnabled(false);

    connect(c.install, &QPushButton::clicked, this, [this] { install(); });
    connect(c.fromFile, &QPushButton::clicked, this, [this] { installFromFile(); });
    connect(c.remove, &QPushButton::clicked, this, [this] { remove(); });
    connect(c.tidy, &QPushButton::clicked, this, [this] { tidy(); });
    connect(c.cancel, &QPushButton::clicked, this, [this] { cancel(); });
    connect(c.last, &QPushButton::clicked, this, [this] { loadLast(); });
    connect(c.copy, &QPushButton::clicked, this, [this] { copyTidied(); });
    // Return and the keypad's Enter are different keys to Qt, so each needs its own shortcut.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(keys, this);
        // The shortcut works only while the focus is in this pane or one of its children.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            // The shortcut belongs to the pane and not to the button, so it has to check the
            // button's state itself.
            if (controls_.tidy->isEnabled()) tidy();
        });
    }
}

QWidget* TidyPane::preferredFirstResponder() const { return controls_.input; }

// Without a callback the model counts as not installed, which keeps the install buttons on show.
DeepModelStatus TidyPane::modelStatus() const {
    return actions_.modelStatus ? actions_.modelStatus() : DeepModelStatus::notInstalled;
}

std::optional<std::string> TidyPane::modelName() const {
    return actions_.modelName ? actions_.modelName() : std::nullopt;
}

void TidyPane::setStatus(const std::string& text) { controls_.status->setText(tidyPaneText(text)); }

// Sets each model and run control afresh from the current state, so it can be called at any time.
// It also rewrites the model line, so a failure text put there lasts only until the next call.
void TidyPane::showModel() {
    const DeepModelStatus status = modelStatus();
    // `installing_` holds the progress line of a removal too, so it stands for any change to the
    // model.
    const bool busy = installing_.has_value() || running_ != nullptr;
    // The status can say downloading while `installing_` is empty; the setup buttons are disabled
    // then as well.
    const bool settable = status != DeepModelStatus::downloading && !busy;
    Controls& c = controls_;
    const std::optional<std::string> name = status == DeepModelStatus::installed ? modelName() : std::nullopt;
    c.model->setText(tidyPaneText(TidyTexts::modelLine(status, installing_, name)));
    c.remove->setText(tidyPaneText(TidyTexts::removeTitle(name)));
    c.install->setHidden(status == DeepModelStatus::installed);
    c.fromFile->setHidden(status == DeepModelStatus::installed);
    c.remove->setHidden(status != DeepModelStatus::installed);
    c.install->setEnabled(settable);
    c.fromFile->setEnabled(settable);
    c.remove->setEnabled(settable);
    // The model's status plays no part here: with none installed, the button still works.
    c.tidy->setEnabled(running_ == nullptr && !installing_);
    c.cancel->setHidden(running_ == nullptr);
    c.last->setEnabled(running_ == nullptr);
}

// Keeps the review as well as drawing it, because `copyTidied` takes its text from there. None
// empties the box, the summary and the accessible description together.
void TidyPane::showResult(std::optional<TidyReview> review) {
    review_ = std::move(review);
    Controls& c = controls_;
    c.copy->setEnabled(review_.has_value());
    c.result->clear();
    if (!review_) {
        c.result->setAccessibleDescription(QString());
        c.summary->clear();
        return;
    }
    QTextCursor cursor(c.result->document());
    QFont font = c.result->font();
    font.setPointSize(14);
    for (const TidyReview::Segment& segment : review_->segments()) {
        // A new format for each segment keeps an underline or strike from running on into the next
        // one.
        QTextCharFormat format;
        format.setFont(font);
        format.setForeground(c.result->palette().color(QPalette::Text));
        if (segment.kind == TidyReview::Segment::Kind::added) {
            format.setFontUnderline(true);
            format.setForeground(QColor(0x28, 0xA7, 0x45));
        } else if (segment.kind == TidyReview::Segment::Kind::removed) {
            format.setFontStrikeOut(true);
            format.setForeground(QColor(0xE0, 0x32, 0x2E));
        }
        cursor.insertText(tidyPaneText(segment.text), format);
    }
    // Colour and strike-through mean nothing to a screen reader, so the review's spoken form is
    // given as the description.
    c.result->setAccessibleDescription(tidyPaneText(review_->spokenText()));
    c.summary->setText(tidyPaneText(review_->summary()));
}

void TidyPane::load(const std::string& text) {
    if (running_) {
        setStatus(std::string(TidyTexts::running));
        return;
    }
    controls_.input->setPlainText(tidyPaneText(text));
    // The old result belongs to the text just replaced.
    showResult(std::nullopt);
    controls_.status->clear();
}

// Starts a run and returns; the result comes through the completion. Text that `inputProblem`
// objects to ends it before anything has changed but the status line.
void TidyPane::tidy() {
    if (running_ || installing_) return;
    const std::string text = controls_.input->toPlainText().toStdString();
    if (const std::optional<std::string> problem = TidyTexts::inputProblem(text)) {
        setStatus(*problem);
        return;
    }
    // The completion carries this number. If a start takes 1 and Cancel raises it to 2, a late
    // result with 1 no longer matches and is dropped; the next start takes 3.
    const std::uint64_t generation = ++generation_;
    // Chosen only for the wording of the status line; the action is not told which engine was
    // picked.
    const TidyCommand::Engine engine =
        modelStatus() == DeepModelStatus::installed ? TidyCommand::Engine::qwen : TidyCommand::Engine::apple;
    std::shared_ptr<CommandHandle> handle;
    try {
        if (!actions_.tidy) throw AurenError::unavailable("Murmel is quitting.");
        handle = actions_.tidy(text, [pane = QPointer<TidyPane>(this), generation](
                                         CommandResult<TidyCommand::Outcome> result) {
            if (!pane || pane->generation_ != generation) return;
            // Cleared before `finished`, whose `showModel` would otherwise still see a run and
            // keep Cancel on show.
            pane->running_.reset();
            pane->finished(result);
        });
    } catch (...) {
        setStatus("Cannot tidy: " + errorDescription(std::current_exception()));
        return;
    }
    running_ = std::move(handle);
    setStatus(TidyTexts::tidying(engine, modelName()));
    showResult(std::nullopt);
    // The box is locked for the run, so the text on show stays the one being tidied.
    controls_.input->setReadOnly(true);
    showModel();
}

void TidyPane::endRun() {
    controls_.input->setReadOnly(false);
    showModel();
}

void TidyPane::finished(const CommandResult<TidyCommand::Outcome>& result) {
    endRun();
    setStatus(TidyTexts::finished(result, modelName()));
    // With no outcome, or nothing tidied, there is no review to show; the status line set above
    // says how it ended.
    if (!result.outcome || result.outcome->nothingTidied()) {
        showResult(std::nullopt);
        return;
    }
    showResult(TidyReview(result.outcome->text, result.outcome->changes));
}

void TidyPane::cancel() {
    // Raised before the process is told to stop, so a completion brought on by the stop is already
    // out of date.
    ++generation_;
    if (running_) running_->terminate();
    // Must come before `endRun`, which reads `running_` to decide which buttons to show.
    running_.reset();
    endRun();
    setStatus(std::string(TidyTexts::cancelled));
}

void TidyPane::loadLast() {
    if (running_) return;
    const std::optional<std::string> text = actions_.lastDictation ? actions_.lastDictation() : std::nullopt;
    // An empty dictation counts as none, so the text in the box is kept.
    if (text && !text->empty()) {
        load(*text);
    } else {
        setStatus(std::string(TidyTexts::noDictation));
    }
}

void TidyPane::copyTidied() {
    if (!review_ || review_->text().empty()) return;
    // A missing copy action and one that answers false give the same failure message.
    const bool copied = actions_.copy && actions_.copy(review_->text());
    setStatus(std::string(copied ? TidyTexts::copied : TidyTexts::copyFailed));
}

void TidyPane::install() { startInstall(std::nullopt); }

std::string TidyPane::fileDialogInstruction() {
    return "Choose " + std::string(TidyModel::fileName) + ". It is checked, then copied; your file stays where it is.";
}

void TidyPane::installFromFile() {
    // The dialog is modal to the pane's window, so none is opened while the pane is hidden.
    if (!isVisible()) return;
    auto* dialog = new QFileDialog(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFileMode(QFileDialog::ExistingFile);
    FileDialogInstruction::show(*dialog, QString::fromUtf8(fileDialogTitle), tidyPaneText(fileDialogInstruction()));
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Use File"));
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& file) {
        if (!file.isEmpty()) startInstall(std::filesystem::path(file.toStdString()));
    });
    // Returns at once; the choice arrives through the signal, and a dismissed dialog starts
    // nothing.
    dialog->open();
}

// Serves both ways to install: with a file it is used, with none the model is downloaded. True
// from the action means only that the work began; its end comes through the last callback.
void TidyPane::startInstall(const std::optional<std::filesystem::path>& file) {
    if (installing_ || running_) return;
    // Set before the action is called, because the progress callback ignores lines while this is
    // empty.
    installing_ = file ? TidyTexts::checkingFile(file->filename().string()) : std::string(TidyTexts::startingDownload);
    const QPointer<TidyPane> pane(this);
    const bool started =
        actions_.install &&
        actions_.install(
            file,
            [pane](const std::string& line) {
                // A line that arrives after the end is dropped; storing it would make the pane
                // busy again with nothing left to clear it.
                if (!pane || !pane->installing_) return;
                pane->installing_ = line;
                pane->showModel();
            },
            [pane](const std::optional<std::string>& failure) {
                if (!pane) return;
                pane->installing_.reset();
                pane->showModel();
                // Must follow `showModel`, which would overwrite the failure with the ordinary
                // model line.
                if (failure) pane->controls_.model->setText(tidyPaneText(TidyTexts::notInstalled(*failure)));
            });
    if (started) {
        showModel();
        return;
    }
    installing_.reset();
    showModel();
    controls_.model->setText(tidyPaneText(TidyTexts::installCannotStart));
}

// Only asks; `removeConfirmed` does the work once the Remove button has been clicked.
void TidyPane::remove() {
    if (!isVisible() || installing_ || running_) return;
    auto* question = new QMessageBox(window());
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->setWindowModality(Qt::WindowModal);
    question->setIcon(QMessageBox::Warning);
    question->setText(tidyPaneText("Remove " + TidyTexts::modelName(modelName()) + "?"));
    question->setInformativeText(QStringLiteral(
        "Its file (about 5.7 GB) is deleted from Murmel's folder. Tidy Up then needs its model again: install it "
        "with murmel setup --tidy-model, or install Qwen here at any time."));
    QPushButton* removing = question->addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
    question->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Return therefore confirms the removal.
    question->setDefaultButton(removing);
    connect(question, &QMessageBox::buttonClicked, this, [this, removing](QAbstractButton* button) {
        if (button == removing) removeConfirmed();
    });
    question->open();
}

void TidyPane::removeConfirmed() {
    // Checked again because the question does not block, and the state may have changed while it
    // was open.
    if (installing_ || running_) return;
    // Borrows the install's progress line, so the same checks hold off a tidy-up or an install
    // until the removal ends.
    installing_ = std::string(TidyTexts::removing);
    showModel();
    const QPointer<TidyPane> pane(this);
    const bool started = actions_.remove && actions_.remove([pane](const std::optional<std::string>& failure) {
        if (!pane) return;
        pane->installing_.reset();
        pane->showModel();
        if (failure) pane->controls_.model->setText(tidyPaneText(TidyTexts::notRemoved(*failure)));
    });
    // From here on the completion clears the busy state; the lines below run only when the removal
    // never began.
    if (started) return;
    installing_.reset();
    showModel();
    controls_.model->setText(tidyPaneText(TidyTexts::removeCannotStart));
}

}  // namespace auren
