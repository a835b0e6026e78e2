#if AUREN_MODELS_SUMMARY && defined(AUREN_MURMEL_PATH)

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "AurenCLITests/ToolTestSupport.hpp"
#include "Support/RequireTestModel.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestModelConversions.hpp"
#include "Support/TestModels.hpp"
#include "Support/TwoCores.hpp"

// `murmel tidy --model-file` on the converted SmolLM2-1.7B-Instruct file: a
// short dictated paragraph, split by pauses and with a filler, comes back as
// written prose through the Qwen path of the tool (its chat form, budget,
// reply guards and word changes), on the two cores of CI.

namespace auren {
namespace TidyRealModelTests {

using testsupport::TestModels;
namespace TestModelConversions = testsupport::TestModelConversions;

TEST(TidyRealModel, ADictatedParagraphIsTidiedThroughAModelFile) {
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::smolLM2_1_7B()));
    testsupport::TemporaryFolder folder;
    const std::map<std::string, std::string> environment{
        {"AUREN_SUPPORT_DIR", (folder / "Support").string()},
        {"AUREN_TIDY_MODELS_DIR", ""},
        {"XDG_CACHE_HOME", (folder / "cache").string()},
    };
    const std::string dictated =
        "so um we should ship it. on friday. because the client. is waiting for the new version and i will tell "
        "the team. tomorrow morning\n";
    testsupport::useTwoCores();
    const auto run = testsupport::runMurmel({"tidy", "--model-file", converted.path.string()}, environment, dictated);
    std::printf("[ tidied   ] %s", run.out.c_str());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.err.starts_with("Loading Qwen3.5 9B\u2026\n")) << run.err;
    const std::string summary = testsupport::linesOf(run.err).back();
    EXPECT_TRUE(summary.starts_with("Words changed in ") || summary.starts_with("No words changed")) << run.err;
    EXPECT_NE(run.out, dictated + "\n");
}

}  // namespace TidyRealModelTests
}  // namespace auren

#endif
