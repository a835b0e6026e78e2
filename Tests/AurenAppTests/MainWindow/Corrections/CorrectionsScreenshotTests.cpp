/*
 * Renders a corrections pane holding a dictation, an answer to an edit and a word list, then
 * compares its picture with a stored one. The word list is filled first and handed to the pane,
 * whose learn action is a lambda with a fixed answer. The order matters: the dictation is shown,
 * its transcript edited, and only then is learn() called, so the picture is taken after that edit.
 */
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include "AurenApp/MainWindow/Corrections/CorrectionsPane.hpp"
#include "AurenApp/MainWindow/Corrections/WordListView.hpp"
#include "MainWindow/Corrections/CorrectionsFixtures.hpp"
#include "StoredScreenshot.hpp"

namespace auren {
namespace CorrectionsScreenshotTests {

using apptests::listedTerm;

TEST(CorrectionsScreenshot, ADictationWithRulesAWaitingRuleAndTheWordListLooksAsStored) {
    apptests::testApplication();
    apptests::useFixedLook();
    auto* table = new WordListView([](const std::vector<std::string>&) { return WordListAddResult{}; },
                                   [](const std::vector<std::string>&) { return std::string(); },
                                   [](const std::string&, const std::vector<std::string>&) { return std::string(); });
    table->update({listedTerm("Quillmark", std::vector<std::string>{"quill mark"}), listedTerm("Amber Vale"),
                   listedTerm("Klaud", std::vector<std::string>{"cloud", "clot"})},
                  std::nullopt);
    // The first rule matches words of the dictation below; the second, "get hub", does not occur
    // in it.
    const std::vector<Correction> rules{{"bull request", "pull request"}, {"get hub", "GitLab"}};
    auto* pane = new CorrectionsPane(
        CorrectionsPane::Actions{
            .learn = [](const std::string& edited, const std::string& baseline,
                        const std::optional<UUID>&) -> std::optional<CorrectionsPane::LearnResult> {
                return CorrectionsPane::LearnResult{
                    .learned = {}, .declined = {Correction{"write", "right"}}, .edit = CorrectionsPane::PendingEdit{baseline, edited, std::nullopt}};
            },
            .add = {},
            .remove = {},
            .replace = {},
            .show = {},
        },
        table);
    pane->setLoadLast([] { return true; });
    apptests::ShownSection shown(pane, 760, 980);
    pane->showDictation("Open a bull request and turn write at the corner.", "Open a bull request and turn write at the corner.",
                        std::nullopt, CorrectionsPane::lastHeading, rules);
    // The edit changes two places: bull to pull, which a rule already covers, and write to right,
    // the pair the lambda declines.
    pane->transcriptView()->setPlainText(QStringLiteral("Open a pull request and turn right at the corner."));
    pane->learn();
    shown.settle();
    // A focused text field draws a blinking cursor, which would make the picture depend on the
    // moment it is taken.
    if (QWidget* focused = shown.window.focusWidget()) focused->clearFocus();
    QCoreApplication::processEvents();
    // The stored picture: Tests/Fixtures/AurenApp/corrections.png.
    apptests::expectLooksAsStored(pane->grab().toImage(), "corrections");
}

}  // namespace CorrectionsScreenshotTests
}  // namespace auren
