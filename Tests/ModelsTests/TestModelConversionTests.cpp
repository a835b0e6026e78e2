/*
 * Runs the cache of converted models on a conversion cheap enough to repeat: a Python one-liner
 * that copies a small JSON file. As the copy must equal its input, the input's bytes, size and
 * digest serve as the expected result. Counters on the cache object show whether a call converted,
 * reused or read anything. The tests cover reuse, repair of a changed file, a failing step and a
 * missing Python, each in a temporary folder that goes with the test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Support/RequireTestModel.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestModels.hpp"

// The cache of converted test models, on a conversion that copies a small
// pinned file with the test tools' Python, in a cache of its own.

namespace auren {
namespace TestModelConversionTests {

namespace fs = std::filesystem;
using testsupport::TemporaryFolder;
using testsupport::TestModelConversion;
using testsupport::TestModels;

// After "-c" Python numbers its arguments from 1, so {config} arrives as argv[1] and {output} as
// argv[2]. The name in {config} is the one copiedConfig gives its input.
const std::vector<std::string> copying = {"{python}", "-c",
                                          "import shutil, sys; shutil.copyfile(sys.argv[1], sys.argv[2])",
                                          "{config}", "{output}"};

// Input and output name stay the same for every caller, so two conversions made here differ in
// their commands alone.
TestModelConversion copiedConfig(std::vector<std::vector<std::string>> steps = {copying}) {
    return {"config-copy.json", {{"config", "openai/whisper-tiny", "config.json"}}, std::move(steps)};
}

TestModels::Settings privateCache(const fs::path& root, std::ostringstream& log) {
    TestModels::Settings settings;
    settings.root = root;
    // The settings keep a pointer to the stream, so `log` has to outlive the cache built from
    // them.
    settings.log = &log;
    return settings;
}

// The files named `name` anywhere under `folder`.
std::vector<fs::path> filesNamed(const fs::path& folder, const std::string& name) {
    std::vector<fs::path> found;
    // The iterator throws if `folder` does not exist, so an empty result means that the folder was
    // there and held no such file.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().filename() == name) found.push_back(entry.path());
    return found;
}

TEST(TestModelConversions, AConvertedFileIsMadeOnceAndMadeAgainWhenItWasChanged) {
    TemporaryFolder root;
    std::ostringstream log;
    TestModels models(privateCache(root.path(), log));
    AUREN_REQUIRE_TEST_MODEL(input, models.fetch("openai/whisper-tiny", "config.json"));
    AUREN_REQUIRE_TEST_MODEL(made, models.converted(copiedConfig()));
    EXPECT_EQ(models.counts().conversionsMade, 1);
    EXPECT_EQ(testsupport::readFile(made.path), testsupport::readFile(input.path));
    EXPECT_EQ(made.sha256, input.sha256);
    EXPECT_EQ(made.size, input.size);

    // Cached and fetched inputs are added up, so that reading an input shows in the sum whether it
    // came from disk or from the hub.
    const int inputsRead = models.counts().filesCached + models.counts().filesFetched;
    AUREN_REQUIRE_TEST_MODEL(cached, models.converted(copiedConfig()));
    EXPECT_EQ(cached.path, made.path);
    EXPECT_EQ(models.counts().filesCached + models.counts().filesFetched, inputsRead)
        << "a warm cache reads none of the conversion's inputs";
    EXPECT_EQ(models.counts().conversionsMade, 1) << "a warm cache converts nothing";
    EXPECT_EQ(models.counts().conversionsCached, 1);

    // One added space changes both the size and the digest. The input stays as it was, so the
    // repeated conversion must give its bytes again.
    testsupport::writeFile(made.path, testsupport::readFile(made.path) + " ");
    AUREN_REQUIRE_TEST_MODEL(again, models.converted(copiedConfig()));
    EXPECT_EQ(models.counts().conversionsMade, 2) << "a converted file that no longer matches its figures is made again";
    EXPECT_EQ(testsupport::readFile(again.path), testsupport::readFile(input.path));

    std::vector<std::string> other = copying;
    // The addition is a Python comment: the command does the same work and differs in its text,
    // which is enough to give the result another path.
    other[2] += "  # another converter";
    AUREN_REQUIRE_TEST_MODEL(changed, models.converted(copiedConfig({other})));
    EXPECT_NE(changed.path, made.path) << "another command is another file; the first stays for other clones";
    EXPECT_TRUE(fs::exists(made.path));
}

TEST(TestModelConversions, AFailingCheckKeepsNothingAndNamesTheStep) {
    TemporaryFolder root;
    std::ostringstream log;
    TestModels models(privateCache(root.path(), log));
    // This step runs after the copying one, so an output has already been written when the
    // conversion fails and there is something to clean up.
    const std::vector<std::string> failing = {"{python}", "-c", "import sys; sys.exit(3)", "{output}"};
    std::string failure;
    AUREN_REQUIRE_TEST_MODEL(unused, [&] {
        try {
            return models.converted(copiedConfig({copying, failing}));
        } catch (const testsupport::TestModelsUnavailable&) {
            // Passed on, so that a missing model is not taken for the failure of the step. The
            // handler stands first for that reason.
            throw;
        } catch (const std::runtime_error& error) {
            failure = error.what();
            return testsupport::TestModelFile{};
        }
    }());
    // The start and the end of the message are checked apart, because the output path between them
    // lies in a temporary folder and changes with every run.
    EXPECT_TRUE(failure.starts_with("Making config-copy.json failed: " + models.settings().python.string() +
                                    " -c import sys; sys.exit(3) "))
        << failure;
    EXPECT_TRUE(failure.ends_with(" exited with status 3 (its output is above).")) << failure;
    EXPECT_TRUE(filesNamed(root.path() / "converted", "config-copy.json").empty());
    EXPECT_TRUE(filesNamed(root.path() / "converted", "config-copy.json.partial").empty());
    EXPECT_EQ(models.counts().conversionsMade, 0);
}

TEST(TestModelConversions, MissingTestToolsAreAReasonToSkipNotAFailure) {
    TemporaryFolder root;
    std::ostringstream log;
    TestModels::Settings settings = privateCache(root.path(), log);
    settings.python = root.path() / "no-such-environment" / "bin" / "python3";
    TestModels models(settings);
    // Fetching the input first settles whether the hub can be used, so the exception expected
    // below is about Python and not about the download.
    AUREN_REQUIRE_TEST_MODEL(input, models.fetch("openai/whisper-tiny", "config.json"));
    try {
        models.converted(copiedConfig());
        ADD_FAILURE() << "a conversion ran without its Python";
    } catch (const testsupport::TestModelsUnavailable& missing) {
        EXPECT_EQ(std::string(missing.what()), "The test tools are not installed (no " + settings.python.string() +
                                                   "): run scripts/install-deps --test-tools.");
    }
}

}  // namespace TestModelConversionTests
}  // namespace auren
