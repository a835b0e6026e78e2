/*
 * Checks three parts of the post-processor by themselves: the defaults and equality of its
 * options, what finishDerived does with a session's derived/ folder, and which function recognises
 * screen text. Processors come from one helper, which fills in the services and lets a test swap
 * the recogniser or the system environment. The clean-up tests work on a real temporary folder and
 * judge a call by what is left on disk and by the lines a LogCapture caught, so the capture has to
 * exist before finishDerived is called.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AurenCore/Base/Log.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/MeetingPostProcessor.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Support/FileLayerFaults.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace MeetingPostProcessorTests {

namespace fs = std::filesystem;
using testsupport::TemporaryFolder;
using testsupport::writeFile;

// The recogniser is assigned only when one is given, so without it the default that
// PostProcessingServices brings along stays in place; the screen text test relies on that. env is
// the way a failing file layer gets into a processor.
MeetingPostProcessor processorWith(PostProcessingOptions options,
                                   std::optional<MeetingScreenOCR::Recognizer> screenOCR = std::nullopt,
                                   const SystemEnv& env = SystemEnv::host()) {
    auto space = std::make_shared<FixedFreeSpace>(0);
    PostProcessingServices services{.freeSpace = space, .workers = WorkerPool::current(), .env = env};
    if (screenOCR) services.screenOCR = *screenOCR;
    return MeetingPostProcessor(std::move(services), std::move(options));
}

// ---- Options -------------------------------------------------------------------

TEST(PostProcessingOptions, AnImportRunsWithEveryFieldAtItsDefault) {
    const PostProcessingOptions imported;
    EXPECT_FALSE(imported.speakers);
    EXPECT_FALSE(imported.force);
    EXPECT_FALSE(imported.keepDerived);
    // EXPECT_FALSE on an optional asks whether it is empty, not whether it holds false. The next
    // test sets this field to false and expects a difference from the default, so unset and false
    // are two distinct states.
    EXPECT_FALSE(imported.othersInRoom);
    EXPECT_TRUE(imported.engineOverrides.empty());
    EXPECT_FALSE(imported.forceVoiceData);
    EXPECT_FALSE(imported.stopReason);
    EXPECT_FALSE(imported.languages);
    EXPECT_FALSE(imported.keepTranscript);
    EXPECT_FALSE(imported.reconcileLiveHints);
    EXPECT_FALSE(imported.fixWords);
    EXPECT_FALSE(imported.deepTranscribe);
    EXPECT_FALSE(imported.deepAnyLanguage);
}

// The table is written by hand: a field added to the options is covered only once it has a row
// here. The languages row sets an empty list, which must differ from having no list.
TEST(PostProcessingOptions, EveryFieldTakesPartInEquality) {
    using Change = std::function<void(PostProcessingOptions&)>;
    struct Case {
        const char* field;
        Change change;
    };
    const std::vector<Case> cases{
        {"speakers", [](auto& o) { o.speakers = SpeakerCountHint{std::nullopt, std::nullopt, 2}; }},
        {"force", [](auto& o) { o.force = true; }},
        {"keepDerived", [](auto& o) { o.keepDerived = true; }},
        {"othersInRoom", [](auto& o) { o.othersInRoom = false; }},
        {"engineOverrides", [](auto& o) { o.engineOverrides["exclusiveSegments"] = "true"; }},
        {"forceVoiceData", [](auto& o) { o.forceVoiceData = true; }},
        {"stopReason", [](auto& o) { o.stopReason = StopReason::diskLow; }},
        {"languages", [](auto& o) { o.languages = std::vector<std::string>{}; }},
        {"keepTranscript", [](auto& o) { o.keepTranscript = true; }},
        {"reconcileLiveHints", [](auto& o) { o.reconcileLiveHints = true; }},
        {"fixWords", [](auto& o) { o.fixWords = true; }},
        {"deepTranscribe", [](auto& o) { o.deepTranscribe = true; }},
        {"deepAnyLanguage", [](auto& o) { o.deepAnyLanguage = true; }},
    };
    for (const auto& c : cases) {
        PostProcessingOptions changed;
        c.change(changed);
        // The first check fails if the comparison leaves the field out. The second makes the same
        // change to a separate object, so equality has to go by value.
        EXPECT_NE(changed, PostProcessingOptions{}) << c.field;
        PostProcessingOptions same;
        c.change(same);
        EXPECT_EQ(changed, same) << c.field;
    }
    // The same keys with other values still differ.
    PostProcessingOptions exclusive;
    exclusive.engineOverrides["exclusiveSegments"] = "true";
    PostProcessingOptions shared = exclusive;
    shared.engineOverrides["exclusiveSegments"] = "false";
    EXPECT_NE(exclusive, shared);
}

// ---- The end of a run's renders ---------------------------------------------

// A session folder with two renders in derived/.
struct RenderedSession {
    TemporaryFolder folder;
    fs::path session() const { return folder.path(); }

    RenderedSession() {
        fs::create_directories(session() / "derived");
        // The files hold a word instead of sound, which is enough because the tests look only at
        // names and presence.
        for (const std::string track : {"mic", "system"}) writeFile(SessionPaths::render(track, session()), "audio");
    }
};

TEST(MeetingPostProcessor, FinishingKeepsOrRemovesTheRendersWithoutALine) {
    for (const bool keep : {true, false}) {
        RenderedSession s;
        PostProcessingOptions options;
        options.keepDerived = keep;
        LogCapture capture;
        processorWith(options).finishDerived(s.session(), "S1");
        // Stops the test on a mismatch, since the listing below needs the folder to be there.
        ASSERT_EQ(fs::exists(s.session() / "derived"), keep);
        if (keep) {
            EXPECT_EQ(testsupport::namesIn(s.session() / "derived"),
                      (std::vector<std::string>{"mic-16k.caf", "system-16k.caf"}));
        }
        // Removed, then missing: still nothing to say.
        processorWith(options).finishDerived(s.session(), "S1");
        EXPECT_TRUE(capture.lines().empty()) << keep;
    }
}

TEST(MeetingPostProcessor, ARemovalThatFailsIsOneErrorLineAndNothingElse) {
    RenderedSession s;
    LogCapture capture;
    // The failing environment must go in through processorWith: on the default one the folder
    // would be deleted and nothing logged, as the test above shows.
    testsupport::withFailingSteps(
        {0}, [&](const SystemEnv& env) { processorWith({}, std::nullopt, env).finishDerived(s.session(), "S1"); });
    // An assertion that ends the test, because front() on an empty list is undefined.
    ASSERT_EQ(capture.lines().size(), 1U);
    const LogLine& line = capture.lines().front();
    EXPECT_EQ(line.category, "postprocess");
    EXPECT_EQ(line.level, LogLevel::error);
    const std::string lead = "Session S1: cannot delete derived/: ";
    EXPECT_TRUE(line.message.starts_with(lead)) << line.message;
    // Some reason has to follow the fixed lead; its wording is left open.
    EXPECT_GT(line.message.size(), lead.size()) << line.message;
}

// ---- Screen text -----------------------------------------------------------------

TEST(MeetingPostProcessor, ScreenTextIsRecognisedByTheSystemUnlessAnotherWayIsGiven) {
    using RecognizeFunction = std::vector<ScreenTextLine> (*)(const ScreenImage&, const std::vector<std::string>&);
    const MeetingPostProcessor plain = processorWith({});
    // std::function::target gives a pointer only if the stored callable has exactly the type asked
    // for, so the alias must match the signature of MeetingScreenOCR::recognize.
    const RecognizeFunction* target = plain.screenOCR.target<RecognizeFunction>();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(*target, &MeetingScreenOCR::recognize);

    const MeetingPostProcessor given = processorWith(
        {}, [](const ScreenImage&, const std::vector<std::string>& languages) {
            // Returns the first language as the text, so the "de" read back below proves that the
            // languages argument reached this function.
            return std::vector<ScreenTextLine>{ScreenTextLine{languages.at(0), 0, 0, 1, 1, 1}};
        });
    // A lambda has a closure type of its own, so target finds no function pointer here although
    // the parameters are the same.
    EXPECT_EQ(given.screenOCR.target<RecognizeFunction>(), nullptr);
    EXPECT_EQ(given.screenOCR(ScreenImage{}, {"de"}).at(0).text, "de");
}

}  // namespace MeetingPostProcessorTests
}  // namespace auren
