/*
 * Runs a dictation's fixing from committed text to typed text with a real local model behind it.
 * The session's pipeline takes committed text in chunks to a worker pool, the results come back
 * through a main executor that the test pumps by hand, and finishFixing hands in the final text.
 * The heard-as pair in the word list ties the misheard phrase to its term. The checks pin the
 * term, the untouched opening and the kept original rather than the model's exact wording.
 */
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenAppModel/Dictation/Control/DictationKeyHandling.hpp"
#include "AurenAppModel/Dictation/Fixing/DictationFixing.hpp"
#include "AurenDictation/OnDevice/OnDeviceModel.hpp"
#include "AurenLlama/Engine/LlamaModel.hpp"
#include "Dictation/Fixing/FixingFixture.hpp"
#include "Dictation/Streaming/StreamingFixture.hpp"
#include "Support/RequireTestModel.hpp"
#include "Support/TestModelConversions.hpp"
#include "Support/TestModels.hpp"

// The dictation's fix pipeline with the fix on, over SmolLM2-1.7B-Instruct
// converted to GGUF as the local model: the chunks and the last rest are
// fixed by the real model, with the word list's heard-as pairs.

namespace auren {
namespace DictationFixRealModelTests {

using apptests::pumpUntil;
using apptests::StreamWriting;
using testsupport::TestModels;
namespace TestModelConversions = testsupport::TestModelConversions;

TEST(DictationFixRealModel, AMisheardNameFromTheWordListIsWrittenAsTheTerm) {
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::smolLM2_1_7B()));
    LlamaModel::startBackend();
    // Copied out so that the load function below can keep its own path.
    const auto file = converted.path;
    const auto model = std::make_shared<OnDeviceModel>(OnDeviceModel::Source{
        .status = [] { return DeepModelStatus::installed; },
        .load = [file](std::uint32_t tokens) { return std::make_shared<LlamaModel>(file, tokens, LlamaModel::Settings{2, {}}); },
    });
    WordList words;
    words.add("Kubernetes", WordListSource::user, Date{});
    // Without this pair nothing in the test links the two spellings, so the test stops here if the
    // list refuses it.
    ASSERT_TRUE(words.setHeardAs({"cooper netties"}, "Kubernetes"));

    WorkerPool workers{2, "fix-real-model"};
    const auto main = std::make_shared<ManualExecutor>(workers);
    StreamWriting writing;
    writing.intoKeys();
    // Declared before the fixing, like the recorded texts below, because the callbacks hold both
    // by reference.
    DictationKeyHandling keys(DictationKeyContext{.state = writing.state, .session = writing.session},
                              testsupport::testEnv());
    std::vector<DictationHistoryTexts> recorded;
    const auto fixing = DictationFixing::make(DictationFixingContext{
        .main = main,
        .env = testsupport::testEnv(),
        .preferences = [] { return DictationPreferences{.aiFix = true, .spokenCode = false}; },
        .environment = Environment{{"LANG", "en_US.UTF-8"}},
        .model = model,
        .state = writing.state,
        .session = writing.session,
        .writer = writing.writer,
        .locale = [] { return std::string("en-US"); },
        .corrections = [] { return CorrectionList(); },
        .wordList = [words] { return words; },
        .endFixing =
            [&keys](const std::string& heard, const std::optional<std::string>& offered,
                    const std::optional<std::string>& recognized) { keys.endFixing(heard, offered, recognized); },
        .recordHistory = [&recorded](const DictationHistoryTexts& texts) { recorded.push_back(texts); },
        // The machine's load, not the model's answers, would decide within a
        // dictated chunk's 1.5 s here.
        .chunkTimeout = std::chrono::seconds(120),
    });
    const std::shared_ptr<DictationFixPipeline> pipeline = fixing->makePipeline();
    ASSERT_TRUE(pipeline);
    ASSERT_TRUE(pipeline->hasFixer());
    writing.session->fixPipeline = pipeline;

    const std::string heard = "We deploy the new service on cooper netties every Friday.";
    writing.commit("We deploy the new service");
    // Each commit carries the whole text so far, so this one adds " on cooper netties every
    // Friday." to the first.
    writing.commit(heard);
    fixing->finishFixing(heard, heard);
    // The main executor runs only when pumped, so every try pumps it first. The ending may still
    // be null, hence the test before it is asked.
    ASSERT_TRUE(testsupport::waitUntil(std::chrono::minutes(10), [&] {
        main->runUntilIdle();
        return fixing->ending() && fixing->ending()->isFinished();
    }));
    workers.shutdown();

    const std::string typed = writing.written();
    EXPECT_NE(typed.find("Kubernetes"), std::string::npos) << typed;
    EXPECT_EQ(typed.find("cooper netties"), std::string::npos) << typed;
    // A search from the back that starts at position 0 can match only at the start, so this checks
    // the opening words.
    EXPECT_EQ(typed.rfind("We deploy the new service", 0), 0u) << typed;
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].heard, heard);
    // The original is kept only when the written text differs from it, so this also shows that the
    // fix was counted.
    EXPECT_EQ(writing.session->resultOriginal, heard);
}

}  // namespace DictationFixRealModelTests
}  // namespace auren
