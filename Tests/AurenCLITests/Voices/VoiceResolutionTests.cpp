/*
 * Tests how a typed name, a language or a saved identifier leads to one voice. A Resolution joins
 * the real system voices with a stated set of natural packs and keeps the notes that are printed.
 * Each test asks it for a voice and compares the id, the notes or the sentence of the refusal. A
 * typed name is looked up as such; without one, the language decides.
 */
#include "AurenCLI/Voices/VoiceResolution.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenCLI/Voices/NaturalVoicesCLI.hpp"
#include "AurenSynthesis/Voices/VoiceSelection.hpp"
#include "Support/TestEnv.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace VoiceResolutionTests {

using testsupport::thrownMessage;

// The real system voices (flite's and espeak-ng's) and natural voices whose
// installed packs are `installed`; the notes it prints are kept.
struct Resolution {
    explicit Resolution(std::set<NaturalVoicePack> installed, Environment environment = {}) {
        NaturalVoicesCLI::Services naturalServices;
        naturalServices.env = &testsupport::testEnv();
        // The packs need not exist on disk: this set alone decides what counts as installed.
        naturalServices.scanInstalled = [installed] { return installed; };
        natural = std::make_unique<NaturalVoicesCLI>(std::move(naturalServices));
        VoiceResolution::Services services;
        services.systemVoices = NativeSpeechRenderer::Services::system(testsupport::testEnv());
        services.natural = natural.get();
        services.environment = std::move(environment);
        // Holds `this`, so a Resolution must not be moved once it is built.
        services.note = [this](const std::string& line) { notes.push_back(line); };
        resolution = std::make_unique<VoiceResolution>(std::move(services));
    }

    std::unique_ptr<NaturalVoicesCLI> natural;
    // Declared after `natural`, to which it is given a plain pointer, so that it is destroyed
    // first.
    std::unique_ptr<VoiceResolution> resolution;
    std::vector<std::string> notes;
};

// An espeak-ng voice of French, as the engine lists it.
std::string espeakFrench() {
    for (const VoiceDescriptor& voice : NativeSpeechRenderer({}, NativeSpeechRenderer::Services::system(testsupport::testEnv())).voices()) {
        // The prefix picks the engine, and the language is compared by its code alone, so a French
        // voice of any region will do.
        if (voice.id.starts_with("espeak-ng:") && VoiceSelection::languageCode(voice.language) == "fr") return voice.id;
    }
    // An empty id means that no such voice was listed; the caller has to check for it.
    return "";
}

TEST(VoiceResolution, ATypedNameIsASystemVoiceThenANaturalOne) {
    const std::string french = espeakFrench();
    ASSERT_FALSE(french.empty());
    Resolution english({NaturalVoicePack::english});
    const struct {
        std::string query;
        std::string id;
    } cases[] = {
        {"slt", "flite:slt"},
        {"flite:slt", "flite:slt"},
        {french, french},
        {"Natural \u2014 Alba (English)", "pocket:en:alba"},
        {"Alba (Natural)", "pocket:en:alba"},
        {"pocket:en:alba", "pocket:en:alba"},
    };
    for (const auto& c : cases) {
        // The typed name outweighs the language: the French voice is returned although en-US is
        // passed.
        EXPECT_EQ(english.resolution->resolveVoice(c.query, "en-US", true).id, c.id) << c.query;
    }
    EXPECT_EQ(english.notes, std::vector<std::string>{}) << "a typed voice has no notes";

    const struct {
        std::string query;
        std::string refusal;
    } refused[] = {
        {"Nobody Here", "No installed voice is named \"Nobody Here\". See: murmel voices list"},
        {"pocket:en:nobody", "No natural voice is named \"pocket:en:nobody\". See: murmel voices list"},
        {"Estelle (Natural)",
         "The French natural voices are not installed. Run murmel setup --natural-voices --language fr (about "
         "1.9 GB)."},
    };
    for (const auto& c : refused) {
        // Estelle is a known name whose pack is not in the set, so the refusal tells how to
        // install it and not that the voice is unknown.
        EXPECT_EQ(thrownMessage([&] { english.resolution->resolveVoice(c.query, std::nullopt, false); }), c.refusal);
    }
}

TEST(VoiceResolution, TheDefaultVoiceIsTheLanguagesNaturalThenSystemVoice) {
    const std::string hint(VoiceSelection::premiumVoicesHint);
    {
        Resolution english({NaturalVoicePack::english});
        // The region does not matter: en-GB gets the voice of the English pack, without a note.
        EXPECT_EQ(english.resolution->resolveVoice(std::nullopt, "en-GB", true).id, "pocket:en:alba");
        EXPECT_EQ(english.notes, std::vector<std::string>{});
    }
    {
        // Without a language, the user's first preferred one.
        Resolution french({NaturalVoicePack::french}, {{"LANGUAGE", "fr_CA:en"}});
        // The variable holds a list parted by colons. Its first entry, fr_CA, counts as French and
        // picks that pack's voice.
        EXPECT_EQ(french.resolution->resolveVoice(std::nullopt, std::nullopt, true).id, "pocket:fr:estelle");
    }
    {
        Resolution none({});
        // A language with a voice of its own needs no hint.
        const VoiceDescriptor voice = none.resolution->resolveVoice(std::nullopt, "fr-FR", true);
        // Only the engine is compared, as the choice among its French voices is left open.
        EXPECT_TRUE(voice.id.starts_with("espeak-ng:")) << voice.id;
        EXPECT_EQ(none.notes, std::vector<std::string>{});
    }
    {
        Resolution none({});
        const VoiceDescriptor voice = none.resolution->resolveVoice(std::nullopt, "qaa", true);
        EXPECT_EQ(voice.id, "flite:slt");
        // With no voice for the language, two notes come in this order: what is read instead, then
        // the hint.
        EXPECT_EQ(none.notes, (std::vector<std::string>{"No installed voice speaks qaa; reading with slt.", hint}));
    }
    {
        Resolution quiet({});
        // The false silences both notes and leaves the choice of voice as it was.
        EXPECT_EQ(quiet.resolution->resolveVoice(std::nullopt, "qaa", false).id, "flite:slt");
        EXPECT_EQ(quiet.notes, std::vector<std::string>{});
    }
}

TEST(VoiceResolution, AResumedReadingKeepsItsVoiceOrSaysItIsGone) {
    Resolution none({});
    // A saved id is looked up directly and gives the whole voice, here with its name.
    EXPECT_EQ(none.resolution->savedVoice("flite:slt").name, "slt");
    // A natural voice's pack is checked before, by the resume rules.
    EXPECT_EQ(none.resolution->savedVoice("pocket:fr:estelle").quality, "natural");
    EXPECT_EQ(thrownMessage([&] { none.resolution->savedVoice("flite:gone"); }),
              "The voice this reading was started with is not installed any more: flite:gone");

    // Holds the name as typed and the id it leads to, so either form can be recognised.
    EXPECT_EQ(none.resolution->voiceIdentifiers("slt", "en-US"), (std::set<std::string>{"slt", "flite:slt"}));
    // No pack is installed here, and the name still gives its id, where resolveVoice would refuse
    // it.
    EXPECT_EQ(none.resolution->voiceIdentifiers("Alba (Natural)", std::nullopt),
              (std::set<std::string>{"Alba (Natural)", "pocket:en:alba"}));
    // An unknown name is no error here: the set holds just the name.
    EXPECT_EQ(none.resolution->voiceIdentifiers("nobody", std::nullopt), std::set<std::string>{"nobody"});
}

}  // namespace VoiceResolutionTests
}  // namespace auren
