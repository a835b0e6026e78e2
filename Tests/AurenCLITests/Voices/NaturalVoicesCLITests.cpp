/*
 * Checks how natural voices are offered on the command line: the lines told for events, the switch
 * for the paragraph check, the names, the temporary folder and a whole render. A Binding sets up a
 * NaturalVoicesCLI over a tiny pack, a cache folder of its own and a chosen recognizer. It keeps
 * the lines that are printed and counts the scans for installed packs. A test asks it for a voice,
 * a folder or a renderer and then reads those records or the folders on disk. Closures inside the
 * object under test point back into the Binding, so it has to stay where it was made.
 */
#include "AurenCLI/Voices/NaturalVoicesCLI.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AurenSynthesisTests/NaturalRendering/NaturalRenderingTestSupport.hpp"
#include "AurenSynthesisTests/NaturalRendering/TinyNaturalPack.hpp"
#include "AurenSynthesisTests/NaturalVoices/TinyPackLoader.hpp"
#include "Support/WaitUntil.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace NaturalVoicesCLITests {

using NaturalRenderingTestSupport::MainThread;
using testsupport::TemporaryFolder;
using testsupport::thrownMessage;

// The rate is set by hand and not worked out from the two counts, so that a test can place it on
// either side of a rounding limit.
SpeechChunkCheck::Verdict failed(double wordErrorRate) {
    return SpeechChunkCheck::Verdict{false, wordErrorRate, 8, 8};
}

TEST(NaturalVoicesCLI, EachEventPrintsItsLine) {
    using namespace NaturalSpeechEvents;
    const struct {
        NaturalSpeechEvent event;
        // None for an event that prints nothing, such as a check that passed.
        std::optional<std::string> line;
    } cases[] = {
        {Checked{2, 1, failed(0.126), 1.5},
         "Paragraph 2 did not sound right (take 1, 13% of its words heard wrong); rendering it again."},
        {Checked{2, 2, failed(0.124), 1.5},
         "Paragraph 2 did not sound right (take 2, 12% of its words heard wrong); trying a system voice."},
        {Checked{3, 1, SpeechChunkCheck::Verdict{true, 0.05, 20, 20}, 1.0}, std::nullopt},
        {CheckUnavailable{"fr"},
         "Note: no on-device recognizer for fr is installed, so paragraphs are not checked. Install one with murmel "
         "setup --locale fr."},
        {CheckFailed{4, "The speech engine stopped"},
         "Note: paragraph 4 could not be checked: The speech engine stopped"},
        {FellBack{5, "slt", "it was heard with fewer words wrong"},
         "Paragraph 5 is read by slt: it was heard with fewer words wrong."},
        {KeptNatural{6, "slt", 0.3, std::nullopt}, "Paragraph 6 keeps the natural voice: slt could not be checked."},
        {KeptNatural{7, "slt", 0.25, 0.4},
         "Paragraph 7 keeps the natural voice: slt was heard with 40% of its words wrong, against 25%."},
    };
    // KeptNatural appears both ways. Without a rate for the system voice the line says it could
    // not be checked; with 0.4 against 0.25 it quotes both rates.
    for (const auto& c : cases) EXPECT_EQ(NaturalVoicesCLI::eventLine(c.event), c.line);
}

// A recognizer with no installed locale.
SpeechService noRecognizer() {
    SpeechService speech;
    // Only this call is given an answer: with no locale listed, there is none whose status or
    // transcript could be asked for.
    speech.capabilities = [](SpeechBackend backend, std::stop_token) {
        return SpeechCapabilities{backend, true, {}, {}};
    };
    return speech;
}

// A binding over the tiny random pack, `speech` and the real system voices;
// the packs it finds installed are `installed`, counted per scan.
struct Binding {
    // With the defaults a binding has the English pack and no recognizer, so its paragraphs go
    // unchecked.
    explicit Binding(std::map<std::string, std::string> environment = {},
                     std::set<NaturalVoicePack> installed = {NaturalVoicePack::english},
                     SpeechService speech = noRecognizer()) {
        NaturalVoicesCLI::Services services;
        services.env = &testsupport::testEnv();
        // The private temporary folder lies below this cache, so the default keeps it inside the
        // test's folder. try_emplace leaves a value the test has set as it is.
        environment.try_emplace("XDG_CACHE_HOME", (folder / "cache").string());
        services.environment = std::move(environment);
        services.modelsRoot = pack.folder.path();
        services.loader = TinyPackLoader::loader();
        services.speech = std::move(speech);
        services.systemVoices = NativeSpeechRenderer::Services::system(testsupport::testEnv());
        // Answers from the given set without looking at the disk, so a test decides which packs
        // count as installed. The set is copied, while the counter is reached through `this`.
        services.scanInstalled = [this, installed] {
            ++scans;
            return installed;
        };
        services.write = [this](const std::string& line) {
            // Lines may arrive from another thread than the test's. The tests read them without
            // the lock, once the render has ended.
            const std::lock_guard lock(mutex);
            lines.push_back(line);
        };
        // Comes last, because the services are moved away here and anything set later would not
        // reach the object.
        natural = std::make_unique<NaturalVoicesCLI>(std::move(services));
    }

    testsupport::TinyNaturalPack pack;
    TemporaryFolder folder;
    std::atomic<int> scans{0};
    std::mutex mutex;
    std::vector<std::string> lines;
    // Declared last and so destroyed first, while the mutex, the lines and the folders its
    // closures use still exist.
    std::unique_ptr<NaturalVoicesCLI> natural;
};

TEST(NaturalVoicesCLI, OnlyAnExactZeroTurnsTheCheckOff) {
    const struct {
        std::optional<std::string> value;  // none: unset
        std::string check;
    } cases[] = {
        {"0", "off"}, {std::nullopt, "on"}, {"00", "on"}, {"", "on"}, {"false", "on"}, {" 0", "on"},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> environment;
        // An unset variable stays out of the map, which makes it a different case from an empty
        // one.
        if (c.value) environment["AUREN_NATURAL_CHECK"] = *c.value;
        EXPECT_EQ(NaturalVoicesCLI::checksByDefault(environment), c.check == "on") << c.value.value_or("unset");
        Binding binding(environment);
        const auto renderer = binding.natural->renderer(true, binding.folder.path(), {NaturalVoicePack::english});
        const std::optional<NaturalRenderSettings> settings = renderer->settings("pocket:en:alba");
        // Asserted, because the next lines read through it.
        ASSERT_TRUE(settings);
        // The recognizer has no locale here and the value can still be "on": the setting follows
        // the variable, not what is installed.
        EXPECT_EQ(settings->values().at("check"), c.check) << c.value.value_or("unset");
        EXPECT_TRUE(settings->fallbackVoice) << "a system voice reads what the natural voice cannot";
    }
}

TEST(NaturalVoicesCLI, ANameIsANaturalVoiceNothingOrARefusal) {
    Binding binding({}, {NaturalVoicePack::english});
    // A display name and an id both lead to the voice, and the id is matched whatever its case.
    EXPECT_EQ(binding.natural->resolve("Alba (Natural)")->id(), "pocket:en:alba");
    EXPECT_EQ(binding.natural->resolve("POCKET:EN:ALBA")->id(), "pocket:en:alba");
    // A name that is not a natural voice's gives nothing and no error, which leaves it to the
    // system voices.
    EXPECT_EQ(binding.natural->resolve("slt"), std::nullopt);
    // The prefix already claims a natural voice, so an unknown one is refused instead of being
    // passed on.
    EXPECT_EQ(thrownMessage([&] { binding.natural->resolve("pocket:en:nobody"); }),
              "No natural voice is named \"pocket:en:nobody\". See: murmel voices list");
    // This voice is known but its pack is not in the set, so the refusal tells how to install it.
    EXPECT_EQ(thrownMessage([&] { binding.natural->resolve("pocket:fr:estelle"); }),
              "The French natural voices are not installed. Run murmel setup --natural-voices --language fr (about "
              "1.9 GB).");
    EXPECT_EQ(NaturalVoicesCLI::notInstalled(NaturalVoicePack::english),
              "The English natural voices are not installed. Run murmel setup --natural-voices (about 530 MB).");
    // The packs were looked up once, for every question above.
    EXPECT_EQ(binding.scans, 1);
    EXPECT_EQ(binding.natural->installedPacks(), std::set<NaturalVoicePack>{NaturalVoicePack::english});
    // Still one scan: installedPacks answers from the same remembered result as the names did.
    EXPECT_EQ(binding.scans, 1);
}

// Without a scratch folder the renderer works in the private temporary
// folder, made 0700; each renderer sweeps that folder of the natural-voice
// scratch folders of processes that ended a day ago, whatever its own.
TEST(NaturalVoicesCLI, TheTemporaryFolderIsThePrivateOneAndOldScratchFoldersAreSwept) {
    Binding binding;
    const std::filesystem::path privateFolder = binding.folder / "cache" / "Auren" / "tmp";
    // A scratch folder that is given comes back unchanged.
    EXPECT_EQ(binding.natural->temporaryRoot(binding.folder / "scratch"), binding.folder / "scratch");
    // This call also creates the folder, which the lines below rely on when they make folders
    // inside it.
    EXPECT_EQ(binding.natural->temporaryRoot(std::nullopt), privateFolder);
    // The mask leaves the nine read, write and execute bits, and owner_all is 0700 among them.
    EXPECT_EQ(std::filesystem::status(privateFolder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    for (const char* name : {"auren-check-OLD", "auren-check-NEW", "auren-fallback-OLD"}) {
        std::filesystem::create_directory(privateFolder / name);
    }
    // Two days is well past the limit of one day, so the outcome does not hang on a few seconds.
    const timespec twoDaysAgo{::time(nullptr) - 2 * 86400, 0};
    const timespec times[2] = {twoDaysAgo, twoDaysAgo};
    for (const char* name : {"auren-check-OLD", "auren-fallback-OLD"}) {
        // Dated only after both were created. Making a file inside one later would set its
        // modification time to now, and it would count as new.
        ASSERT_EQ(::utimensat(AT_FDCWD, (privateFolder / name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
    // Given another scratch folder than the private one, to show that the private one is swept all
    // the same.
    const auto renderer = binding.natural->renderer(false, binding.folder.path(), {NaturalVoicePack::english});
    // The sweep runs on the worker pool: wait until it has removed both (the
    // limit only keeps a broken sweep from hanging the run).
    ASSERT_TRUE(testsupport::waitUntil(std::chrono::minutes(2), [&] {
        return !std::filesystem::exists(privateFolder / "auren-check-OLD") &&
               !std::filesystem::exists(privateFolder / "auren-fallback-OLD");
    })) << "the old folders were not swept";
    // The folder made just now must survive, although its name has the same prefix as a swept one.
    EXPECT_EQ(testsupport::namesIn(privateFolder), std::vector<std::string>{"auren-check-NEW"});
}

// The tiny pack's takes are noise: the live recognizer hears them wrong,
// both takes fail their check and a system voice reads the paragraph. The
// check's and the fallback's folders are gone afterwards.
TEST(NaturalVoicesCLI, ARendererPrintsWhyAParagraphIsReadByASystemVoice) {
    for (const bool log : {true, false}) {
        Binding binding({}, {NaturalVoicePack::english}, SpeechService::live());
        // Apart from the output folder, so that the scratch folder can be required to be empty
        // while the reading stays.
        const TemporaryFolder scratch;
        const TemporaryFolder output;
        const auto renderer = binding.natural->renderer(log, scratch.path(), {NaturalVoicePack::english});
        MainThread thread;
        // The run carries the render to its end, so the file and the lines can be looked at
        // straight after it.
        thread.run(renderer->render(NaturalRenderRequest{"the voice reads the text aloud.", "pocket:en:alba",
                                                         std::nullopt, std::nullopt, output / "reading.wav"}));
        EXPECT_TRUE(std::filesystem::exists(output / "reading.wav"));
        EXPECT_EQ(testsupport::namesIn(scratch.path()), std::vector<std::string>{});
        // The same render with logging off must print nothing, though its takes go through the
        // same checks.
        if (!log) {
            EXPECT_EQ(binding.lines, std::vector<std::string>{});
            continue;
        }
        // Asserted, because the lines below are read by index up to 2.
        ASSERT_GE(binding.lines.size(), 3U) << ::testing::PrintToString(binding.lines);
        // The share of wrong words is not fixed for noise, so only the text around the number is
        // compared.
        EXPECT_TRUE(binding.lines[0].starts_with("Paragraph 1 did not sound right (take 1, ")) << binding.lines[0];
        EXPECT_TRUE(binding.lines[0].ends_with("% of its words heard wrong); rendering it again.")) << binding.lines[0];
        EXPECT_TRUE(binding.lines[1].ends_with("% of its words heard wrong); trying a system voice."))
            << binding.lines[1];
        // Either ending is right: the system voice is checked as well, and the result decides
        // which voice is kept.
        EXPECT_TRUE(binding.lines[2].starts_with("Paragraph 1 is read by ") ||
                    binding.lines[2].starts_with("Paragraph 1 keeps the natural voice: "))
            << binding.lines[2];
    }
}

}  // namespace NaturalVoicesCLITests
}  // namespace auren
