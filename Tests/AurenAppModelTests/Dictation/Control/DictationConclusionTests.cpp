/*
 * Fixes the wording, history entry and copyable text with which a dictation ends. Two tables of
 * cases feed plain values to DictationConclusion, one for the ways writing can end and one for
 * failures, and compare whole messages, so the order of the sentences is checked as well. The
 * remaining tests cover the key and app names in the success line and the sentences that are
 * joined to a finished message. No state passes from one case to the next.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenAppModel/Dictation/Control/DictationConclusion.hpp"

namespace auren {
namespace DictationConclusionTests {

using Kind = DictationRecord::OutcomeKind;

// One row: an outcome, the two circumstances that change its wording, and what has to come of
// them.
struct OutcomeCase {
    const char* name;
    InsertionOutcome outcome;
    // Whether a first part of the text was written before this outcome.
    bool partial;
    bool focusMoved;
    std::string message;
    Kind kind;
    // Not simply a copy of the flag above: the inserted row goes in as partial and is recorded as
    // not partial, while the unverified row stays partial.
    bool historyPartial;
};

TEST(DictationConclusion, EachWayWritingEndsHasItsStatusLineAndHistoryOutcome) {
    // The rows also show which condition wins. A refused field after the focus moved gets the
    // sentence of a changed app, yet the history keeps it as needsCopy. The same refusal without a
    // move speaks of the first part if one was written, and otherwise of a field that could not be
    // written into.
    const std::vector<OutcomeCase> cases{
        {"inserted", InsertionOutcome::inserted(), true, false,
         "Inserted \u2014 hold Right Alt for another dictation", Kind::inserted, false},
        {"typed", InsertionOutcome::typed(), false, false,
         "Typed into Terminal \u2014 hold Right Alt for another dictation", Kind::typed, false},
        {"partly inserted, then the field changed", InsertionOutcome::targetChanged("moved"), true, false,
         "Inserted the first part; then the app or field changed. Use Copy Result after returning to the original "
         "field.",
         Kind::targetChanged, true},
        {"not written, the app changed", InsertionOutcome::targetChanged("moved"), false, false,
         "The app or field changed before Murmel could write. Use Copy Result after returning to the original field.",
         Kind::targetChanged, false},
        {"a refused field after the focus moved", InsertionOutcome::needsCopy("refused"), false, true,
         "The app or field changed before Murmel could write. Use Copy Result after returning to the original field.",
         Kind::needsCopy, false},
        {"unverified", InsertionOutcome::unverified("no read-back"), true, false,
         "Insertion unverified \u2014 check the field before using Copy Result. Use Copy Result.", Kind::unverified,
         true},
        {"the rest refused", InsertionOutcome::needsCopy("refused"), true, false,
         "Inserted the first part; couldn't write the rest. Use Copy Result.", Kind::needsCopy, true},
        {"nothing written", InsertionOutcome::needsCopy("refused"), false, false,
         "Couldn't write into this field. Use Copy Result.", Kind::needsCopy, false},
    };
    for (const OutcomeCase& item : cases) {
        SCOPED_TRACE(item.name);
        // The shortcut and the app name are the same for each row; "Right Alt" and "Terminal" in
        // the expected messages come from here.
        const DictationConclusion::Concluded concluded = DictationConclusion::conclude(DictationConclusion::Request{
            .outcome = item.outcome,
            .partial = item.partial,
            .focusMoved = item.focusMoved,
            .shortcut = HotkeyChoice::rightOption,
            .typedAppName = "Terminal",
        });
        EXPECT_EQ(concluded.message, item.message);
        EXPECT_EQ(concluded.history.kind, item.kind);
        EXPECT_EQ(concluded.history.partial, item.historyPartial);
        // This check and the next follow from the outcome itself and need no column in the table:
        // a written outcome asks for no attention and records no reason, another one keeps its own
        // reason.
        EXPECT_EQ(concluded.needsAttention, !item.outcome.written());
        EXPECT_EQ(concluded.history.reason,
                  item.outcome.written() ? std::nullopt : std::optional<std::string>(item.outcome.reason));
    }
}

// The messages use the names Alt and Right Alt although the choices are called option in the code.
TEST(DictationConclusion, TheSuccessLineNamesTheKeyAndTheAppTypedInto) {
    EXPECT_EQ(DictationConclusion::outcomeMessage(InsertionOutcome::inserted(), HotkeyChoice::controlOptionSpace,
                                                  std::nullopt),
              "Inserted \u2014 hold Control\u2013Alt\u2013Space for another dictation");
    // Without an app name the line falls back to "the app", where the table above has Terminal.
    EXPECT_EQ(DictationConclusion::outcomeMessage(InsertionOutcome::typed(), HotkeyChoice::rightOption, std::nullopt),
              "Typed into the app \u2014 hold Right Alt for another dictation");
}

struct FailureCase {
    const char* name;
    // Fields that a row does not name keep their defaults, so a row shows just what makes its
    // case.
    DictationConclusion::FailureRequest request;
    std::string message;
    // What Copy Result offers after the failure; empty when there is nothing to copy.
    std::string resultText;
};

// The message opens with the controller's own reason, or with the stock sentence if there is none.
// Sentences about text left in the field and about what can be copied follow as the case needs
// them.
TEST(DictationConclusion, AFailureSaysWhatStaysInTheFieldAndWhatCopyResultHas) {
    using Request = DictationConclusion::FailureRequest;
    // With nothing inserted, the rest loses its leading spaces but keeps its final newline: "
    // hello world" is offered from the h on. After an inserted "hello" the rest " world" keeps its
    // space, so that it can be pasted right behind. An absent rest stands for inserted text that
    // no longer fits the transcript, "hello" against "yellow world", and then the full transcript
    // is offered.
    const std::vector<FailureCase> cases{
        {"nothing committed", Request{.statusText = "hello"}, "Dictation failed; no text was inserted.", "hello"},
        {"the controller's reason", Request{.statusMessage = "The microphone stopped."}, "The microphone stopped.",
         ""},
        {"nothing written yet",
         Request{.cleaned = "hello world", .rest = "  hello world\n", .fixedRest = "  hello world\n"},
         "Dictation failed; no text was inserted. Copy Result has the words that were not inserted.",
         "hello world\n"},
        {"part written",
         Request{.cleaned = "hello world", .insertedText = "hello", .rest = " world", .fixedRest = " world"},
         "Dictation failed; no text was inserted. Text inserted before the failure stays in the field. Copy Result "
         "has the words that were not inserted.",
         " world"},
        {"part written, the focus moved",
         Request{.cleaned = "hello world",
                 .insertedText = "hello",
                 .rest = " world",
                 .fixedRest = " world",
                 .focusMoved = true},
         "Dictation failed; no text was inserted. Text inserted before the failure stays in the field. Copy Result "
         "has the words that were not inserted; return to the original field first.",
         " world"},
        {"part written, unverified",
         Request{.cleaned = "hello world",
                 .insertedText = "hello",
                 .rest = " world",
                 .fixedRest = " world",
                 .streamUnverified = true},
         "Dictation failed; no text was inserted. Text inserted before the failure stays in the field. Some text may "
         "already be in the field \u2014 check it before using Copy Result.",
         " world"},
        {"everything written",
         Request{.statusText = "hello", .cleaned = "hello", .insertedText = "hello", .rest = "", .fixedRest = ""},
         "Dictation failed; no text was inserted. Text inserted before the failure stays in the field.", "hello"},
        {"the transcript changed after insertion",
         Request{.cleaned = "yellow world", .insertedText = "hello", .rest = std::nullopt},
         "Dictation failed; no text was inserted. Text inserted before the failure stays in the field. The "
         "transcript changed after text was inserted; check the field. Copy Result has the full transcript.",
         "yellow world"},
        {"a fixed rest with its original",
         Request{.cleaned = "go to sleep",
                 .rest = "go to sleep",
                 .fixedRest = "go to `sleep`",
                 .resultOriginal = "go to sleep",
                 .spokenCodeChanged = true,
                 .modelFixChanged = true},
         "Dictation failed; no text was inserted. Copy Original has what was heard, before spoken code and the local "
         "model's fix. Copy Result has the words that were not inserted.",
         "go to `sleep`"},
    };
    for (const FailureCase& item : cases) {
        SCOPED_TRACE(item.name);
        const DictationConclusion::Failure failure = DictationConclusion::failure(item.request);
        EXPECT_EQ(failure.message, item.message);
        // An empty rest is not an absent one: everything was written, and the whole "hello" is
        // offered without a warning. Where the rest was fixed, the fixed form is offered and the
        // plain one is left to Copy Original.
        EXPECT_EQ(failure.resultText, item.resultText);
    }
}

TEST(DictationConclusion, TheAddedSentencesAreNeverDoubled) {
    // Each cause is named alone here; the last row of the failure table has both, joined by "and".
    EXPECT_EQ(DictationConclusion::changesName(true, false), "spoken code");
    EXPECT_EQ(DictationConclusion::changesName(false, true), "the local model's fix");
    // This message already ends in a full stop and the next one does not; the stop is added only
    // where it is missing.
    EXPECT_EQ(DictationConclusion::withKeptPrevious("Dictation failed; no text was inserted."),
              "Dictation failed; no text was inserted. Copy Result still has the previous dictation.");
    EXPECT_EQ(DictationConclusion::withKeptPrevious("No speech recognized"),
              "No speech recognized. Copy Result still has the previous dictation.");
    const std::optional<std::string> stop = "Finishing startup after key release.";
    EXPECT_EQ(DictationConclusion::withForcedStop(stop, "Couldn't write into this field. Use Copy Result."),
              "Finishing startup after key release. Couldn't write into this field. Use Copy Result.");
    // The message already begins with the stop's sentence, so it comes back as it was instead of
    // saying it twice.
    EXPECT_EQ(DictationConclusion::withForcedStop(stop, "Finishing startup after key release. Done."),
              "Finishing startup after key release. Done.");
    // Without a forced stop there is nothing to put in front.
    EXPECT_EQ(DictationConclusion::withForcedStop(std::nullopt, "Done."), "Done.");
}

}  // namespace DictationConclusionTests
}  // namespace auren
