#if AUREN_MODELS_SUMMARY && defined(AUREN_MURMEL_PATH)

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "AurenCLITests/ToolTestSupport.hpp"
#include "AurenCore/TextRepair/TidyFacts.hpp"
#include "Support/RequireTestModel.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestModelConversions.hpp"
#include "Support/TestModels.hpp"
#include "Support/TwoCores.hpp"

// `murmel tidy --model-file` on the converted SmolLM2-1.7B-Instruct file: a
// short dictated paragraph, split by pauses and with a filler, comes back as
// written prose through the Qwen path of the tool (its chat form, budget,
// reply guards and word changes), on the two cores of CI; a French one
// keeps its days in their order or is left as it was, within the memory of
// a context sized to it.

namespace auren {
namespace TidyRealModelTests {

using testsupport::TestModels;
namespace TestModelConversions = testsupport::TestModelConversions;

// `murmel tidy --model-file <model>` on `dictated`, in a scratch support
// folder, on two cores.
testsupport::ToolRun tidied(const std::filesystem::path& model, const std::string& dictated) {
    testsupport::TemporaryFolder folder;
    const std::map<std::string, std::string> environment{
        {"AUREN_SUPPORT_DIR", (folder / "Support").string()},
        {"AUREN_TIDY_MODELS_DIR", ""},
        {"XDG_CACHE_HOME", (folder / "cache").string()},
    };
    testsupport::useTwoCores();
    const auto run = testsupport::runMurmel({"tidy", "--model-file", model.string()}, environment, dictated);
    std::printf("[ tidied   ] %s", run.out.c_str());
    return run;
}

TEST(TidyRealModel, ADictatedParagraphIsTidiedThroughAModelFile) {
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::smolLM2_1_7B()));
    const std::string dictated =
        "so um we should ship it. on friday. because the client. is waiting for the new version and i will tell "
        "the team. tomorrow morning\n";
    const auto run = tidied(converted.path, dictated);
    ASSERT_EQ(run.status, 0) << run.err;
    // A model file is named as the user gave it.
    EXPECT_TRUE(run.err.starts_with("Loading " + converted.path.filename().string() + "\u2026\n")) << run.err;
    const std::string summary = testsupport::linesOf(run.err).back();
    EXPECT_TRUE(summary.starts_with("Words changed in ") || summary.starts_with("No words changed")) << run.err;
    EXPECT_NE(run.out, dictated + "\n");
}

// The largest resident set of the programs this process has waited for, in MB.
double childrenPeakMB() {
    struct rusage usage {};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The model once swapped "jeudi" and "vendredi" here and dropped the
// farewell "\u00e0 vendredi", and the tool said it had tidied the text.
TEST(TidyRealModel, AFrenchDictationKeepsItsDaysInOrderOrIsLeftAsItWas) {
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::smolLM2_1_7B()));
    const std::string dictated =
        "je voulais dire que. la r\u00e9union de jeudi est d\u00e9plac\u00e9e \u00e0 vendredi matin parce que. "
        "Marc ne peut pas venir. on commencera \u00e0 9 heures et. on finira vers midi merci et. \u00e0 vendredi\n";
    const auto run = tidied(converted.path, dictated);
    const double peak = childrenPeakMB();
    std::printf("[ peak     ] %.0f MB\n", peak);
    if (run.out == dictated + "\n") {
        EXPECT_EQ(run.status, 1) << run.err;
    } else {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(TidyFacts::refusal(dictated, run.out), std::nullopt) << run.out;
    }
    EXPECT_LE(peak, 2.5 * 1024) << "a context of 16,384 tokens took 5 GB";
}

}  // namespace TidyRealModelTests
}  // namespace auren

#endif
