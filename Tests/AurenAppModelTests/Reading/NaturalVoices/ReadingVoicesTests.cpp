/*
 * Checks which voice a reading ends up with, and the message it gets when no voice can be used.
 * world() sets up fixed packs, system voices and languages, entry() a reading with the voice
 * fields under test, and chosen() runs the choice and turns a thrown error into its text, so that
 * one table can compare ids and messages alike. The tests hand in voices and languages through the
 * World rather than ask the machine for them.
 */
#include "AurenAppModel/Reading/NaturalVoices/ReadingVoices.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenSynthesis/Voices/NaturalVoiceCatalog.hpp"
#include "AurenSynthesis/Voices/NaturalVoiceModels.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace ReadingVoicesTests {

VoiceDescriptor systemVoice(std::string id, std::string name, std::string language) {
    return VoiceDescriptor{std::move(id), std::move(name), std::move(language), "default", false, false};
}

// espeak-ng's English and French voices, English installed, the user's
// first language English.
ReadingVoices::World world() {
    ReadingVoices::World world;
    world.installed = {NaturalVoicePack::english};
    world.systemVoices = {systemVoice("espeak-ng:en", "English", "en"), systemVoice("espeak-ng:fr", "French", "fr")};
    // The lambda holds its own copy of the voices, so it stays valid when the local world is gone
    // and when the tests copy it. A voice matches when the asked language starts with its code:
    // "en-GB" finds "en", while "de" finds nothing.
    world.bestSystemVoice = [voices = world.systemVoices](std::string_view language) -> std::optional<VoiceDescriptor> {
        for (const auto& voice : voices) {
            if (language.starts_with(voice.language)) return voice;
        }
        return std::nullopt;
    };
    world.defaultSystemVoice = [] { return std::string("espeak-ng:en"); };
    world.preferredLanguages = {"en-GB"};
    return world;
}

// The requested voice goes in through make(), the one the audio was made with is set afterwards,
// so a case can give either, both or neither. The shown name is what a refusal quotes; without it
// the message falls back to the identifier.
ReadingEntry entry(std::optional<std::string> made, std::optional<std::string> requested,
                   std::optional<std::string> shown = std::nullopt) {
    ReadingEntry entry = ReadingEntry::make(UUID::random(), Date(), ReadingSource::selection(std::nullopt), requested, 1.0);
    entry.voiceIdentifier = std::move(made);
    entry.voiceName = std::move(shown);
    return entry;
}

// "no error" is what thrownMessage() gives when nothing was thrown, and only then has id been
// filled in. Otherwise the message itself is the result, so a failed comparison shows why the
// voice was refused.
std::string chosen(const ReadingEntry& entry, const std::optional<std::string>& language,
                   const ReadingVoices::World& world, const std::optional<ReadingManifest>& saved = std::nullopt) {
    std::string id;
    const std::string message = testsupport::thrownMessage([&] { id = ReadingVoices::voice(entry, language, saved, world).id; });
    return message == "no error" ? id : message;
}

TEST(ReadingVoicesTests, theSavedThenTheRequestedThenTheDefaultVoiceIsChosenAndChecked) {
    // With both packs installed the first preferred language decides: "fr-CA" leads to
    // pocket:fr:estelle although "en-US" and the English pack are there too.
    ReadingVoices::World french = world();
    french.installed = {NaturalVoicePack::english, NaturalVoicePack::french};
    french.preferredLanguages = {"fr-CA", "en-US"};
    // No pack and no best voice for a language leave only defaultSystemVoice, so even a "de"
    // document ends at espeak-ng:en.
    ReadingVoices::World bare = world();
    bare.installed = {};
    bare.bestSystemVoice = [](std::string_view) { return std::nullopt; };
    // Its default, flite:slt, is not among the listed system voices, so the last step fails as
    // well.
    ReadingVoices::World none = bare;
    none.defaultSystemVoice = [] { return std::string("flite:slt"); };
    ReadingVoices::World empty = bare;
    empty.preferredLanguages = {};
    empty.installed = {NaturalVoicePack::english};

    struct Case {
        std::string name;
        ReadingEntry entry;
        std::optional<std::string> language;
        ReadingVoices::World world;
        std::string expected;
    };
    // The voice already used beats the requested one, and a requested one beats the document's
    // language: espeak-ng:en stays for a "fr" document. With neither, "fr" gives espeak-ng:fr
    // because world() has no French pack, while "en" prefers the natural voice to espeak-ng:en. A
    // named voice that is missing is refused, not replaced by another.
    const std::vector<Case> cases = {
        {"made with wins", entry("espeak-ng:fr", "espeak-ng:en"), "en", world(), "espeak-ng:fr"},
        {"requested system voice", entry(std::nullopt, "espeak-ng:en"), "fr", world(), "espeak-ng:en"},
        {"installed natural voice", entry("pocket:en:alba", std::nullopt), std::nullopt, world(), "pocket:en:alba"},
        {"pack not installed", entry("pocket:fr:estelle", std::nullopt), std::nullopt, world(),
         "The French natural voices are not installed. Download them in Settings › Reading, then choose Resume."},
        {"unknown natural voice", entry("pocket:en:nobody", std::nullopt, "Nobody (Natural)"), std::nullopt, world(),
         "The voice Nobody (Natural) is not available. Delete this reading and make it again with another voice."},
        {"removed system voice", entry("espeak-ng:de", std::nullopt, "German"), std::nullopt, world(),
         "The voice German is not installed any more. Delete this reading and make it again with another voice."},
        {"removed system voice without a name", entry(std::nullopt, "espeak-ng:de"), std::nullopt, world(),
         "The voice espeak-ng:de is not installed any more. Delete this reading and make it again with another "
         "voice."},
        {"the document's language", entry(std::nullopt, std::nullopt), "fr", world(), "espeak-ng:fr"},
        {"the natural default of the language", entry(std::nullopt, std::nullopt), "en", world(), "pocket:en:alba"},
        {"the user's first language", entry(std::nullopt, std::nullopt), std::nullopt, french, "pocket:fr:estelle"},
        {"en-US without languages", entry(std::nullopt, std::nullopt), std::nullopt, empty, "pocket:en:alba"},
        {"the system default", entry(std::nullopt, std::nullopt), "de", bare, "espeak-ng:en"},
        {"no voice at all", entry(std::nullopt, std::nullopt), "de", none,
         "No speech voice is installed. Install a system voice (the espeak-ng or flite packages)."},
    };
    for (const Case& each : cases) EXPECT_EQ(chosen(each.entry, each.language, each.world), each.expected) << each.name;
}

TEST(ReadingVoicesTests, aReadingStartedWithOtherNaturalVoicesIsRefusedFirst) {
    ReadingManifest saved;
    saved.voiceIdentifier = "pocket:en:alba";
    saved.modelRevision = "0000000000000000000000000000000000000000";
    const std::string refused = chosen(entry("pocket:en:alba", std::nullopt), std::nullopt, world(), saved);
    EXPECT_TRUE(refused.starts_with("This reading was started with ")) << refused;
    EXPECT_TRUE(refused.ends_with("Delete this reading and make it again.")) << refused;

    // Only the revision differs from the refused call, so it alone decides: once it equals the
    // current one, the same entry gets its voice.
    saved.modelRevision = std::string(NaturalVoiceModels::revision);
    EXPECT_EQ(chosen(entry("pocket:en:alba", std::nullopt), std::nullopt, world(), saved), "pocket:en:alba");
}

TEST(ReadingVoicesTests, aVoiceIsShownByItsCatalogueTitleOrItsMenuName) {
    const std::vector<VoiceDescriptor> voices = world().systemVoices;
    const auto alba = NaturalVoiceCatalog::voice("pocket:en:alba");
    ASSERT_TRUE(alba);
    EXPECT_EQ(ReadingVoices::name(NaturalVoiceCatalog::descriptor(*alba), voices), alba->title());
    EXPECT_EQ(ReadingVoices::name(voices[0], voices), "English");
    // flite:slt is not in the list passed in, so the descriptor's own name is used.
    EXPECT_EQ(ReadingVoices::name(systemVoice("flite:slt", "Slt", "en-US"), voices), "Slt");
}

}  // namespace ReadingVoicesTests
}  // namespace auren
