/*
 * Checks how VoicePreview picks a voice and a sentence, when it tells that it is busy, and how it
 * clears up its sample folders. Apart from the sentence table, the tests work on a Bench: speak()
 * leads either to a FakeSpeaker, or to renderNatural, whose file startPlayback turns into a
 * FakePlayback. Renders go on only while the rig's loop is pumped, so tests pump until a count or
 * folder list shows the step they need. A test that wants natural speech must set renderNatural
 * before it speaks, either to a recorder or to the rig's helper renderer.
 */
#include "AurenApp/Reading/Preview/VoicePreview.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenAppModel/Reading/NaturalVoices/NaturalVoiceHelpers.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenAppModelTests/Reading/NaturalVoices/NaturalVoicesHarness.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace VoicePreviewTests {

using NaturalVoicesHarness::Rig;

// These are computed before main runs, so sample() must not rely on another file's globals being
// ready. They come from the code under test; the first test pins how two of them begin.
const std::string english = VoicePreview::sample("en");
const std::string french = VoicePreview::sample("fr");
const std::string portuguese = VoicePreview::sample("pt");

// A system speaker whose end the test tells.
class FakeSpeaker final : public SystemSpeaker {
public:
    // The callback is kept for end(), which passes this speaker along so that the preview can tell
    // which one has ended.
    explicit FakeSpeaker(Ended ended) : ended_(std::move(ended)) {}
    void speak(SystemUtterance utterance) override { spoken = std::move(utterance); }
    // Only counts. It does not report an end, which lets a test deliver the cancel late, after a
    // newer preview has begun.
    void stopSpeaking() override { ++stops; }
    void end(bool cancelled) { ended_(*this, cancelled); }

    // Empty until speak() is called.
    std::optional<SystemUtterance> spoken;
    int stops = 0;

private:
    Ended ended_;
};

// Counts stops and never finishes by itself; a test calls playbackFinished with it when the sound
// should be over.
class FakePlayback final : public PreviewPlayback {
public:
    void stop() override { ++stops; }
    int stops = 0;
};

// A preview over fake speakers and players, a natural render that records
// its requests (and waits until released), and the rig's helper registry
// and scratch home.
struct Bench {
    // Declared first so that it outlives the preview, which is given a pointer to the rig's helper
    // registry.
    Rig rig;
    std::vector<std::shared_ptr<FakeSpeaker>> speakers;
    std::vector<std::shared_ptr<FakePlayback>> players;
    std::vector<std::filesystem::path> played;
    // The permissions of each played sample's folder, read as it starts to
    // play: the folder goes on a worker right after, so a later look may
    // find no folder at all (whose permissions read as "unknown", 0777
    // once masked).
    std::vector<std::filesystem::perms> playedFolderModes;
    std::vector<VoicePreview::NaturalRender> renders;
    // This, preferred and best are read by the services when they are called, so a test may change
    // them after the Bench is built.
    std::set<NaturalVoicePack> installed;
    std::string preferred = "en-US";
    std::optional<VoiceDescriptor> best;
    // Counts the onChange calls: one into busy and one out of it for a whole preview.
    int changes = 0;
    std::vector<std::string> errors;
    // Declared last and so destroyed first, while the lists its callbacks write to are still
    // alive.
    std::shared_ptr<VoicePreview> preview;

    static const std::vector<VoiceDescriptor>& systemVoices() {
        // The order matters: the voice-choice test takes the Brazilian voice by its index, 0.
        static const std::vector<VoiceDescriptor> voices{
            {"espeak-ng:roa/pt-BR", "Portuguese (Brazil)", "pt-BR", "default", false, false},
            {"flite:slt", "slt", "en-US", "enhanced", false, false},
        };
        return voices;
    }

    Bench() {
        // The callbacks set below capture this, so a Bench must not be copied or moved.
        VoicePreview::Services services{.env = testsupport::testEnv()};
        services.main = rig.loop.main;
        services.makeSpeaker = [this](SystemSpeaker::Ended ended) {
            // The Bench shares each speaker with the preview, so a test can still look at one that
            // the preview has replaced.
            speakers.push_back(std::make_shared<FakeSpeaker>(std::move(ended)));
            return speakers.back();
        };
        services.systemVoices = [] { return systemVoices(); };
        services.bestSystemVoice = [this](std::string_view) { return best; };
        services.installedPacks = [this] { return installed; };
        services.preferredLanguage = [this] { return preferred; };
        services.helpers = &rig.helpers;
        services.environment = rig.scratch.environment();
        preview = VoicePreview::make(std::move(services));
        preview->onChange = [this] { ++changes; };
        preview->onError = [this](const std::string& problem) { errors.push_back(problem); };
        preview->startPlayback = [this](const std::filesystem::path& file, std::weak_ptr<VoicePreview>) {
            EXPECT_TRUE(std::filesystem::exists(file)) << "the sample is played before its folder goes";
            played.push_back(file);
            std::error_code missing;
            // symlink_status does not follow links, so a link in the folder's place would fail the
            // directory check.
            const std::filesystem::file_status folder = std::filesystem::symlink_status(file.parent_path(), missing);
            EXPECT_EQ(folder.type(), std::filesystem::file_type::directory) << file.parent_path();
            playedFolderModes.push_back(folder.permissions() & std::filesystem::perms::all);
            // Added after the path and the mode, so a test that waits for players to grow finds
            // both already recorded at the same index.
            players.push_back(std::make_shared<FakePlayback>());
            return players.back();
        };
    }

    // Natural renders that only record what they were asked.
    void recordRenders() {
        // The recording happens in this plain lambda, at the call itself. The coroutine it returns
        // captures nothing, so it holds no reference to the Bench.
        preview->renderNatural = [this](VoicePreview::NaturalRender request) {
            renders.push_back(request);
            // The file must exist, because startPlayback checks for it.
            std::ofstream(request.file) << "sample";
            return recorded();
        };
    }
    static Task<void> recorded() { co_return; }

    // The preview folders left in the temporary folder.
    std::vector<std::filesystem::path> previewFolders() const {
        std::vector<std::filesystem::path> found;
        std::error_code ignored;
        // With the error code, a temporary folder that cannot be opened gives an empty list
        // instead of an exception.
        for (const auto& entry : std::filesystem::directory_iterator(rig.scratch.temporary(), ignored)) {
            if (entry.path().filename().string().starts_with("auren-preview-")) found.push_back(entry.path());
        }
        return found;
    }
};

TEST(VoicePreviewTests, theSampleSentenceFollowsTheLanguage) {
    // Region, letter case and an underscore make no difference: fr_CA gives the French sentence
    // and NL the Dutch one. An empty tag, or a language without a sentence such as ja, gives
    // English.
    const std::map<std::string, std::string> cases{
        {"pt-BR", portuguese}, {"ja", english},  {"fr_CA", french}, {"", english},
        {"NL", VoicePreview::sample("nl")}, {"de-AT", VoicePreview::sample("de")}, {"zz-ZZ", english},
    };
    for (const auto& [language, sentence] : cases) EXPECT_EQ(VoicePreview::sample(language), sentence) << language;
    EXPECT_TRUE(portuguese.starts_with("É assim"));
    EXPECT_TRUE(french.starts_with("Voici"));
    // Without this, the NL row would pass even if both sides had fallen back to English.
    EXPECT_NE(VoicePreview::sample("nl"), english);
}

TEST(VoicePreviewTests, theVoiceAndTextAreChosenForWhatIsNamed) {
    struct Case {
        std::string name;
        std::optional<std::string> voice;
        std::optional<std::string> text;
        std::string preferred;
        std::set<NaturalVoicePack> installed;
        std::optional<VoiceDescriptor> best;
        // A natural render's voice, else the system utterance's voice.
        bool natural;
        // Empty when the system utterance should name no voice.
        std::optional<std::string> spokenVoice;
        std::string spokenText;
    };
    const VoiceDescriptor brazil = Bench::systemVoices()[0];
    // A named voice decides both the path and the sentence's language, whatever is preferred. With
    // none named, an installed pack for the preferred language wins over the best system voice:
    // fr-FR with the French pack gives estelle although the Brazilian voice is offered, while
    // pt-BR with the same pack gives the Brazilian voice. If neither fits, a system utterance
    // without a voice is spoken, in English unless a text was given.
    const std::vector<Case> cases = {
        {"a French-pack voice without a text", "pocket:fr:estelle", std::nullopt, "en-US", {}, {}, true,
         "pocket:fr:estelle", french},
        {"an English natural voice", "pocket:en:alba", std::nullopt, "fr-FR", {}, {}, true, "pocket:en:alba", english},
        {"a natural voice with a text", "pocket:fr:estelle", "Bonjour", "en-US", {}, {}, true, "pocket:fr:estelle",
         "Bonjour"},
        {"a system voice without a text", "espeak-ng:roa/pt-BR", std::nullopt, "en-US", {}, {}, false,
         "espeak-ng:roa/pt-BR", portuguese},
        {"a system voice that is gone", "espeak-ng:gone", std::nullopt, "fr-FR", {}, {}, false, std::nullopt, english},
        {"none, the preferred language's pack installed", std::nullopt, std::nullopt, "fr-FR",
         {NaturalVoicePack::french}, brazil, true, "pocket:fr:estelle", french},
        {"none, the best system voice", std::nullopt, std::nullopt, "pt-BR", {NaturalVoicePack::french}, brazil,
         false, "espeak-ng:roa/pt-BR", portuguese},
        {"none, nothing for the language", std::nullopt, std::nullopt, "de-DE", {NaturalVoicePack::french},
         std::nullopt, false, std::nullopt, english},
        {"none, nothing for the language, a text", std::nullopt, "Hallo", "de-DE", {}, std::nullopt, false,
         std::nullopt, "Hallo"},
    };
    for (const Case& each : cases) {
        Bench bench;
        bench.recordRenders();
        bench.preferred = each.preferred;
        bench.installed = each.installed;
        bench.best = each.best;
        bench.preview->speak(each.voice, 1.0, each.text);
        ASSERT_TRUE(bench.rig.loop.pumpUntil([&] { return bench.renders.size() + bench.speakers.size() > 0; }));
        // Lets a surplus speaker or render turn up, so that the checks for one of a kind and none
        // of the other mean something.
        bench.rig.loop.main->runUntilIdle();
        if (each.natural) {
            ASSERT_EQ(bench.renders.size(), 1u) << each.name;
            EXPECT_TRUE(bench.speakers.empty()) << each.name;
            EXPECT_EQ(bench.renders[0].voiceIdentifier, each.spokenVoice) << each.name;
            EXPECT_EQ(bench.renders[0].text, each.spokenText) << each.name;
            EXPECT_EQ(bench.renders[0].file.filename(), "preview.caf") << each.name;
        } else {
            ASSERT_EQ(bench.speakers.size(), 1u) << each.name;
            EXPECT_TRUE(bench.renders.empty()) << each.name;
            ASSERT_TRUE(bench.speakers[0]->spoken) << each.name;
            EXPECT_EQ(bench.speakers[0]->spoken->voice, each.spokenVoice) << each.name;
            EXPECT_EQ(bench.speakers[0]->spoken->text, each.spokenText) << each.name;
        }
    }
}

TEST(VoicePreviewTests, theNormalSpeedPassesNoRate) {
    struct Case {
        double speed;
        std::optional<float> rate;
    };
    // Speed 1.0 must give no rate at all, not a middle value. The others are compared as exact
    // floats: 1.4 gives 0.6 and 0.8 gives 0.42.
    for (const Case& each : std::vector<Case>{{1.0, std::nullopt}, {1.4, 0.6F}, {0.8, 0.42F}}) {
        Bench bench;
        bench.recordRenders();
        bench.preview->speak("flite:slt", each.speed);
        // The second call replaces the first preview, but the Bench keeps the speaker, so one
        // Bench shows the rate on both paths.
        bench.preview->speak("pocket:en:alba", each.speed);
        ASSERT_TRUE(bench.rig.loop.pumpUntil([&] { return !bench.renders.empty(); }));
        ASSERT_EQ(bench.speakers.size(), 1u);
        ASSERT_EQ(bench.renders.size(), 1u);
        EXPECT_EQ(bench.speakers[0]->spoken->rate, each.rate) << each.speed;
        EXPECT_EQ(bench.renders[0].rate, each.rate) << each.speed;
    }
}

TEST(VoicePreviewTests, speakingDuringAPreviewStopsItFirst) {
    Bench bench;
    bench.recordRenders();
    bench.preview->speak("pocket:en:alba", 1.0);
    ASSERT_TRUE(bench.rig.loop.pumpUntil([&] { return bench.players.size() == 1; }));
    EXPECT_TRUE(bench.preview->isBusy());
    // Into busy once; the step from rendering to playing is not told.
    EXPECT_EQ(bench.changes, 1);

    bench.preview->speak("flite:slt", 1.0);
    // The old playback is stopped within the call, with no pumping needed.
    EXPECT_EQ(bench.players[0]->stops, 1);
    // Out of busy for the stop, into busy for the new one.
    EXPECT_EQ(bench.changes, 3);
    ASSERT_EQ(bench.speakers.size(), 1u);
    EXPECT_TRUE(bench.preview->isBusy());

    bench.preview->speak("flite:slt", 1.0, "Again");
    EXPECT_EQ(bench.speakers[0]->stops, 1);
    ASSERT_EQ(bench.speakers.size(), 2u);
    // Replacing a system preview also adds two changes, from 3 to 5.
    EXPECT_EQ(bench.changes, 5);
    bench.preview->stop();
    EXPECT_FALSE(bench.preview->isBusy());
    EXPECT_EQ(bench.changes, 6);
    // A second stop finds nothing to end, so the count stays at 6.
    bench.preview->stop();
    EXPECT_EQ(bench.changes, 6);
}

TEST(VoicePreviewTests, aNaturalVoiceWithoutARendererStaysIdleAndSilent) {
    Bench bench;
    // renderNatural is not set here. The request is dropped: no busy state, no error, no folder
    // and no system voice in its place.
    bench.preview->speak("pocket:en:alba", 1.0);
    bench.rig.loop.main->runUntilIdle();
    EXPECT_FALSE(bench.preview->isBusy());
    EXPECT_EQ(bench.changes, 0);
    EXPECT_TRUE(bench.errors.empty());
    EXPECT_TRUE(bench.speakers.empty());
    EXPECT_TRUE(bench.previewFolders().empty());
}

TEST(VoicePreviewTests, lateReportsDoNotEndANewerPreview) {
    Bench bench;
    bench.preview->speak("flite:slt", 1.0);
    bench.preview->stop();
    bench.preview->speak("flite:slt", 1.0, "Newer");
    ASSERT_EQ(bench.speakers.size(), 2u);
    // Taken after the newer preview began, so any change from the old speaker's report would show.
    const int before = bench.changes;
    // The stopped one reports its cancel only now.
    bench.speakers[0]->end(true);
    EXPECT_TRUE(bench.preview->isBusy());
    EXPECT_EQ(bench.changes, before);
    // The current speaker's report does count: one change, out of busy.
    bench.speakers[1]->end(false);
    EXPECT_FALSE(bench.preview->isBusy());
    EXPECT_EQ(bench.changes, before + 1);

    bench.recordRenders();
    bench.preview->speak("pocket:en:alba", 1.0);
    ASSERT_TRUE(bench.rig.loop.pumpUntil([&] { return bench.players.size() == 1; }));
    // The same rule for playbacks: this replaces the first player, whose finish is then told too
    // late to matter.
    bench.preview->speak("pocket:en:alba", 1.0, "Newer");
    ASSERT_TRUE(bench.rig.loop.pumpUntil([&] { return bench.players.size() == 2; }));
    const int playing = bench.changes;
    bench.preview->playbackFinished(*bench.players[0]);
    EXPECT_TRUE(bench.preview->isBusy());
    EXPECT_EQ(bench.changes, playing);
    bench.preview->playbackFinished(*bench.players[1]);
    EXPECT_FALSE(bench.preview->isBusy());
    EXPECT_EQ(bench.changes, playing + 1);
}

TEST(VoicePreviewTests, aNaturalSampleIsRenderedByTheHelperInAPrivateFolderThatGoesAfterItStarts) {
    Bench bench;
    bench.rig.tool.writesAudio(2400, 24000);
    // The real helper renderer runs the rig's fake tool, so its arguments and text can be read
    // back afterwards.
    bench.preview->renderNatural = VoicePreview::renderedBy(bench.rig.renderer());
    bench.preview->speak("pocket:en:alba", 1.0);
    ASSERT_TRUE(bench.rig.loop.pumpUntil([&] { return bench.players.size() == 1; }));
    const std::filesystem::path folder = bench.played[0].parent_path();
    EXPECT_EQ(folder.parent_path(), bench.rig.scratch.temporary());
    EXPECT_TRUE(folder.filename().string().starts_with("auren-preview-"));
    // Read as playback started, since the folder may be gone by now.
    EXPECT_EQ(bench.playedFolderModes.at(0), std::filesystem::perms::owner_all);
    EXPECT_EQ(bench.rig.tool.read("text"), english);
    const std::vector<std::string> calls = bench.rig.tool.calls();
    // Guards the read of index 8, the ninth recorded argument, which holds the output file.
    ASSERT_GE(calls.size(), 9u);
    EXPECT_EQ(calls[8], bench.played[0].string());
    // Speed 1.0 gives no rate, so the tool must not be passed the option.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "--rate"), 0);
    // The fake player has not finished, so the preview stays busy; the folder goes all the same,
    // without waiting for the end of the sound.
    EXPECT_TRUE(bench.preview->isBusy());
    EXPECT_TRUE(bench.rig.loop.pumpUntil([&] { return bench.previewFolders().empty() && bench.rig.helpers.folders().empty(); }));
    EXPECT_TRUE(bench.errors.empty());
}

TEST(VoicePreviewTests, theNaturalSamplesFolderIsMadeOwnerOnlyWhateverTheFileCreationMask) {
    // The folder is made with its own mode, owner only: a wide mask does
    // not open it to others, a narrow one changes nothing.
    for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
        // The mask belongs to the whole process. Declared before the Bench, the scope lasts until
        // the Bench is gone.
        const testsupport::UmaskScope scope(mask);
        Bench bench;
        bench.rig.tool.writesAudio(2400, 24000);
        bench.preview->renderNatural = VoicePreview::renderedBy(bench.rig.renderer());
        bench.preview->speak("pocket:en:alba", 1.0);
        ASSERT_TRUE(bench.rig.loop.pumpUntil([&] { return bench.players.size() == 1; })) << "umask " << mask;
        // A folder made with mode 0777 would come out as 0777, 0755 and 0700 under the three
        // masks, so the first two cases would catch it. The message prints the mask in decimal:
        // 022 reads as 18.
        EXPECT_EQ(bench.playedFolderModes.at(0), std::filesystem::perms::owner_all) << "umask " << mask;
        EXPECT_TRUE(bench.rig.loop.pumpUntil([&] { return bench.previewFolders().empty(); })) << "umask " << mask;
        EXPECT_TRUE(bench.errors.empty()) << "umask " << mask;
    }
}

TEST(VoicePreviewTests, stoppingDuringANaturalRenderEndsTheHelperQuietly) {
    Bench bench;
    bench.rig.tool.writesAudio(2400, 24000);
    // Keeps the tool from finishing, so the stop is sure to come during the render.
    bench.rig.tool.set("hold");
    bench.preview->renderNatural = VoicePreview::renderedBy(bench.rig.renderer());
    bench.preview->speak("pocket:en:alba", 1.0);
    ASSERT_TRUE(bench.rig.loop.pumpUntil([&] { return bench.rig.helpers.helperCount() == 1; }));
    EXPECT_EQ(bench.previewFolders().size(), 1u);
    bench.preview->stop();
    // Idle at once, before the helper has ended; its end and the removal of the folders are waited
    // for below.
    EXPECT_FALSE(bench.preview->isBusy());
    EXPECT_EQ(bench.changes, 2);
    // Exactly one signal, sent by the time stop() returns.
    EXPECT_EQ(bench.rig.signals.signals(), std::vector<int>{SIGTERM});
    EXPECT_TRUE(bench.rig.loop.pumpUntil([&] {
        return bench.rig.helpers.helperCount() == 0 && bench.previewFolders().empty() &&
               bench.rig.helpers.folders().empty();
    }));
    EXPECT_TRUE(bench.errors.empty());
    EXPECT_TRUE(bench.players.empty());
    // Still two, into busy and out: the render's late end tells neither a change nor an error.
    EXPECT_EQ(bench.changes, 2);
}

TEST(VoicePreviewTests, aRenderThatOutlivesItsOwnerIsNotPlayedAndItsFolderGoes) {
    Bench bench;
    bench.rig.tool.writesAudio(2400, 24000);
    bench.rig.tool.set("hold");
    bench.preview->renderNatural = VoicePreview::renderedBy(bench.rig.renderer());
    bench.preview->speak("pocket:en:alba", 1.0);
    ASSERT_TRUE(bench.rig.loop.pumpUntil([&] { return bench.rig.helpers.helperCount() == 1; }));
    // Drops the preview while the tool is held, then lets the tool finish, so that the render
    // completes with no owner left.
    bench.preview.reset();
    bench.rig.tool.clear("hold");
    EXPECT_TRUE(bench.rig.loop.pumpUntil([&] {
        return bench.rig.helpers.helperCount() == 0 && bench.previewFolders().empty() &&
               bench.rig.helpers.folders().empty();
    }));
    // The finished sample reaches no player, yet its folder was removed without the preview's
    // help.
    EXPECT_TRUE(bench.players.empty());
    EXPECT_TRUE(bench.errors.empty());
}

TEST(VoicePreviewTests, aFailedNaturalPreviewSaysWhyAndGoesIdle) {
    struct Case {
        std::string name;
        std::string stderrText;
        int code;
        bool playable;
        std::string problem;
    };
    // The first case fails in the render: exit code 1, with the problem taken from stderr without
    // its "Error: " prefix and line end. In the second the tool succeeds with code 0 and the
    // problem comes from starting to play.
    const std::vector<Case> cases = {
        {"the tool fails", "Error: The voice broke.\n", 1, true, "The voice broke."},
        {"the player refuses", "", 0, false, "The voice sample could not be played."},
    };
    for (const Case& each : cases) {
        Bench bench;
        bench.rig.tool.writesAudio(2400, 24000);
        bench.rig.tool.set("stderr", each.stderrText);
        bench.rig.tool.set("code", std::to_string(each.code));
        if (!each.playable) {
            // Replaces the Bench's player with one that throws; the exception's text must reach
            // onError.
            bench.preview->startPlayback = [](const std::filesystem::path&, std::weak_ptr<VoicePreview>)
                -> std::shared_ptr<PreviewPlayback> { throw AurenError::io("The voice sample could not be played."); };
        }
        bench.preview->renderNatural = VoicePreview::renderedBy(bench.rig.renderer());
        bench.preview->speak("pocket:en:alba", 1.0);
        ASSERT_TRUE(bench.rig.loop.pumpUntil([&] { return !bench.errors.empty(); })) << each.name;
        // The problem is told once, not again while the preview clears up.
        EXPECT_EQ(bench.errors, std::vector<std::string>{each.problem}) << each.name;
        EXPECT_FALSE(bench.preview->isBusy()) << each.name;
        // Into busy and out of it, as for a preview that succeeds.
        EXPECT_EQ(bench.changes, 2) << each.name;
        EXPECT_TRUE(bench.rig.loop.pumpUntil([&] { return bench.previewFolders().empty(); })) << each.name;
    }
}

}  // namespace VoicePreviewTests
}  // namespace auren
