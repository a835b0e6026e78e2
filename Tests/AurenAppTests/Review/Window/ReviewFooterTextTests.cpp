/*
 * Pins the wording of the review footer: the status line made from counts, and the notices made
 * from a set of facts. Both come from plain values, so no window is opened; a test fills in the
 * fields its case needs and leaves the rest at their defaults. Notices are returned in display
 * order with their text, colour and button actions, and the order is part of what is checked.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/Review/Window/ReviewFooterText.hpp"

namespace auren {
namespace ReviewFooterTextTests {

using ReviewFooterText::Facts;
using ReviewFooterText::Status;

// Three different colours, so a notice given the wrong one fails the comparison.
const ReviewFooterText::Colors footerColors{.orange = QColor(255, 149, 0), .red = QColor(255, 0, 0),
                                            .secondary = QColor(128, 128, 128)};

// Keeps the order of the notices and drops all but their text, for the tests that check wording
// alone.
std::vector<std::string> noticeTexts(const Facts& facts) {
    std::vector<std::string> texts;
    for (const ReviewWindow::Notice& notice : ReviewFooterText::notices(facts, footerColors)) {
        texts.push_back(notice.text);
    }
    return texts;
}

// Zero takes the plural, as in "0 changes". The hidden interjections are left out altogether when
// there are none, unlike the other counts, which show even at zero.
TEST(ReviewFooterText, TheStatusLineCountsInTheSingularOnlyForOne) {
    struct Case {
        Status status;
        std::string line;
    };
    // The last case sets both an activity and a saved time: "Saving…" takes the place of "saved
    // 14:05", and the voice status follows it. Designated initializers must keep the order in
    // which Status declares its fields.
    const std::vector<Case> cases{
        {{.speakers = 1, .shownTurns = 1, .changes = 0}, "1 speaker \u00b7 1 turn \u00b7 0 changes"},
        {{.speakers = 2, .shownTurns = 5, .hiddenInterjections = 2, .changes = 1},
         "2 speakers \u00b7 5 turns \u00b7 2 short interjections hidden \u00b7 1 change"},
        {{.speakers = 3, .shownTurns = 28, .hiddenInterjections = 1, .changes = 4},
         "3 speakers \u00b7 28 turns \u00b7 1 short interjection hidden \u00b7 4 changes"},
        {{.speakers = 0, .shownTurns = 0, .changes = 2, .savedAt = "14:05"},
         "0 speakers \u00b7 0 turns \u00b7 2 changes \u00b7 saved 14:05"},
        {{.speakers = 1, .shownTurns = 2, .changes = 0, .activity = "Saving\u2026", .savedAt = "14:05",
          .voiceStatus = "Comparing voices"},
         "1 speaker \u00b7 2 turns \u00b7 0 changes \u00b7 Saving\u2026 \u00b7 Comparing voices"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReviewFooterText::statusLine(c.status), c.line);
}

TEST(ReviewFooterText, AProblemThatIsAnUnsavedEditsMessageShowsOnlyAsThatEditsLine) {
    const std::string message = "The words changed meanwhile.";
    // The problem's text equals the unsaved edit's message exactly, and that equality is what
    // suppresses it.
    Facts facts{.problem = message,
                .unsavedEdits = {{.message = message}},
                .unsavedLines = {"\u26a0 Not saved: " + message, "\u26a0 Not saved: another"}};
    const std::vector<ReviewWindow::Notice> notices = ReviewFooterText::notices(facts, footerColors);
    // Two unsaved lines give two notices; the problem shown on its own would make a third.
    ASSERT_EQ(notices.size(), 2U);
    EXPECT_EQ(notices[0].text, "\u26a0 Not saved: " + message);
    EXPECT_EQ(notices[0].color, footerColors.red);
    // Actions are carried as names, so renaming one means changing whatever handles it too.
    EXPECT_EQ(notices[0].action, "editUnsavedAgain");
    EXPECT_EQ(notices[0].secondAction, "dismissUnsaved");
    EXPECT_FALSE(notices[1].button) << "only the first line has the buttons";

    // With the messages no longer equal the problem is shown again, ahead of the unsaved lines.
    facts.unsavedEdits = {{.message = "something else"}};
    EXPECT_EQ(noticeTexts(facts).front(), "\u26a0 " + message) << "another problem still shows";
}

TEST(ReviewFooterText, OnlyTheLastThreeMovedAsideExportsAreTold) {
    // Of five paths the first two are dropped and the rest keep their order. The transcript's
    // extension in each line follows the path's: "edited-3.txt" is told as "transcript.txt".
    const Facts facts{.movedAsideExports = {"/m/edited-1.md", "/m/edited-2.md", "/m/edited-3.txt",
                                            "/m/edited-4.md", "/m/edited-5.srt"}};
    EXPECT_EQ(noticeTexts(facts), (std::vector<std::string>{
                                      "Your edited transcript.txt was kept as /m/edited-3.txt.",
                                      "Your edited transcript.md was kept as /m/edited-4.md.",
                                      "Your edited transcript.srt was kept as /m/edited-5.srt.",
                                  }));
}

TEST(ReviewFooterText, TheOfferedTermSaysHowItWasHeardOnlyWhenKnown) {
    // The first half of the pair is the term and the second is what was heard instead, empty when
    // that isn't known.
    Facts facts{.offeredTerm = std::pair(std::string("Kubernetes"), std::optional<std::string>())};
    const std::vector<ReviewWindow::Notice> plain = ReviewFooterText::notices(facts, footerColors);
    ASSERT_EQ(plain.size(), 1U);
    EXPECT_EQ(plain[0].text,
              "Add \u201cKubernetes\u201d to the word list? Murmel then expects it in dictation and meetings.");
    EXPECT_EQ(plain[0].button, "Add to Word List");
    EXPECT_EQ(plain[0].secondButton, "Not Now");

    // Setting the second half adds the "often heard as" clause and leaves the rest of the sentence
    // as it was.
    facts.offeredTerm->second = "cooper netties";
    EXPECT_EQ(noticeTexts(facts).front(),
              "Add \u201cKubernetes\u201d to the word list, often heard as \u201ccooper netties\u201d? Murmel then "
              "expects it in dictation and meetings.");
}

TEST(ReviewFooterText, NoticesComeInTheirOrderWithTheirColours) {
    // Nine of these facts produce a notice each. The tenth, editable, adds none and instead
    // decides whether labelling again is enabled.
    const Facts facts{.pauseReason = "Labelling speakers.",
                      .reloadProblem = "The labels could not be read.",
                      .notice = "Saved a copy.",
                      .runProblem = "The run is damaged.",
                      .transcriptChanged = true,
                      .editable = false,
                      .staleEdits = 1,
                      .voiceProblem = "Voices are off.",
                      .voiceAnalysisFailure = "no audio",
                      .playerUnavailable = "Playback is off: the audio was deleted."};
    const std::vector<ReviewWindow::Notice> notices = ReviewFooterText::notices(facts, footerColors);
    ASSERT_EQ(notices.size(), 9U);
    // The footer adds the read-only sentence itself, so a pause reason should be a complete
    // sentence of its own.
    EXPECT_EQ(notices[0].text, "Labelling speakers. The review is read-only until it finishes.");
    EXPECT_EQ(notices[0].color, footerColors.orange);
    EXPECT_EQ(notices[1].text, "\u26a0 The labels could not be read.");
    EXPECT_EQ(notices[1].action, "rereadLabels");
    EXPECT_EQ(notices[3].text, "\u26a0 The run is damaged.");
    EXPECT_EQ(notices[4].action, "labelAgain");
    EXPECT_FALSE(notices[4].enabled) << "labelling again needs an editable review";
    // The count agrees in number here as well: one stale edit gives "1 change".
    EXPECT_EQ(notices[5].text, "1 change could not be applied.");
    EXPECT_EQ(notices[6].color, footerColors.orange);
    // The failure's reason goes after a colon at the end, so it reads as a fragment and not as a
    // sentence.
    EXPECT_EQ(notices[7].text,
              "Voices can't be compared in this meeting, so no matching speakers are suggested: no audio");
    // Playback's message is passed on as it is, without the warning sign that the reload and run
    // problems get.
    EXPECT_EQ(notices[8].text, "Playback is off: the audio was deleted.");
}

}  // namespace ReviewFooterTextTests
}  // namespace auren
