// `say` with a natural voice, in this process, on the tiny random English
// pack: the statistics line, the app's overrides of the renderer's settings.
#include "AurenCLI/Commands/Say/Say.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "AurenCLI/Commands/Say/SayNaturalRoute.hpp"
#include "AurenCLI/Entry/CommandTree.hpp"
#include "AurenCLI/Voices/NaturalVoicesCLI.hpp"
#include "AurenSynthesisTests/NaturalRendering/TinyNaturalPack.hpp"
#include "AurenSynthesisTests/NaturalVoices/TinyPackLoader.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SayNaturalTests {

namespace fs = std::filesystem;
using testsupport::TemporaryFolder;

// A recognizer with no installed locale: paragraphs cannot be heard back.
SpeechService deafRecognizer() {
    SpeechService speech;
    speech.capabilities = [](SpeechBackend backend, std::stop_token) {
        // The reply echoes the backend it was asked about and leaves the last two members empty,
        // so a caller gets a normal answer that offers nothing to listen with.
        return SpeechCapabilities{backend, true, {}, {}};
    };
    return speech;
}

// `say` over a natural-voice binding of the tiny pack, installed.
struct NaturalSayRig {
    explicit NaturalSayRig(std::map<std::string, std::string> environment) {
        // Assigned by key, so it replaces a cache folder the test may have passed. Both service
        // sets below take this same map, so the voices and the command agree on where the cache
        // is.
        environment["XDG_CACHE_HOME"] = (folder / "cache").string();
        NaturalVoicesCLI::Services services;
        services.env = &testsupport::testEnv();
        services.environment = environment;
        services.modelsRoot = pack.folder.path();
        services.loader = TinyPackLoader::loader();
        services.speech = deafRecognizer();
        services.systemVoices = NativeSpeechRenderer::Services::system(testsupport::testEnv());
        services.scanInstalled = [] { return std::set<NaturalVoicePack>{NaturalVoicePack::english}; };
        // The callbacks here and below capture this, so the rig must stay where it was built. Its
        // mutex member already rules out copying and moving it.
        services.write = [this](const std::string& line) { record(line); };
        // This has to come before sayServices is filled, because two of its fields take the raw
        // pointer. The rig keeps ownership.
        natural = std::make_unique<NaturalVoicesCLI>(std::move(services));

        sayServices.env = &testsupport::testEnv();
        sayServices.environment = environment;
        sayServices.voices.systemVoices = NativeSpeechRenderer::Services::system(testsupport::testEnv());
        sayServices.voices.natural = natural.get();
        sayServices.natural = natural.get();
        sayServices.out = [this](const std::string& line) { out.push_back(line); };
        sayServices.err = [this](const std::string& line) { record(line); };
        sayServices.parentProcess = [] { return ::getppid(); };
        sayServices.lockFolder = [this] { return folder / "locks"; };
    }

    void record(const std::string& line) {
        // Lines from the natural voices and error lines from Say both end up here, so err holds
        // them merged in order of arrival. The lock lets them come from different threads.
        const std::lock_guard lock(mutex);
        err.push_back(line);
    }

    int say(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "say");
        // A new tree for each call keeps parsed options of one run out of the next. The tree
        // expects the command name as the first word, hence the insertion above.
        CommandTree tree("murmel", "test", "0");
        tree.add(tree.root(), Say::name, Say::abstract, std::make_unique<Say>(sayServices));
        return tree.run(arguments);
    }

    std::size_t statsLines() {
        const std::lock_guard lock(mutex);
        std::size_t count = 0;
        for (const std::string& line : err) count += line.starts_with("Natural voice: ") ? 1 : 0;
        return count;
    }

    // Declared before natural, so it is destroyed after it: the folder of this pack is the models
    // root that natural was given.
    testsupport::TinyNaturalPack pack;
    TemporaryFolder folder;
    std::unique_ptr<NaturalVoicesCLI> natural;
    Say::Services sayServices;
    std::mutex mutex;
    std::vector<std::string> out;
    std::vector<std::string> err;
};

TEST(SayNatural, OnlyAnExactOnePrintsOneStatisticsLineAfterTheRender) {
    // In the nullopt case the variable is left out of the map altogether, which differs from
    // setting it to an empty value.
    const struct {
        std::optional<std::string> value;
        std::size_t lines;
    } cases[] = {{"1", 1}, {"true", 0}, {"yes", 0}, {std::nullopt, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        std::map<std::string, std::string> environment;
        if (c.value) environment["AUREN_NATURAL_STATS"] = *c.value;
        // A rig per case starts with empty out and err and no natural.wav, which the exact
        // comparisons below depend on.
        NaturalSayRig rig(environment);
        const fs::path output = rig.folder / "natural.wav";
        const fs::path scratch = rig.folder / "scratch";
        fs::create_directories(scratch);
        // The scratch folder must already exist or the command refuses it. The check is off
        // because the recognizer of the rig has no locale to hear the speech back with. A failure
        // here ends the whole test, not just this case.
        ASSERT_EQ(rig.say({"-v", "Alba (Natural)", "--scratch-directory", scratch.string(), "--check", "off", "-o",
                           output.string(), "Hello there."}),
                  0)
            << ::testing::PrintToString(rig.err);
        // Standard output carries the saved path alone, with statistics on as well: the statistics
        // line goes to err.
        EXPECT_EQ(rig.out, std::vector<std::string>{output.string()});
        EXPECT_TRUE(fs::exists(output));
        EXPECT_EQ(rig.statsLines(), c.lines) << ::testing::PrintToString(rig.err);
        if (c.lines == 1) EXPECT_TRUE(rig.err.back().starts_with("Natural voice: 1 paragraphs, ")) << rig.err.back();
    }
}

TEST(SayNatural, TheAppsOverridesChangeOnlyTheSettingsThatExist) {
    // Both switches start on, so an "off" override shows as a change, while "check on" must give
    // back the base.
    const NaturalRenderSettings base{"flite:slt", true, true};
    const struct {
        std::string what;
        SayNaturalRoute::Overrides overrides;
        NaturalRenderSettings expected;
    } cases[] = {
        {"none", {}, base},
        {"an empty fallback clears it", {"", std::nullopt, std::nullopt}, {std::nullopt, true, true}},
        {"another fallback", {"flite:kal", std::nullopt, std::nullopt}, {"flite:kal", true, true}},
        {"check off", {std::nullopt, "off", std::nullopt}, {"flite:slt", false, true}},
        {"check on", {std::nullopt, "on", std::nullopt}, {"flite:slt", true, true}},
        {"spoken form off", {std::nullopt, std::nullopt, "off"}, {"flite:slt", true, false}},
        {"all three", {"", "off", "off"}, {std::nullopt, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty string and nullopt differ for the fallback: "" removes flite:slt, nullopt keeps
        // it.
        EXPECT_EQ(SayNaturalRoute::overridden(base, c.overrides), c.expected);
        // Without base settings there is nothing to override, so even the case that gives all
        // three must not bring settings into being.
        EXPECT_EQ(SayNaturalRoute::overridden(std::nullopt, c.overrides), std::nullopt);
    }
}

TEST(SayNatural, TheStatisticsLineGivesTheSevenCountsInOrder) {
    // The values all differ, so two swapped fields would change the text. The seconds are shown
    // with two decimals: 4.5 becomes 4.50 and 1/3 becomes 0.33.
    NaturalSpeechStats stats;
    stats.paragraphs = 3;
    stats.audioSeconds = 12.25;
    stats.synthesisSeconds = 4.5;
    stats.checkSeconds = 1.0 / 3.0;
    stats.rerenders = 2;
    stats.fallbacks = 1;
    stats.keptNatural = 4;
    EXPECT_EQ(SayNaturalRoute::statsLine(stats),
              "Natural voice: 3 paragraphs, 12.25 s of audio, 4.50 s speaking, 0.33 s checking, 2 re-rendered, 1 "
              "read by a system voice, 4 kept after failing");
}

}  // namespace SayNaturalTests
}  // namespace auren
