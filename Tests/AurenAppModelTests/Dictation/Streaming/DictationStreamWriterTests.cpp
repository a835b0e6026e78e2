/*
 * Checks how a dictation's growing text is written into an application while it is spoken, and how
 * the final text completes it. Every commit carries the whole text so far, and the writer types
 * only what goes beyond the session's inserted text. The first revision, failed write or changed
 * field sets a block reason and drops the target, after which later commits write nothing. The end
 * then either types the remainder or offers it through Copy Result, with the reason in the
 * history.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenCore/Base/Log.hpp"
#include "Dictation/Streaming/StreamingFixture.hpp"

namespace auren {
namespace DictationStreamWriterTests {

using apptests::StreamWriting;

const std::string typedMessage = "Typed into Editor \u2014 hold Right Alt for another dictation";

// One run of commits, each the whole text so far. A block reason is expected only where a later
// commit contradicts what was typed.
struct StreamCase {
    const char* name;
    std::vector<std::string> committed;
    bool removeFillers = true;
    // Each piece typed, in order.
    std::vector<std::string> typed;
    std::optional<std::string> blockReason = std::nullopt;
};

TEST(DictationStreamWriter, OnlyTheCharactersAddedSinceTheLastUpdateAreWritten) {
    // With fillers removed, "um" alone types nothing and "um, hello" starts with a capital:
    // "Hello". A trailing comma is held back, so "hello," types "hello" and the comma comes with "
    // world". In the last case the text returns to "hi" after "ha", yet the stop is final and
    // nothing more is typed.
    const std::vector<StreamCase> cases{
        {"growing text", {"hello", "hello world", "hello world and more"}, true, {"hello", " world", " and more"}},
        {"an update that adds nothing", {"hello", "hello", "hello world", "hello world"}, true, {"hello", " world"}},
        {"fillers removed", {"um", "um, hello", "um, hello there"}, true, {"Hello", " there"}},
        {"fillers kept", {"um", "um, hello"}, false, {"um", ", hello"}},
        {"a final comma waits for what follows", {"hello,", "hello, world"}, true, {"hello", ", world"}},
        {"a revised word", {"hello world", "hello word", "hello word again"}, true, {"hello world"},
         DictationStreamWriter::revisedReason},
        {"a revision after the key press", {"", "hi", "ha", "hi"}, true, {"hi"}, DictationStreamWriter::revisedReason},
    };
    for (const StreamCase& item : cases) {
        SCOPED_TRACE(item.name);
        StreamWriting writing;
        writing.removeFillers = item.removeFillers;
        // The target has to exist before the first commit, since without one nothing is streamed.
        writing.intoKeys();
        LogCapture log;
        for (const std::string& committed : item.committed) writing.commit(committed);
        EXPECT_EQ(writing.typed, item.typed);
        std::string all;
        for (const std::string& piece : item.typed) all += piece;
        // The inserted text must equal the typed pieces joined together, because the next addition
        // is measured against it.
        EXPECT_EQ(writing.session->insertedText, all);
        EXPECT_EQ(writing.session->insertionBlockReason, item.blockReason);
        // A stop gives up the target, so a blocked session has none.
        EXPECT_EQ(writing.session->target.has_value(), !item.blockReason);
        EXPECT_EQ(log.contains("Stream stopped: committed text no longer extends the inserted prefix"),
                  item.blockReason.has_value());
    }
}

// Each of the three conditions is enough by itself to keep a commit from being written, and the
// inserted text must stay empty too.
TEST(DictationStreamWriter, NothingIsStreamedWhileDictationIsOffStoppedOrWithoutATarget) {
    const std::vector<std::pair<const char*, std::function<void(StreamWriting&)>>> cases{
        {"off", [](StreamWriting& writing) { writing.state->enabled = false; }},
        {"stopped", [](StreamWriting& writing) { writing.session->insertionBlockReason = "Cancelled"; }},
        {"no target", [](StreamWriting& writing) { writing.session->target.reset(); }},
    };
    for (const auto& [name, setUp] : cases) {
        StreamWriting writing;
        writing.intoKeys();
        // Applied after the target is set, so that each case takes away one thing from a session
        // that could otherwise stream.
        setUp(writing);
        writing.commit("hello");
        EXPECT_TRUE(writing.typed.empty()) << name;
        EXPECT_TRUE(writing.session->insertedText.empty()) << name;
    }
}

// Follows a field across several inserts. After each one the writer compares the field with the
// state it expects, and the first difference ends the streaming.
TEST(DictationStreamWriter, AFieldIsWrittenAtItsCaretAndFollowedFromInsertToInsert) {
    StreamWriting writing;
    writing.field->text = u"Dear team, ";
    // "Dear team, " is 11 units long, so the caret stands at its end with nothing selected.
    writing.field->select(11, 0);
    writing.intoField();
    LogCapture log;

    writing.commit("hello");
    writing.commit("hello world");
    EXPECT_EQ(writing.field->contents(), "Dear team, hello world");
    EXPECT_EQ(writing.session->insertedText, "hello world");
    ASSERT_TRUE(writing.session->target.has_value());
    // The target's snapshot moves along with each insert; it is what the next insert starts from.
    EXPECT_EQ(writing.session->target->fieldTarget()->snapshot, "Dear team, hello world");
    // The units are those of the addition alone: "hello" has 5 and " world" has 6, with its space.
    EXPECT_EQ(log.messages("insertion"),
              (std::vector<std::string>{"Stream chunk of 5 units: inserted", "Stream chunk of 6 units: inserted"}));

    // The application adds to the field after an insert: the chunk was
    // written, but nothing more is, and the end says why.
    writing.field->addAfterInsert = "!";
    writing.commit("hello world again");
    EXPECT_EQ(writing.field->contents(), "Dear team, hello world again!");
    // The chunk itself arrived, so " again" counts as inserted. The application's "!" does not.
    EXPECT_EQ(writing.session->insertedText, "hello world again");
    EXPECT_FALSE(writing.session->target.has_value());
    EXPECT_TRUE(writing.session->targetMoved);
    EXPECT_EQ(writing.session->insertionBlockReason, DictationStreamWriter::fieldChangedReason);
    EXPECT_TRUE(log.contains("Stream stopped: field did not match the expected state after insertion"));
    writing.commit("hello world again and again");
    // Three inserts for the first three commits; the fourth commit added none.
    EXPECT_EQ(writing.field->inserts.size(), 3u);

    // Even a newly taken target of the same field must not restart the writing, because the block
    // reason still holds.
    const DictationDestination last = DictationDestination::field(writing.field->target());
    EXPECT_FALSE(writing.writer->finish("hello world again and again", last, std::nullopt));
    EXPECT_EQ(writing.field->inserts.size(), 3u);
    ASSERT_TRUE(writing.session->historyOutcome.has_value());
    EXPECT_EQ(writing.session->historyOutcome->kind, DictationRecord::OutcomeKind::targetChanged);
    EXPECT_EQ(writing.session->historyOutcome->reason, DictationStreamWriter::fieldChangedReason);
    EXPECT_TRUE(writing.session->historyOutcome->partial);
    // The part of the final text after "hello world again", which is already in the field.
    EXPECT_EQ(writing.session->resultText, " and again");
}

// Each kind of failed write sets its own flag and its own message, but all three stop the stream,
// keep the given reason and offer the same remainder.
TEST(DictationStreamWriter, AWriteThatFailsStopsStreamingWithItsReason) {
    struct FailureCase {
        InsertionOutcome answer;
        bool unverified;
        bool moved;
        std::string message;
    };
    // Only the unverified outcome sets the unverified flag, and only the changed target counts as
    // moved. A text that needs copying sets neither.
    const std::vector<FailureCase> cases{
        {InsertionOutcome::unverified("Editor did not take the pasted text; copy the transcript."), true, false,
         "Insertion unverified \u2014 check the field before using Copy Result. Use Copy Result."},
        {InsertionOutcome::targetChanged("The terminal lost the focus."), false, true,
         "Inserted the first part; then the app or field changed. Use Copy Result after returning to the original "
         "field."},
        {InsertionOutcome::needsCopy("Text contains a line break or control character; copy it explicitly."), false,
         false, "Inserted the first part; couldn't write the rest. Use Copy Result."},
    };
    for (const FailureCase& item : cases) {
        SCOPED_TRACE(item.answer.reason);
        StreamWriting writing;
        writing.intoKeys();
        writing.commit("hello");
        // The first chunk has been typed by now, so the failure meets a partly written text.
        writing.typingAnswer = item.answer;
        writing.commit("hello world");
        EXPECT_EQ(writing.session->insertionBlockReason, item.answer.reason);
        EXPECT_EQ(writing.session->streamUnverified, item.unverified);
        EXPECT_EQ(writing.session->targetMoved, item.moved);
        // The failed chunk is not counted, even when it is merely unverified, so Copy Result will
        // include it again. The unverified message asks to check the field for that reason.
        EXPECT_EQ(writing.session->insertedText, "hello");
        // Typing works again from here; that nothing follows must come from the stop.
        writing.typingAnswer.reset();
        writing.commit("hello world again");
        EXPECT_EQ(writing.typed, (std::vector<std::string>{"hello"}));

        EXPECT_FALSE(writing.finish("hello world again"));
        EXPECT_EQ(writing.typed, (std::vector<std::string>{"hello"}));
        EXPECT_EQ(writing.state->message, item.message);
        // Everything after "hello": the failed " world" and the " again" that was committed after
        // the stop.
        EXPECT_EQ(writing.session->resultText, " world again");
        ASSERT_TRUE(writing.session->historyOutcome.has_value());
        EXPECT_EQ(writing.session->historyOutcome->reason, item.answer.reason);
    }
}

// `writing` is the text to type at the end in place of the recognized remainder, such as a fixed
// rest. The result text still shows the final text as recognized.
struct FinishCase {
    const char* name;
    std::string streamed;
    std::string final;
    std::optional<std::string> writing;
    std::vector<std::string> typedAtEnd;
    std::string message;
    std::optional<DictationRecord::Outcome> history;
    bool result;
    std::string resultText;
};

// At the end the final text may only add to what was streamed. If it is empty or differs, nothing
// is typed and the user is told, because text already in the field is not taken back.
TEST(DictationStreamWriter, TheFinalTextOnlyCompletesWhatWasWritten) {
    const DictationRecord::Outcome typed{.kind = DictationRecord::OutcomeKind::typed};
    // A final text that adds only " \n" to "hello world" counts as complete and types nothing.
    // Where "hello" was streamed and " world" is handed in as the fixed rest, that rest is typed
    // although the final text says "wurld".
    const std::vector<FinishCase> cases{
        {"the rest of a longer final text", "hello", "hello world", std::nullopt, {" world"}, typedMessage, typed,
         true, "hello world"},
        {"the final text as written", "hello world", "hello world", std::nullopt, {}, typedMessage, typed, true,
         "hello world"},
        {"only a line break more", "hello world", "hello world \n", std::nullopt, {}, typedMessage, typed, true,
         "hello world \n"},
        {"an empty final text", "hello world", "", std::nullopt, {},
         DictationStatusFlow::transcriptEmptyMessage, DictationRecord::Outcome::transcriptEmpty, false, ""},
        {"a final text that differs", "hello world", "hello word", std::nullopt, {},
         DictationStatusFlow::transcriptDiffersMessage, DictationRecord::Outcome::transcriptDiffers, false,
         "hello word"},
        {"the fixed rest written instead", "hello", "hello wurld", std::string(" world"), {" world"}, typedMessage,
         typed, true, "hello wurld"},
        {"nothing streamed", "", "hello world", std::nullopt, {"hello world"}, typedMessage, typed, true,
         "hello world"},
        {"nothing streamed, the fixed text written", "", "hello wurld", std::string("hello world"), {"hello world"},
         typedMessage, typed, true, "hello wurld"},
        {"nothing recognized", "", "", std::nullopt, {}, DictationStatusFlow::noSpeechMessage, std::nullopt, false,
         ""},
    };
    for (const FinishCase& item : cases) {
        SCOPED_TRACE(item.name);
        StreamWriting writing;
        writing.intoKeys();
        // An empty string stands for a dictation that ended before anything was committed.
        if (!item.streamed.empty()) writing.commit(item.streamed);
        // Forgets the streamed pieces, so that the list holds only what the end types.
        writing.typed.clear();
        EXPECT_EQ(writing.finish(item.final, item.writing), item.result);
        EXPECT_EQ(writing.typed, item.typedAtEnd);
        EXPECT_EQ(writing.state->message, item.message);
        EXPECT_EQ(writing.session->historyOutcome, item.history);
        EXPECT_EQ(writing.session->resultText, item.resultText);
        // Attention is asked for exactly when the end reports failure, including the case without
        // speech.
        EXPECT_EQ(writing.session->resultNeedsAttention, !item.result);
        // What was written is never written again.
        EXPECT_EQ(writing.session->insertedText, item.streamed);
    }
}

// Neither a block reason nor a missing destination lets the end type anything. The text goes to
// Copy Result, and the history says whether a first part had been written.
TEST(DictationStreamWriter, AStoppedOrMissingTargetOffersTheTextThroughCopyResult) {
    struct StopCase {
        const char* name;
        std::string streamed;
        // The block reason the session already has when the end comes. It takes the place of the
        // writer's own reasons, which are used when it is empty.
        std::optional<std::string> reason;
        // The destination handed to the end; else none.
        bool withTarget;
        std::string historyReason;
        bool partial;
        std::string message;
        std::string resultText;
    };
    // The two cases without a target differ only in the streamed part, and that decides the
    // reason, the partial flag and the message.
    const std::vector<StopCase> cases{
        {"stopped after the first part", "hello", std::string("Cancelled"), true, "Cancelled", true,
         "Inserted the first part; couldn't write the rest. Use Copy Result.", " world"},
        {"no target after the first part", "hello", std::nullopt, false, DictationStreamWriter::stoppedReason, true,
         "Inserted the first part; couldn't write the rest. Use Copy Result.", " world"},
        {"nothing streamed", "", std::nullopt, false, DictationStreamWriter::noTargetReason, false,
         "Couldn't write into this field. Use Copy Result.", "hello world\n\n"},
    };
    for (const StopCase& item : cases) {
        SCOPED_TRACE(item.name);
        StreamWriting writing;
        writing.intoKeys();
        if (!item.streamed.empty()) writing.commit(item.streamed);
        // Set after the commit, so the first part is still written before the stop.
        writing.session->insertionBlockReason = item.reason;
        writing.typed.clear();
        // Takes the target out of the session and passes it to the end separately. The stopped
        // case thus has a usable destination, and only its block reason prevents the write.
        std::optional<DictationDestination> target = std::exchange(writing.session->target, std::nullopt);
        if (!item.withTarget) target.reset();
        EXPECT_FALSE(writing.writer->finish("hello world\n\n", target, std::nullopt));
        EXPECT_TRUE(writing.typed.empty());
        ASSERT_TRUE(writing.session->historyOutcome.has_value());
        EXPECT_EQ(writing.session->historyOutcome->kind, DictationRecord::OutcomeKind::needsCopy);
        EXPECT_EQ(writing.session->historyOutcome->reason, item.historyReason);
        EXPECT_EQ(writing.session->historyOutcome->partial, item.partial);
        EXPECT_EQ(writing.state->message, item.message);
        // With nothing streamed the text is offered whole, including its two line breaks. After a
        // first part only " world" is left, without them.
        EXPECT_EQ(writing.session->resultText, item.resultText);
    }
}

}  // namespace DictationStreamWriterTests
}  // namespace auren
