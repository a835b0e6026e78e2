/*
 * Drives the tidy-up pane through its real buttons and text boxes, with recording fakes behind it,
 * and checks what the user would read. A test sets the fakes' state, clicks or calls the pane,
 * answers a stored callback by hand and then reads the labels, so no model runs and nothing is
 * downloaded. Because the callbacks are kept, a test can act between a start and its end, or
 * answer runs late and out of order. Runs count from 0 in the order their starts were accepted,
 * and that number picks the completion to answer.
 */
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>

#include "TitleBarFit.hpp"
#include "AurenApp/MainWindow/Tidy/TidyPane.hpp"
#include "AurenAppModel/MainWindow/Tidy/TidyTexts.hpp"
#include "AurenAppModel/Dictation/TidyReview.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenMeeting/Live/Launch/CommandHandle.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace TidyPaneTests {

using Result = CommandResult<TidyCommand::Outcome>;

// A pane in a window of its own over actions that record what they are
// asked and keep their callbacks for the test to answer.
struct ShownTidy {
    // Members are initialised in the order they are declared, and a QWidget needs the application
    // object to exist already. This therefore stays above `window`. The comma expression only
    // gives the call a value to store.
    bool applicationMade = (apptests::testApplication(), true);
    QWidget window;
    // Owned by `window` as its Qt parent, so nothing here deletes it.
    TidyPane* pane = nullptr;
    // The pane reads this through a callback. A change made after construction shows up only when
    // the pane asks again, for example at sectionDidShow(), at the start of a tidy-up or at the
    // end of a set-up.
    DeepModelStatus status = DeepModelStatus::notInstalled;
    // The installed model's name its install recorded.
    std::optional<std::string> recordedName;
    // The tidy-ups asked for, with their completions and handles.
    std::vector<std::string> texts;
    // Grows in step with `texts` and `handles`: run 1 is entry 1 in all three. A start that throws
    // adds to none of them.
    std::vector<TidyPane::TidyCompletion> completions;
    std::vector<std::shared_ptr<CommandHandle>> handles;
    // What a start throws, when set.
    std::optional<std::string> startFailure;
    // The installations and removals asked for.
    bool setupStarts = true;
    // An entry without a path is a download; an entry with one is an installation from that file.
    std::vector<std::optional<std::filesystem::path>> installs;
    TidyPane::Progress progress;
    // Installs and removals both store their end here, so it belongs to whichever was started
    // last. Calling it with no value reports success, and calling it with a string gives the
    // reason for the failure.
    TidyPane::Done done;
    int removals = 0;
    std::optional<std::string> lastDictation;
    // When false, a copy is still recorded in `copies`, but the pane is told that it failed.
    bool clipboardTakes = true;
    std::vector<std::string> copies;

    ShownTidy() {
        pane = new TidyPane(
            TidyPane::Actions{
                .tidy = [this](const std::string& text, TidyPane::TidyCompletion completion) {
                    // Thrown before anything is recorded, so a failed start leaves `texts` empty
                    // and uses up no run number.
                    if (startFailure) throw AurenError::unavailable(*startFailure);
                    texts.push_back(text);
                    completions.push_back(std::move(completion));
                    handles.push_back(std::make_shared<CommandHandle>());
                    // The pane gets a copy of the shared pointer, so the handle lives on in the
                    // list even when the pane lets its own go.
                    return handles.back();
                },
                .install = [this](const std::optional<std::filesystem::path>& file, TidyPane::Progress told,
                                  TidyPane::Done ended) {
                    installs.push_back(file);
                    progress = std::move(told);
                    done = std::move(ended);
                    // Tells the pane whether the set-up began at all. After a false the tests call
                    // no end callback, so the pane has to go back to idle by itself.
                    return setupStarts;
                },
                .remove = [this](TidyPane::Done ended) {
                    ++removals;
                    done = std::move(ended);
                    return setupStarts;
                },
                .lastDictation = [this] { return lastDictation; },
                .copy = [this](const std::string& text) {
                    copies.push_back(text);
                    return clipboardTakes;
                },
                .modelStatus = [this] { return status; },
                .modelName = [this] { return recordedName; },
            },
            &window);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(pane);
        // Keeps an X11 window manager out of the way, so showing the window does not depend on one
        // running. It is set before show(), because changing window flags on a shown widget hides
        // it again.
        window.setWindowFlag(Qt::X11BypassWindowManagerHint);
        window.resize(760, 900);
        window.show();
        // Several tests ask for dialogs, and the pane opens none while it is off screen, so the
        // window has to be really up before the test body starts.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    ~ShownTidy() {
        // A destructor's body runs before the members are destroyed, so whatever the alert does on
        // being dismissed still finds the lists and callbacks it may touch.
        if (QMessageBox* alert = window.findChild<QMessageBox*>()) alert->reject();
        window.hide();
    }
    // The pane's actions capture `this`. A copy would hold a pane whose callbacks record into the
    // original.
    ShownTidy(const ShownTidy&) = delete;
    ShownTidy& operator=(const ShownTidy&) = delete;

    // The open alert's button titled `title`; null without one.
    QAbstractButton* alertButton(const std::string& title) const {
        for (QMessageBox* alert : window.findChildren<QMessageBox*>()) {
            // A dismissed alert can stay a child of the window until its deferred deletion runs,
            // so hidden ones are passed over.
            if (!alert->isVisible()) continue;
            for (QAbstractButton* button : alert->buttons()) {
                if (button->text().toStdString() == title) return button;
            }
        }
        return nullptr;
    }
    void pressAlert(const std::string& title) const {
        QAbstractButton* button = alertButton(title);
        // A fatal assertion returns from this helper only. The calling test goes on after it,
        // marked as failed.
        ASSERT_NE(button, nullptr) << title;
        button->click();
        // A box closed with deleteLater() goes only when its deferred delete is handled. Handling
        // it here keeps a later findChild() from returning the old alert in place of a new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    const TidyPane::Controls& c() const { return pane->controls(); }
    void type(const std::string& text) const { c().input->setPlainText(QString::fromStdString(text)); }
    std::string statusLine() const { return c().status->text().toStdString(); }
    std::string modelLine() const { return c().model->text().toStdString(); }
    // Types `text` and presses Tidy Up.
    void tidy(const std::string& text) const {
        type(text);
        // A click on a disabled button does nothing. Tests that want to reach the pane's own check
        // while the button is off call pane->tidy() directly instead.
        c().tidy->click();
    }
    // `at` throws for a run that was never started, so a wrong number fails the test instead of
    // reading past the end.
    void finish(std::size_t run, const Result& result) const { completions.at(run)(result); }

    // The result box with removed stretches as [-…-] and added ones as {+…+}.
    std::string marked() const {
        // Rebuilds the text from character formats, since toPlainText() would drop the very marks
        // the tests are about. A struck out "um" between plain words comes back as [-um-], and an
        // underlined "now" as {+now+}.
        std::string shown;
        for (QTextBlock block = c().result->document()->begin(); block.isValid(); block = block.next()) {
            if (block != c().result->document()->begin()) shown += "\n";
            for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
                const QTextCharFormat format = fragment.fragment().charFormat();
                const std::string text = fragment.fragment().text().toStdString();
                // Strike-out is looked at first, so a fragment that had both formats would count
                // as removed.
                if (format.fontStrikeOut()) {
                    shown += "[-" + text + "-]";
                } else if (format.fontUnderline()) {
                    shown += "{+" + text + "+}";
                } else {
                    shown += text;
                }
            }
        }
        return shown;
    }
};

TidyCommand::Outcome outcome(std::string text, std::vector<TextTidier::Part> parts,
                             std::vector<WordChanges::Change> changes = {},
                             TidyCommand::Engine engine = TidyCommand::Engine::qwen) {
    // Builds a result as the tool's run would hand it over. The engine named here, not the model
    // status of the fake, decides which name the closing status line shows.
    return TidyCommand::Outcome{
        .engine = engine, .text = std::move(text), .parts = std::move(parts), .changes = std::move(changes)};
}

TextTidier::Part part(std::string text, std::optional<std::string> kept = std::nullopt) {
    // The original and the tidied text are the same here, as the tests look only at `kept`. A
    // reason in `kept` marks the part as left as it was; without one it counts as tidied.
    return TextTidier::Part{.original = text, .text = text, .separator = "", .kept = std::move(kept)};
}

// "so um I think we should uh go" tidied: "um" and "uh" removed, "now"
// added at the end.
TidyCommand::Outcome fillersRemoved() {
    const std::string text = "so I think we should go now";
    // Locations count in the tidied text, not in the typed one. "so" ends at 2 and "should" at 20,
    // where the removed words belong; they have length 0 because nothing of them is left. "now"
    // takes up 24 to 26, so it has length 3 and an empty `removed`.
    return outcome(text, {part(text)},
                   {{.location = 2, .length = 0, .removed = "um"},
                    {.location = 20, .length = 0, .removed = "uh"},
                    {.location = 24, .length = 3, .removed = ""}});
}

TEST(TidyPane, StartsEmptyWithTheModelLineOfItsStatus) {
    ShownTidy shown;
    EXPECT_TRUE(shown.c().cancel->isHidden());
    EXPECT_FALSE(shown.c().copy->isEnabled());
    EXPECT_TRUE(shown.c().tidy->isEnabled());
    // An empty result box and a disabled Copy go together: there is something to copy only while a
    // tidied text is shown.
    EXPECT_EQ(shown.marked(), "");
    // No section event is sent before this, so the line comes from the status the pane read while
    // it was being built.
    EXPECT_EQ(shown.modelLine(), TidyTexts::modelLine(DeepModelStatus::notInstalled, std::nullopt));
    EXPECT_NE(shown.modelLine().find("murmel setup --tidy-model"), std::string::npos);
    EXPECT_EQ(shown.pane->preferredFirstResponder(), shown.c().input);
    EXPECT_FALSE(shown.c().install->isHidden());
    EXPECT_TRUE(shown.c().remove->isHidden());
}

TEST(TidyPane, ChecksTheTextBeforeItStarts) {
    // Lines of two-byte letters, 1,000,000 UTF-8 bytes in all: counted in
    // bytes, not in letters.
    std::string line;
    // 49 letters of two bytes and a line break make 99 bytes a line. 10,101 lines are 999,999
    // bytes, and the final "a" brings it to 1,000,000. Counted in letters the text is only about
    // half as long, so a limit on letters would let the next case through.
    for (int index = 0; index < 49; ++index) line += "\u00e9";
    line += "\n";
    std::string longest;
    for (int index = 0; index < 10'101; ++index) longest += line;
    longest += "a";
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> refused;
    };
    const std::vector<Case> cases{
        {"exactly 1 MB", longest, std::nullopt},
        {"one byte more", longest + "a", std::string(TidyTexts::tooLong)},
        {"blanks and line breaks", "  \n\t \n ", std::string(TidyTexts::blankText)},
        {"empty", "", std::string(TidyTexts::blankText)},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Each case gets a pane of its own, so a status line or a running tidy-up from the case
        // before cannot decide this one.
        ShownTidy shown;
        shown.tidy(each.text);
        if (each.refused) {
            EXPECT_TRUE(shown.texts.empty());
            EXPECT_EQ(shown.statusLine(), *each.refused);
            EXPECT_TRUE(shown.c().cancel->isHidden());
        } else {
            ASSERT_EQ(shown.texts.size(), 1u);
            // The limit itself is allowed, and the size shows that the text reached the action
            // with nothing cut off.
            EXPECT_EQ(shown.texts[0].size(), 1'000'000u);
            EXPECT_FALSE(shown.c().cancel->isHidden());
        }
    }
}

TEST(TidyPane, ShowsTheRemovedAndAddedWordsAndCopiesTheTidiedText) {
    ShownTidy shown;
    // Set after the pane was built. The status line below names the installed model, so the pane
    // asks for the status again when a tidy-up starts.
    shown.status = DeepModelStatus::installed;
    shown.tidy("so um I think we should uh go");
    ASSERT_EQ(shown.texts.size(), 1u);
    EXPECT_EQ(shown.texts[0], "so um I think we should uh go");
    EXPECT_EQ(shown.statusLine(), "Tidying with Qwen3.5 9B\u2026 A long text takes a minute or more.");
    // The input is locked for the length of the run, so the text on screen stays the one the
    // result belongs to. Last Dictation is off as well, since it would replace that text.
    EXPECT_TRUE(shown.c().input->isReadOnly());
    EXPECT_FALSE(shown.c().last->isEnabled());
    EXPECT_FALSE(shown.c().tidy->isEnabled());

    const TidyCommand::Outcome tidied = fillersRemoved();
    shown.finish(0, Result{.code = 0, .outcome = tidied});
    // The blank before each removed word is struck out with it, so the words that stay keep a
    // single blank between them.
    EXPECT_EQ(shown.marked(), "so[- um-] I think we should[- uh-] go {+now+}");
    // A second review built from the same text and changes gives the expected wording, so the test
    // holds the pane to the review's words without repeating them.
    const TidyReview review(tidied.text, tidied.changes);
    EXPECT_EQ(shown.c().summary->text().toStdString(), review.summary());
    EXPECT_EQ(shown.c().result->accessibleDescription().toStdString(), review.spokenText());
    EXPECT_EQ(shown.statusLine(), "Tidied with Qwen3.5 9B.");
    EXPECT_TRUE(shown.c().cancel->isHidden());
    EXPECT_FALSE(shown.c().input->isReadOnly());
    EXPECT_TRUE(shown.c().last->isEnabled());
    ASSERT_TRUE(shown.c().copy->isEnabled());

    shown.c().copy->click();
    ASSERT_EQ(shown.copies.size(), 1u);
    // The copy takes the tidied text alone. The struck out words are in the box but must not reach
    // the clipboard.
    EXPECT_EQ(shown.copies[0], "so I think we should go now");
    EXPECT_EQ(shown.statusLine(), TidyTexts::copied);

    // Copy stays usable after a success, and a failed second try replaces the "copied" status, so
    // the line tells of the latest press.
    shown.clipboardTakes = false;
    shown.c().copy->click();
    EXPECT_EQ(shown.statusLine(), TidyTexts::copyFailed);
}

TEST(TidyPane, WordsTheStatusOfEachEnding) {
    struct Case {
        const char* name;
        Result result;
        std::string status;
        bool shown;
    };
    // A single part is called "The text", while several are numbered as "Part 2 of 3" and their
    // sentences are joined by a blank. If every part was kept there is nothing to show or copy. If
    // at least one was tidied, the result is shown and the kept ones are named after the engine.
    // Without an outcome the tool's last error line gives the reason, and failing that its exit
    // code.
    const std::vector<Case> cases{
        {"one part left as it was", Result{.outcome = outcome("hello", {part("hello", "the model took too long")})},
         "The text was left as it was: the model took too long.", false},
        {"every part left as it was",
         Result{.outcome = outcome("one two", {part("one", "the model took too long"),
                                                part(" two", "the reply dropped words")})},
         "Part 1 of 2 was left as it was: the model took too long. Part 2 of 2 was left as it was: the reply "
         "dropped words.",
         false},
        {"one of three parts left, by the local model",
         Result{.outcome = outcome("a b c", {part("a"), part(" b", "the reply added words"), part(" c")},
                                   {{.location = 0, .length = 1, .removed = "x"}}, TidyCommand::Engine::apple)},
         "Tidied with the local model. Part 2 of 3 was left as it was: the reply added words.", true},
        {"no outcome, an error line", Result{.code = 1, .lastErrorLine = "The text is empty or is not UTF-8."},
         "Not tidied: The text is empty or is not UTF-8.", false},
        {"no outcome, killed", Result{.code = 137}, "Not tidied: the murmel tool stopped (code 137).", false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        ShownTidy shown;
        shown.tidy("some words to tidy");
        ASSERT_EQ(shown.completions.size(), 1u);
        shown.finish(0, each.result);
        EXPECT_EQ(shown.statusLine(), each.status);
        EXPECT_EQ(shown.c().copy->isEnabled(), each.shown);
        // The review exists exactly when a result is shown, in step with the Copy button.
        EXPECT_EQ(shown.pane->review().has_value(), each.shown);
        if (!each.shown) EXPECT_EQ(shown.marked(), "");
        EXPECT_TRUE(shown.c().cancel->isHidden());
        EXPECT_TRUE(shown.c().tidy->isEnabled());
    }
}

TEST(TidyPane, AStartThatFailsSaysWhyAndChangesNothingElse) {
    ShownTidy shown;
    // The action throws this instead of returning a handle. The pane has to catch it and undo what
    // it had set for a run, or the input would stay locked with no completion to unlock it.
    shown.startFailure = "Murmel is quitting.";
    shown.tidy("words");
    EXPECT_EQ(shown.statusLine(), "Cannot tidy: Murmel is quitting.");
    EXPECT_TRUE(shown.c().cancel->isHidden());
    EXPECT_FALSE(shown.c().input->isReadOnly());
    EXPECT_TRUE(shown.c().tidy->isEnabled());
}

TEST(TidyPane, OnlyTheCurrentStartsResultIsShown) {
    ShownTidy shown;
    shown.tidy("first text");
    // Pressed again while it runs: nothing more starts.
    shown.pane->tidy();
    EXPECT_EQ(shown.texts.size(), 1u);
    // A text loaded meanwhile is refused.
    shown.pane->load("another");
    EXPECT_EQ(shown.statusLine(), TidyTexts::running);
    EXPECT_EQ(shown.c().input->toPlainText().toStdString(), "first text");
    shown.pane->loadLast();
    EXPECT_EQ(shown.c().input->toPlainText().toStdString(), "first text");

    // Cancel frees the pane at once. Run 0 has not called its completion yet and may still do so,
    // which is what the steps below rely on.
    shown.c().cancel->click();
    EXPECT_EQ(shown.statusLine(), TidyTexts::cancelled);
    EXPECT_TRUE(shown.c().cancel->isHidden());
    EXPECT_FALSE(shown.c().input->isReadOnly());

    shown.tidy("second text");
    ASSERT_EQ(shown.texts.size(), 2u);
    // Run 1 is answered before the cancelled run 0, so results arrive in the opposite order of
    // their starts. The pane has to tell runs apart, not just see that some result came in.
    shown.finish(1, Result{.outcome = fillersRemoved()});
    EXPECT_EQ(shown.statusLine(), "Tidied with Qwen3.5 9B.");
    const std::string second = shown.marked();
    // The cancelled run's late result is dropped.
    shown.finish(0, Result{.outcome = outcome("other", {part("other")}, {{.location = 0, .length = 5}})});
    EXPECT_EQ(shown.marked(), second);
    EXPECT_EQ(shown.statusLine(), "Tidied with Qwen3.5 9B.");

    // A late result after a Cancel with nothing started since leaves the
    // box empty.
    shown.tidy("third text");
    shown.c().cancel->click();
    // No run is current here, so a check that only compared with a newer run would miss this case.
    // The result of the second run, shown until the third one, is gone from the box too.
    shown.finish(2, Result{.outcome = fillersRemoved()});
    EXPECT_EQ(shown.statusLine(), TidyTexts::cancelled);
    EXPECT_EQ(shown.marked(), "");
    EXPECT_FALSE(shown.c().copy->isEnabled());
}

TEST(TidyPane, LastDictationAndLoad) {
    ShownTidy shown;
    shown.pane->loadLast();
    EXPECT_EQ(shown.statusLine(), TidyTexts::noDictation);
    // An empty dictation counts the same as none: nothing is loaded and the user is told so.
    shown.lastDictation = "";
    shown.pane->loadLast();
    EXPECT_EQ(shown.statusLine(), TidyTexts::noDictation);

    // A shown result is cleared by a load; the model's installation does
    // not block it.
    shown.tidy("words");
    shown.finish(0, Result{.outcome = fillersRemoved()});
    // `done` is never called for this install, so the set-up is still running when Last Dictation
    // is clicked. Loading touches only the texts, which is why it is allowed while Tidy Up is not.
    shown.c().install->click();
    shown.lastDictation = "the latest words";
    shown.c().last->click();
    EXPECT_EQ(shown.c().input->toPlainText().toStdString(), "the latest words");
    EXPECT_EQ(shown.marked(), "");
    EXPECT_FALSE(shown.c().copy->isEnabled());
    EXPECT_EQ(shown.statusLine(), "");
}

TEST(TidyPane, InstallsTheModelWithProgress) {
    ShownTidy shown;
    // With words in the box, a Tidy Up that starts nothing below is held back by the running
    // install and not by the check for blank text.
    shown.type("words");
    shown.c().install->click();
    ASSERT_EQ(shown.installs.size(), 1u);
    EXPECT_FALSE(shown.installs[0].has_value());
    EXPECT_EQ(shown.modelLine(), TidyTexts::startingDownload);
    for (QPushButton* button : {shown.c().install, shown.c().fromFile, shown.c().tidy}) {
        EXPECT_FALSE(button->isEnabled());
    }
    // Tidy Up and another install while it runs do nothing.
    shown.pane->tidy();
    shown.pane->install();
    EXPECT_TRUE(shown.texts.empty());
    EXPECT_EQ(shown.installs.size(), 1u);

    shown.progress("Installing Qwen: 40%");
    EXPECT_EQ(shown.modelLine(), "Installing Qwen: 40%");
    // The status changes before `done`, because the pane asks for it when the set-up ends and
    // words the model line from the answer.
    shown.status = DeepModelStatus::installed;
    shown.done(std::nullopt);
    EXPECT_EQ(shown.modelLine(), "Qwen3.5 9B tidies on this computer.");
    EXPECT_TRUE(shown.c().install->isHidden());
    EXPECT_FALSE(shown.c().remove->isHidden());
    EXPECT_TRUE(shown.c().tidy->isEnabled());
    // Progress after the end is ignored.
    shown.progress("Installing Qwen: 50%");
    EXPECT_EQ(shown.modelLine(), "Qwen3.5 9B tidies on this computer.");
}

TEST(TidyPane, InstallsFromAFileChosenInTheOpenPanel) {
    ShownTidy shown;
    shown.c().fromFile->click();
    auto* panel = shown.window.findChild<QFileDialog*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(panel->labelText(QFileDialog::Accept).toStdString(), "Use File");
    // A short title a title bar holds whole, and the instruction in full in
    // the panel.
    EXPECT_TRUE(apptests::titleFitsTitleBar(*panel)) << panel->windowTitle().toStdString();
    const auto* instruction = panel->findChild<QLabel*>(QStringLiteral("instruction"));
    ASSERT_NE(instruction, nullptr);
    EXPECT_TRUE(instruction->isVisible());
    EXPECT_EQ(instruction->text().toStdString(),
              "Choose Qwen3.5-9B-Q4_K_M.gguf. It is checked, then copied; your file stays where it is.");
    // Dismissed: nothing starts.
    panel->reject();
    // The dismissed panel has to be gone before the second click. findChild() returns one match,
    // and that could otherwise be the old panel.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.installs.empty());

    // No such file is made. The fake action only records the path, so the test covers how the
    // choice is passed on and not the check of its contents.
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "Qwen3.5-9B-Q4_K_M.gguf";
    shown.c().fromFile->click();
    panel = shown.window.findChild<QFileDialog*>();
    ASSERT_NE(panel, nullptr);
    // Sent by hand in place of a user's choice. It does not close the panel, hence the reject() at
    // the end.
    Q_EMIT panel->fileSelected(QString::fromStdString(file.string()));
    ASSERT_EQ(shown.installs.size(), 1u);
    EXPECT_EQ(shown.installs[0], file);
    EXPECT_EQ(shown.modelLine(), "Checking Qwen3.5-9B-Q4_K_M.gguf\u2026");
    panel->reject();
}

TEST(TidyPane, SaysWhenTheModelsSetUpFails) {
    {
        ShownTidy shown;
        shown.c().install->click();
        // The reason is put after the pane's own words, and Install is free again for another try.
        // The failure stays on the model line until the status is next read.
        shown.done(std::string("The download failed."));
        EXPECT_EQ(shown.modelLine(), "Qwen was not installed: The download failed.");
        EXPECT_TRUE(shown.c().install->isEnabled());
        // The next look at the section shows the status again.
        shown.pane->sectionDidShow();
        EXPECT_EQ(shown.modelLine(), TidyTexts::modelLine(DeepModelStatus::notInstalled, std::nullopt));
    }
    {
        ShownTidy shown;
        // The start is refused, so no end will ever come. The pane must not count a set-up as
        // running, or Install and Tidy Up would stay off for good.
        shown.setupStarts = false;
        shown.c().install->click();
        EXPECT_EQ(shown.modelLine(), TidyTexts::installCannotStart);
        EXPECT_TRUE(shown.c().install->isEnabled());
        EXPECT_TRUE(shown.c().tidy->isEnabled());
    }
}

TEST(TidyPane, RemovesTheModelOnceConfirmed) {
    ShownTidy shown;
    shown.status = DeepModelStatus::installed;
    // The pane read "not installed" when it was built. This makes it read the status again, so
    // that Remove is offered before it is clicked.
    shown.pane->sectionDidShow();
    shown.c().remove->click();
    auto* alert = shown.window.findChild<QMessageBox*>();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text().toStdString(), "Remove Qwen3.5 9B?");
    EXPECT_EQ(alert->buttons().size(), 2);
    ASSERT_NE(alert->defaultButton(), nullptr);
    EXPECT_EQ(alert->defaultButton()->text().toStdString(), "Remove");
    shown.pressAlert("Remove");
    // Counted only after the alert's button was pressed; the click on Remove in the pane just
    // asks.
    EXPECT_EQ(shown.removals, 1);
    EXPECT_EQ(shown.modelLine(), TidyTexts::removing);
    EXPECT_FALSE(shown.c().remove->isEnabled());
    EXPECT_FALSE(shown.c().tidy->isEnabled());
    // A failed removal ends the busy state as well, so the model can still be used and Remove can
    // be pressed again below.
    shown.done(std::string("The model is in use."));
    EXPECT_EQ(shown.modelLine(), "Qwen was not removed: The model is in use.");
    EXPECT_TRUE(shown.c().tidy->isEnabled());

    // Cancel removes nothing; a pane not on screen asks nothing.
    shown.c().remove->click();
    shown.pressAlert("Cancel");
    EXPECT_EQ(shown.removals, 1);
    shown.window.hide();
    // The methods are called directly, as a shortcut or menu might do. With the window hidden a
    // dialog attached to it would have nothing to stand on, so neither an alert nor a file panel
    // may be made.
    shown.pane->remove();
    shown.pane->installFromFile();
    EXPECT_EQ(shown.alertButton("Remove"), nullptr);
    EXPECT_EQ(shown.window.findChild<QFileDialog*>(), nullptr);
    EXPECT_TRUE(shown.installs.empty());
}

// A model of the user's own, installed from a file, is named by its install
// record wherever the pane names the installed model.
TEST(TidyPane, NamesTheInstalledModelByItsRecord) {
    ShownTidy shown;
    shown.status = DeepModelStatus::installed;
    shown.recordedName = "SmolLM2 1.7B Instruct";
    // Both the status and the recorded name are read again here. The name then runs through the
    // model line, the Remove button, both status lines and the alert's question.
    shown.pane->sectionDidShow();
    EXPECT_EQ(shown.modelLine(), "SmolLM2 1.7B Instruct tidies on this computer.");
    EXPECT_EQ(shown.c().remove->text().toStdString(), "Remove SmolLM2 1.7B Instruct\u2026");
    shown.tidy("so um I think we should uh go");
    EXPECT_EQ(shown.statusLine(), "Tidying with SmolLM2 1.7B Instruct\u2026 A long text takes a minute or more.");
    shown.finish(0, Result{.outcome = fillersRemoved()});
    EXPECT_EQ(shown.statusLine(), "Tidied with SmolLM2 1.7B Instruct.");
    shown.c().remove->click();
    auto* alert = shown.window.findChild<QMessageBox*>();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text().toStdString(), "Remove SmolLM2 1.7B Instruct?");
    shown.pressAlert("Cancel");
}

TEST(TidyPaneTexts, TheModelsNameIsTheRecordedOneElseTheModelTidyUpInstalls) {
    struct Case {
        std::optional<std::string> recorded;
        std::string name;
        std::string remove;
    };
    // A record of blanks counts as no record, so " " gives the default name. The button uses a
    // short form for the default model, "Remove Qwen…", but the full recorded name for any other,
    // so the two columns differ only in the default rows.
    const std::vector<Case> cases{
        {std::nullopt, "Qwen3.5 9B", "Remove Qwen\u2026"},
        {"Qwen3.5 9B", "Qwen3.5 9B", "Remove Qwen\u2026"},
        {" ", "Qwen3.5 9B", "Remove Qwen\u2026"},
        {"SmolLM2 1.7B Instruct", "SmolLM2 1.7B Instruct", "Remove SmolLM2 1.7B Instruct\u2026"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.recorded.value_or("(none)"));
        EXPECT_EQ(TidyTexts::modelName(item.recorded), item.name);
        EXPECT_EQ(TidyTexts::removeTitle(item.recorded), item.remove);
        EXPECT_EQ(TidyTexts::engineName(TidyCommand::Engine::qwen, item.recorded), item.name);
        // The recorded name belongs to the installed model alone; the other engine keeps its fixed
        // name whatever the record says.
        EXPECT_EQ(TidyTexts::engineName(TidyCommand::Engine::apple, item.recorded), TidyTexts::localModel);
        EXPECT_EQ(TidyTexts::modelLine(DeepModelStatus::installed, std::nullopt, item.recorded),
                  item.name + " tidies on this computer.");
    }
}

TEST(TidyPane, AnotherProcessInstallingLeavesTidyUpOn) {
    ShownTidy shown;
    shown.status = DeepModelStatus::downloading;
    // The window becoming active is another moment at which the status is read again, so work done
    // in another process shows up without leaving the section.
    shown.pane->sectionWindowDidBecomeKey();
    EXPECT_EQ(shown.modelLine(), "Qwen3.5 9B is being installed by another process.");
    for (QPushButton* button : {shown.c().install, shown.c().fromFile, shown.c().remove}) {
        EXPECT_FALSE(button->isEnabled());
    }
    // A set-up by this pane blocks Tidy Up, but one by another process does not. Until that model
    // is ready the text goes to the local engine, as the status line below says.
    EXPECT_TRUE(shown.c().tidy->isEnabled());
    shown.tidy("words");
    ASSERT_EQ(shown.texts.size(), 1u);
    EXPECT_EQ(shown.statusLine(), TidyTexts::tidying(TidyCommand::Engine::apple));

    // Installed from the command line meanwhile: the next show says so.
    shown.status = DeepModelStatus::installed;
    shown.pane->sectionDidShow();
    EXPECT_EQ(shown.modelLine(), "Qwen3.5 9B tidies on this computer.");
    EXPECT_TRUE(shown.c().install->isHidden());
    EXPECT_TRUE(shown.c().fromFile->isHidden());
    EXPECT_FALSE(shown.c().remove->isHidden());
}

}  // namespace TidyPaneTests
}  // namespace auren
