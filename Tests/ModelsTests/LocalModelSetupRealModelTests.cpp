#if AUREN_MODELS_SUMMARY && defined(AUREN_MURMEL_PATH)

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "AurenCLITests/ToolTestSupport.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/TextRepair/TidyModel.hpp"
#include "AurenCore/TextRepair/TidyModelRecord.hpp"
#include "AurenLlama/Engine/GGUFHeader.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionSummarizeCommandRun.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/RequireTestModel.hpp"
#include "Support/SessionFolders.hpp"
#include "Support/TestModelConversions.hpp"
#include "Support/TestModels.hpp"
#include "Support/TwoCores.hpp"

// A fresh user's path with a chat model of their own: `murmel setup
// --tidy-model --from` the converted SmolLM2-1.7B-Instruct file, then
// `murmel session summarize` on a finished meeting of two and a half
// minutes, which writes a title and summary. The tool decodes on every core
// this process may use, here two (as on CI): on a larger machine busy with
// other work a thread a core spins against the others. The model's speed
// measured at set-up gives each call the time it needs, so the test does not
// depend on how fast this computer is.

namespace auren {
namespace LocalModelSetupRealModelTests {

using testsupport::TestModelConversion;
using testsupport::TestModels;
namespace TestModelConversions = testsupport::TestModelConversions;

struct Line {
    const char* track;
    double start;
    const char* text;
};

// Two voices planning a launch, 150 seconds from the first word to the last.
const std::vector<Line>& launchMeeting() {
    static const std::vector<Line> lines{
        {"mic", 0, "Morning Ravi. Let's settle the launch date for the mobile app today."},
        {"system", 6, "Morning Ann. The beta testers found a crash in the payment screen, so the first of March "
                      "is not realistic."},
        {"mic", 15, "How long do you need to fix it?"},
        {"system", 19, "About two weeks. Priya thinks the fix is small, but she wants a full test pass after it."},
        {"mic", 28, "Then we move the launch to the fifteenth of March. Does marketing know?"},
        {"system", 35, "Not yet. I will tell Priya and the marketing team this afternoon."},
        {"mic", 42, "Good. What about the price? Last week we talked about four dollars a month."},
        {"system", 50, "We agreed on four dollars, with a free first month for everyone who joined the beta."},
        {"mic", 59, "Fine, let's keep that. I will update the store page with the new price and the date."},
        {"system", 68, "One more thing. The support team wants a help page for the payment screen before launch."},
        {"mic", 77, "Right. Ravi, can you write that help page by the tenth of March?"},
        {"system", 84, "Yes, I will write it by the tenth and send it to you for review."},
        {"mic", 92, "We also need screenshots for the store. The old ones still show the first design."},
        {"system", 100, "Priya can take new screenshots once the crash is fixed, so in about two weeks."},
        {"mic", 109, "Great. So the launch is on the fifteenth of March, the price stays at four dollars, and the "
                     "crash is fixed first."},
        {"system", 122, "Agreed. I will send the test results to both of you on Friday."},
        {"mic", 130, "Perfect. Let's meet again next Monday to check the test results."},
        {"system", 138, "Sounds good. See you Monday, Ann. Bye for now, and thanks for the quick meeting."},
    };
    return lines;
}

Transcript launchTranscript() {
    Transcript t;
    t.id = "TR1";
    t.createdAt = dateFromUnixSeconds(1'700'000'000);
    t.locale = "en-US";
    for (std::size_t i = 0; i < launchMeeting().size(); ++i) {
        const Line& line = launchMeeting()[i];
        std::vector<testsupport::SpokenWord> words;
        std::istringstream in(line.text);
        std::string word;
        double at = line.start;
        while (in >> word) {
            words.push_back({word, at});
            at += 0.4;
        }
        t.segments.push_back(testsupport::spokenSegment("seg-" + std::to_string(i + 1), line.track, words));
    }
    return t;
}

// The largest resident set of the programs this process has waited for, in MB.
double childrenPeakMB() {
    struct rusage usage {};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

TEST(LocalModelSetupRealModel, AChatModelInstalledFromAFileSummarisesAMeeting) {
    struct Case {
        const char* name;
        TestModelConversion conversion;
        // The model's name as the tool shows it: the header's, with the size
        // the header's name leaves out.
        const char* shownName;
    };
    for (const Case& c : std::vector<Case>{
             {"SmolLM2-1.7B-Instruct", TestModelConversions::smolLM2_1_7B(), "SmolLM2 Instruct 1.7B"}}) {
        SCOPED_TRACE(c.name);
        TestModels models;
        AUREN_REQUIRE_TEST_MODEL(converted, models.converted(c.conversion));
        testsupport::SessionFolders folders;
        testsupport::MeetingRequest made;
        made.transcript = launchTranscript();
        const testsupport::BuiltSession session = folders.finished(made);
        std::map<std::string, std::string> environment = folders.environment();
        const auto root = folders.support() / "Models" / "tidy";
        environment["AUREN_TIDY_MODELS_DIR"] = root.string();

        const auto header = GGUFHeader::read(converted.path);
        ASSERT_TRUE(header);
        ASSERT_FALSE(header->name.empty());
        const std::string shownName = c.shownName;
        testsupport::useTwoCores();
        const auto setUpStarted = std::chrono::steady_clock::now();
        const auto setUp =
            testsupport::runMurmel({"setup", "--tidy-model", "--from", converted.path.string()}, environment);
        std::printf("[ set-up   ] %.1f s\n",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - setUpStarted).count());
        ASSERT_EQ(setUp.status, 0) << setUp.err;
        EXPECT_NE(setUp.out.find("Ready: Tidy Up model (" + shownName + ")."), std::string::npos) << setUp.out;
        const auto record = TidyModelRecord::read(root);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->name, shownName);
        ASSERT_TRUE(record->speed) << "timed on this computer at set-up";
        std::printf("[ speed    ] %s: %.1f prompt tokens a second, %.1f answer tokens a second\n",
                    record->name.c_str(), record->speed->promptTokensPerSecond,
                    record->speed->answerTokensPerSecond);

        const auto doctor = testsupport::runMurmel({"doctor"}, environment);
        EXPECT_NE(doctor.out.find("Tidy Up model (" + shownName + "): installed"), std::string::npos)
            << doctor.out;

        const auto started = std::chrono::steady_clock::now();
        const auto summarized =
            testsupport::runMurmel({"session", "summarize", session.folder.string(), "--json"}, environment);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf("[ summary  ] %.1f s, the largest program's peak %.0f MB\n%s\n", seconds, childrenPeakMB(),
                    summarized.out.c_str());
        ASSERT_EQ(summarized.status, 0) << summarized.err << summarized.out;
        const auto outcome = AurenJSON::decode<SessionSummarizeCommand::Outcome>(summarized.out);
        ASSERT_TRUE(outcome.summary);
        EXPECT_FALSE(outcome.summary->title.empty());
        EXPECT_FALSE(outcome.summary->summary.empty());
    }
}

}  // namespace LocalModelSetupRealModelTests
}  // namespace auren

#endif
