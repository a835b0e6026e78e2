/*
 * Checks the command that fixes misheard words in a finished meeting: the summary it prints, its
 * exit code and the transcript it leaves on disk. The first test feeds made-up records to the
 * summary code and compares the result with the pipeline command's summary of the same record. The
 * others build a one-segment meeting, run the real command on its folder with scripted corrections
 * or a scripted model, and read the transcript back. The meeting is written and closed before a
 * run, and the runs on one meeting build on each other, since the second sees what the first
 * stored.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/CancellableSleep.hpp"
#include "AurenCore/PostProcessing/PostProcessingStage.hpp"
#include "AurenCore/Vocabulary/WordList.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/SessionDiarizeCommand.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionPass.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionWordFixesCommand.hpp"
#include "LiveSessionTestSupport.hpp"
#include "Finishing/PostProcessing/WordFixes/WordFixFixtures.hpp"
#include "Workspace/SessionCommands/SessionPassFixtures.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SessionWordFixesCommandTests {

namespace fs = std::filesystem;

// The pipeline command's summary of `record` with `message` in place of its
// own.
std::string expectedSummary(PostProcessingRecord record, std::optional<std::string> message, const fs::path& session) {
    // The record came in by value, so swapping the message changes this copy and the caller can
    // still summarize its own record with the original text.
    record.message = std::move(message);
    return SessionDiarizeCommand::summary(record, session, testsupport::testEnv());
}

// --- The summary line ---

TEST(SessionWordFixesCommand, DropsOnlyALeadingCountNoteFromTheMessage) {
    // `kept` is what must be left once the note is cut. It is absent when the note was the whole
    // message, which is not the same as an empty text: the empty message comes back as an empty
    // string.
    struct Case {
        std::optional<std::string> message;
        std::optional<std::string> kept;
    };
    // With "Fixed 12 misheard words.\n\tLabels kept.  " the note goes together with the newline
    // and tab behind it and the spaces at the end, leaving "Labels kept.". The message that starts
    // with a space has no note at its very front, so it keeps even that space.
    const std::vector<Case> cases{
        {"Fixed 3 misheard words.", std::nullopt},
        {"Fixed 1 misheard word.", std::nullopt},
        {"Fixed 1 misheard word. Speaker labels kept.", "Speaker labels kept."},
        // The label sentence after the note names "words." itself.
        {"Fixed 1 misheard word. Kept the speaker labels on the fixed words.",
         "Kept the speaker labels on the fixed words."},
        {"Fixed 12 misheard words.\n\tLabels kept.  ", "Labels kept."},
        {"Fixed 2 misheard words.   ", std::nullopt},
        // No count note at the front: the message stays whole.
        {"Fixed the speaker labels.", "Fixed the speaker labels."},
        {"Fixed the labels of the fixed words. Exports written.",
         "Fixed the labels of the fixed words. Exports written."},
        {"Fixed misheard words. Labels kept.", "Fixed misheard words. Labels kept."},
        {"Fixed 3 misheard words: 3 by corrections.", "Fixed 3 misheard words: 3 by corrections."},
        {"Speaker labels kept. Fixed 1 misheard word.", "Speaker labels kept. Fixed 1 misheard word."},
        {" Fixed 1 misheard word. Labels kept.", " Fixed 1 misheard word. Labels kept."},
        {"", ""},
        {std::nullopt, std::nullopt},
    };
    const testsupport::TemporaryFolder session;
    for (const auto& c : cases) {
        const std::string label = c.message.value_or("(absent)");
        // An absent message has no text to pass in, so that case is checked only through the whole
        // summary below.
        if (c.message) EXPECT_EQ(SessionWordFixesCommand::withoutCountNote(*c.message), c.kept) << label;
        // Both states run because cutting the note must not depend on whether the pass succeeded.
        for (const PostProcessingState& state : {PostProcessingState::succeeded, PostProcessingState::failed}) {
            const PostProcessingRecord record = testsupport::passRecord(state, c.message, {});
            EXPECT_EQ(SessionPass::summary(record, SessionWordFixesCommand::pass({session.path(), false}),
                                           testsupport::testEnv()),
                      expectedSummary(record, c.kept, session.path()))
                << label << " / " << state.rawValue;
        }
    }
}

// --- The real pipeline ---

// A finished meeting whose microphone heard "teh cat sat"; the user's
// corrections say "teh → the". No speaker models.
class FixWordsMeeting {
public:
    // Saves the one segment and then closes the fixture, so that every run starts from the stored
    // session. The fixed creation time keeps the transcript the same from one test run to the
    // next.
    FixWordsMeeting() {
        Transcript heard = WordFixFixtures::transcriptOf({WordFixFixtures::timedSegment("seg-1", "teh cat sat", 0)});
        heard.segments[0].track = "mic";
        heard.createdAt = dateFromUnixSeconds(1'700'000'000);
        fixture_.archive()->saveTranscript(heard, false);
        fixture_.close();
    }

    const fs::path& session() const { return fixture_.session(); }

    // Starts from no word-fix dependencies and adds a single correction, so a fixed word can only
    // have come from the corrections; the "1 by corrections" in the expected summaries rests on
    // that.
    SessionWordFixesCommand::Outcome run() {
        WordFixDependencies wordFixes = WordFixDependencies::none();
        wordFixes.corrections = [] { return CorrectionList(std::vector<Correction>{{"teh", "the"}}); };
        return run(std::move(wordFixes));
    }

    // Replaces just the word-fix part of the shared test services and records the message of each
    // progress report.
    SessionWordFixesCommand::Outcome run(WordFixDependencies wordFixes) {
        PostProcessingServices services = testsupport::passServices();
        services.wordFixes = std::move(wordFixes);
        return SessionWordFixesCommand::run(
            {session(), false}, std::move(services),
            [this](const PostProcessingProgress& report) {
                // The callback and progress() take the same mutex, so a report made on another
                // thread cannot race with a reader.
                const std::lock_guard lock(mutex_);
                progress_.push_back(report.message);
            });
    }

    // Returns a copy made under the lock, so the caller can search it without holding the mutex.
    std::vector<std::string> progress() const {
        const std::lock_guard lock(mutex_);
        return progress_;
    }
    // Reads the transcript from the session folder again instead of trusting the run's outcome. A
    // missing transcript or an empty segment list throws here, which fails the test.
    std::string currentText() const { return SessionFiles::currentTranscript(session(), testsupport::testEnv()).value().segments.at(0).text; }

private:
    testsupport::LiveSessionFixture fixture_;
    mutable std::mutex mutex_;
    std::vector<std::string> progress_;
};

TEST(SessionWordFixesCommand, FixesAMeetingsWordsOnceAndFindsThemFixedAfterwards) {
    FixWordsMeeting meeting;

    const auto first = meeting.run();
    EXPECT_EQ(first.exitCode, 0) << first.summary;
    EXPECT_TRUE(first.summary.ends_with(" Fixed 1 misheard word: 1 by corrections.")) << first.summary;
    // The sentence with the colon already gives the count, so the bare note ending in a period
    // must have been cut or the summary would say it twice.
    EXPECT_EQ(first.summary.find("Fixed 1 misheard word."), std::string::npos) << first.summary;
    EXPECT_EQ(meeting.currentText(), "the cat sat");
    const auto progress = meeting.progress();
    EXPECT_NE(std::find(progress.begin(), progress.end(), "Fixing misheard words\u2026"), progress.end());

    // The second run works on the transcript the first one stored. It has to report the earlier
    // fix rather than a new one, and the unchanged transcript ID shows that no further transcript
    // became the run's result.
    const auto second = meeting.run();
    EXPECT_EQ(second.exitCode, 0) << second.summary;
    EXPECT_TRUE(
        second.summary.ends_with(" The words were already fixed (1 misheard word: 1 by corrections)."))
        << second.summary;
    EXPECT_EQ(second.record.transcriptID, first.record.transcriptID);
}

// A model that answers by script, one step a question: the word it settles
// for, or "block" (no answer until the question is given up).
ModelFunction scriptedAnswers(std::shared_ptr<std::vector<std::string>> steps) {
    // The position and its mutex live behind shared pointers because the returned function is
    // copied on its way to the command; every copy has to advance the same script.
    auto next = std::make_shared<std::size_t>(0);
    auto mutex = std::make_shared<std::mutex>();
    return [steps, next, mutex](const std::string&, const std::string&, std::stop_token token) {
        // A question beyond the end of the script blocks as well, so an unexpected extra question
        // ends as a timeout instead of reading past the vector.
        std::string step = "block";
        {
            // The lock covers picking the step and ends before the wait, so a blocked question
            // does not hold up the next one.
            const std::lock_guard lock(*mutex);
            if (*next < steps->size()) step = (*steps)[*next];
            *next += 1;
        }
        if (step == "block") {
            // A full hour passing only starts the next sleep; the loop ends when sleepFor returns
            // false for the stop token. The function then returns the text "block", which the
            // expected transcripts show is not taken as a word.
            while (sleepFor(std::chrono::hours(1), token)) {
            }
        }
        return step;
    };
}

TEST(SessionWordFixesCommand, PlacesTheModelDidNotAnswerInTimeComeFirstAndLeaveTheRunPartlyDone) {
    struct Case {
        std::string name;
        std::vector<std::string> answers;  // for "cat", then "sat"
        std::int32_t exitCode;
        std::string leading;  // how the summary starts
        std::string text;     // the current transcript's words afterwards
    };
    // In the second case the question about "cat" runs into the timeout and stays as written,
    // while "sat" is settled as "Satt". That gives "teh cat Satt", one unanswered place and exit
    // code 3. "teh" stays in every case because no corrections are supplied.
    const std::vector<Case> cases{
        {"every place timed out", {"block", "block"}, 3,
         "The local model did not answer in time for 2 places, which stay as written.", "teh cat sat"},
        {"one place timed out", {"block", "Satt"}, 3,
         "The local model did not answer in time for 1 place, which stay as written.", "teh cat Satt"},
        {"every place answered", {"cat", "sat"}, 0, "", "teh cat sat"},
    };
    for (const Case& c : cases) {
        FixWordsMeeting meeting;
        // Each entry lists a word of the transcript as something it is heard as, which makes "cat"
        // and "sat" the two places the model is asked about.
        WordList words;
        words.add("Katt", WordListSource::user, dateFromUnixSeconds(1'700'000'000));
        words.addHeardAs({"cat"}, "Katt");
        words.add("Satt", WordListSource::user, dateFromUnixSeconds(1'700'000'000));
        words.addHeardAs({"sat"}, "Satt");
        WordFixDependencies wordFixes = WordFixDependencies::none();
        wordFixes.wordList = [words] { return words; };
        wordFixes.model = [model = scriptedAnswers(std::make_shared<std::vector<std::string>>(c.answers))](
                              const std::string&) { return WordFixDependencies::Model::available(model); };
        // Long enough for a scripted answer on a busy machine; what a blocked question waits.
        wordFixes.timeout = std::chrono::milliseconds(500);

        const auto outcome = meeting.run(std::move(wordFixes));
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.name << ": " << outcome.summary;
        EXPECT_EQ(meeting.currentText(), c.text) << c.name;
        // When the model settles for the words already written, nothing changes and the run counts
        // as a full success.
        if (c.exitCode == 0) {
            EXPECT_EQ(outcome.record.state, PostProcessingState::succeeded) << c.name;
            EXPECT_TRUE(outcome.summary.ends_with(" No misheard words to fix.")) << c.name << ": " << outcome.summary;
            continue;
        }
        EXPECT_EQ(outcome.record.state, PostProcessingState::partial) << c.name;
        EXPECT_TRUE(outcome.summary.starts_with(c.leading)) << c.name << ": " << outcome.summary;
        // Places without an answer are undecided, so neither the summary nor the stored stage
        // message may claim that there was nothing to fix.
        EXPECT_EQ(outcome.summary.find("No misheard words to fix"), std::string::npos) << c.name;
        const std::optional<std::string> stageMessage = outcome.record.newestMessage(PostProcessingStage::wordFixes);
        // Must stop the test on an absent message, because the lines below dereference it.
        ASSERT_TRUE(stageMessage) << c.name;
        EXPECT_EQ(stageMessage->find("No misheard words to fix"), std::string::npos) << c.name;
        EXPECT_NE(stageMessage->find(c.leading), std::string::npos) << c.name << ": " << *stageMessage;
    }
}

}  // namespace SessionWordFixesCommandTests
}  // namespace auren
