/*
 * Turns plain facts about a review into the footer's status line and its list of notices. Both
 * functions read just their arguments and change nothing, so the same facts give the same result.
 * The order of the checks is the order on screen, and a notice's buttons carry action names as
 * strings for whoever shows them to act on.
 */
#include "AurenApp/Review/Window/ReviewFooterText.hpp"

#include <algorithm>
#include <filesystem>

#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"

namespace auren {

namespace ReviewFooterText {

// Exactly 1 takes the singular; 0 takes the plural, as in "0 changes".
static std::string footerCounted(std::int64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// With 1 speaker, 1 turn, nothing hidden, 0 changes, no activity and savedAt "14:05" the line is
// "1 speaker · 1 turn · 0 changes · saved 14:05".
std::string statusLine(const Status& status) {
    std::vector<std::string> parts;
    parts.push_back(footerCounted(status.speakers, "speaker", "speakers"));
    parts.push_back(footerCounted(status.shownTurns, "turn", "turns"));
    // Left out at zero, unlike the other counts, which are shown even then.
    if (status.hiddenInterjections > 0) {
        parts.push_back(std::to_string(status.hiddenInterjections) + " short " +
                        (status.hiddenInterjections == 1 ? "interjection" : "interjections") + " hidden");
    }
    parts.push_back(footerCounted(status.changes, "change", "changes"));
    // A running activity takes the place of the saved time, so the two never stand side by side.
    if (status.activity) {
        parts.push_back(*status.activity);
    } else if (status.savedAt) {
        parts.push_back("saved " + *status.savedAt);
    }
    if (status.voiceStatus) parts.push_back(*status.voiceStatus);
    std::string line;
    for (const std::string& part : parts) {
        // The first part is a count and never empty, so an empty line means that no separator is
        // due yet.
        if (!line.empty()) line += " \u00b7 ";
        line += part;
    }
    return line;
}

// Colours grade the notices: red for problems with labels, edits or a run, orange for a pause and
// for export or voice problems, secondary for information and offers. Moving a block moves its
// notice on screen.
std::vector<ReviewWindow::Notice> notices(const Facts& facts, const Colors& colors) {
    using Notice = ReviewWindow::Notice;
    static const std::string warning = "\u26a0 ";
    std::vector<Notice> made;
    if (facts.pauseReason) {
        made.push_back({.text = *facts.pauseReason + " " + std::string(ReviewSession::pausedSuffix),
                        .color = colors.orange});
    }
    if (facts.reloadProblem) {
        made.push_back({.text = warning + *facts.reloadProblem,
                        .color = colors.red,
                        .button = "Reread",
                        .action = "rereadLabels"});
    }
    // A problem whose text equals an unsaved edit's message is skipped, because the unsaved lines
    // below already tell of it. The comparison is exact: one differing character shows both.
    if (facts.problem && std::none_of(facts.unsavedEdits.begin(), facts.unsavedEdits.end(),
                                      [&](const UnsavedEdit& edit) { return edit.message == *facts.problem; })) {
        made.push_back({.text = warning + *facts.problem, .color = colors.red});
    }
    // The buttons sit on the first line alone, so three unsaved lines still give one "Edit Again"
    // and one "Dismiss".
    for (std::size_t i = 0; i < facts.unsavedLines.size(); ++i) {
        Notice line{.text = facts.unsavedLines[i], .color = colors.red};
        if (i == 0) {
            line.button = "Edit Again";
            line.action = "editUnsavedAgain";
            line.secondButton = "Dismiss";
            line.secondAction = "dismissUnsaved";
        }
        made.push_back(std::move(line));
    }
    if (facts.notice) made.push_back({.text = *facts.notice, .color = colors.secondary});
    if (facts.offeredTerm) {
        // For the pair "Kubernetes" and "cooper netties" the text asks to add “Kubernetes”, often
        // heard as “cooper netties”. Without a second form the middle part is left out.
        std::string text = "Add \u201c" + facts.offeredTerm->first + "\u201d to the word list";
        if (facts.offeredTerm->second) text += ", often heard as \u201c" + *facts.offeredTerm->second + "\u201d";
        text += "? Murmel then expects it in dictation and meetings.";
        made.push_back({.text = std::move(text),
                        .color = colors.secondary,
                        .button = "Add to Word List",
                        .action = "addOfferedTerm",
                        .secondButton = "Not Now",
                        .secondAction = "dismissOfferedTerm"});
    }
    if (facts.runProblem) made.push_back({.text = warning + *facts.runProblem, .color = colors.red});
    if (facts.transcriptChanged) {
        // While the review is not editable the notice still appears, with its button disabled.
        made.push_back({.text = "The transcript changed after speakers were labelled.",
                        .color = colors.secondary,
                        .button = "Label Again",
                        .action = "labelAgain",
                        .enabled = facts.editable});
    }
    if (facts.staleEdits > 0) {
        made.push_back({.text = footerCounted(facts.staleEdits, "change", "changes") + " could not be applied.",
                        .color = colors.secondary,
                        .button = "Show",
                        .action = "showStaleEdits"});
    }
    const std::size_t moved = facts.movedAsideExports.size();
    // Newest exports stand last. With 5 paths the loop starts at 2 and shows indexes 2, 3 and 4;
    // with 2 paths it starts at 0. The comparison comes before the subtraction because an unsigned
    // 2 - 3 would wrap to a huge index.
    for (std::size_t i = moved > movedAsideShown ? moved - movedAsideShown : 0; i < moved; ++i) {
        const std::string& path = facts.movedAsideExports[i];
        // The extension tells the kinds apart: a path ending in ".md" reads "Your edited
        // transcript.md was kept as …".
        made.push_back({.text = "Your edited transcript" + std::filesystem::path(path).extension().string() +
                                " was kept as " + path + ".",
                        .color = colors.secondary});
    }
    if (facts.exportProblem) made.push_back({.text = warning + *facts.exportProblem, .color = colors.orange});
    if (facts.voiceProblem) made.push_back({.text = warning + *facts.voiceProblem, .color = colors.orange});
    // Given in the secondary colour without the warning sign, as it explains why suggestions are
    // missing.
    if (facts.voiceAnalysisFailure) {
        made.push_back({.text = "Voices can't be compared in this meeting, so no matching speakers are suggested: " +
                                *facts.voiceAnalysisFailure,
                        .color = colors.secondary});
    }
    if (facts.playerUnavailable) made.push_back({.text = *facts.playerUnavailable, .color = colors.secondary});
    return made;
}

}  // namespace ReviewFooterText

}  // namespace auren
