/*
 * Checks the voice listing on three levels. Ordering and filtering are called directly on made-up
 * voices; then the whole command runs in this process, with its voice sources and outputs replaced
 * by a rig that records what is printed; last, the built tool runs in a scratch home folder on the
 * voices of this computer. The text form writes voices to standard output and hints to standard
 * error, while the JSON form gives one document and no hint, so the streams are checked apart.
 */
#include "AurenCLI/Commands/Voices/VoicesList.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenCLI/Commands/Voices/Voices.hpp"
#include "AurenCLI/Entry/CommandTree.hpp"
#include "AurenSynthesis/Voices/VoiceSelection.hpp"
#include "Support/StorageTestSupport.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace VoicesListTests {

// The two trailing flags are false for each voice made here, so no expectation in these tests
// depends on them.
VoiceDescriptor voiceOf(std::string id, std::string name, std::string language, std::string quality) {
    return VoiceDescriptor{std::move(id), std::move(name), std::move(language), std::move(quality), false, false};
}

// Voices are compared by id because names can repeat: two voices below are both called "Same", and
// only their ids show which came first.
std::vector<std::string> idsOf(const std::vector<VoiceDescriptor>& voices) {
    std::vector<std::string> ids;
    for (const VoiceDescriptor& voice : voices) ids.push_back(voice.id);
    return ids;
}

// Expected order, traced: en-GB comes before en-US and fr-FR. Within en-US the qualities go
// premium, enhanced, default and then the unknown one, although "Ann" would come first by name.
// The two default voices go by name, Abe before Zed.
TEST(VoicesList, SystemVoicesGoByLanguageThenQualityThenShownNameAndTiesKeepTheirOrder) {
    const std::vector<VoiceDescriptor> given{
        voiceOf("b-default", "Bea", "fr-FR", "default"),     voiceOf("a-other", "Ann", "en-US", "unknown"),
        voiceOf("a-default", "Zed", "en-US", "default"),     voiceOf("a-enhanced", "Zoe", "en-US", "enhanced"),
        voiceOf("a-premium", "Zac", "en-US", "premium"),     voiceOf("a-default-2", "Abe", "en-US", "default"),
        voiceOf("tie-first", "Same", "en-GB", "enhanced"),   voiceOf("tie-second", "Same", "en-GB", "enhanced"),
        voiceOf("shown-late", "Aaron", "en-GB", "enhanced"),
    };
    // A display name orders the voice, not its own name.
    const std::map<std::string, std::string> shown{{"shown-late", "Zoltan"}};
    // All three en-GB voices are enhanced, so the name decides. By its own name Aaron would lead,
    // but it is shown as Zoltan and goes last. The two called Same keep the order they were given
    // in, which needs a stable sort.
    EXPECT_EQ(idsOf(VoicesList::ordered(given, shown)),
              (std::vector<std::string>{"tie-first", "tie-second", "shown-late", "a-premium", "a-enhanced",
                                        "a-default-2", "a-default", "a-other", "b-default"}));
}

// The prefix "en" keeps "en", "en-US" and "en-GB", while "en-US" drops the plain "en": the voice's
// code must start with the filter, not the other way round. Kept voices stay in the order given,
// no filter keeps all, and no match gives an empty list, not an error.
TEST(VoicesList, TheLanguageFilterIsACaseSensitivePrefixOfTheWholeCode) {
    const std::vector<VoiceDescriptor> voices{voiceOf("n", "Alba (Natural)", "en", "natural"),
                                              voiceOf("us", "slt", "en-US", "enhanced"),
                                              voiceOf("gb", "English", "en-GB", "default"),
                                              voiceOf("fr", "French", "fr-FR", "default")};
    const struct {
        std::optional<std::string> prefix;
        std::vector<std::string> kept;
    } cases[] = {
        {std::nullopt, {"n", "us", "gb", "fr"}},
        {"en", {"n", "us", "gb"}},
        {"en-US", {"us"}},
        {"EN", {}},
        {"zz", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(idsOf(VoicesList::filtered(voices, c.prefix)), c.kept);
}

// The listing over voices and packs of the test's.
struct ListingRig {
    // Tests fill the rig with braces in member order: voices, packs, then three empty recorders. A
    // member added or moved here changes what those lists mean.
    std::vector<VoiceDescriptor> system;
    std::set<NaturalVoicePack> installed;
    std::vector<std::string> out;
    std::vector<std::string> err;
    // One element for each call to the JSON writer, so the size tells whether a single document
    // was written.
    std::vector<std::vector<VoiceDescriptor>> documents;

    // The services hold this rig by pointer, so it must outlive the run. The recorders are not
    // cleared between runs, which is why each rig below is run once.
    int run(std::vector<std::string> arguments) {
        VoicesList::Services services;
        services.systemVoices = [this] { return system; };
        services.installedPacks = [this] { return installed; };
        services.out = [this](const std::string& line) { out.push_back(line); };
        services.err = [this](const std::string& line) { err.push_back(line); };
        services.json = [this](const std::vector<VoiceDescriptor>& voices) { documents.push_back(voices); };
        CommandTree tree("murmel", "test", "0");
        // The group is attached under the root as in the tool, so arguments start with "voices"
        // and the name of the program is left out.
        Voices::attach(tree, tree.root(), services);
        return tree.run(arguments);
    }
};

// Two separate conditions are told apart. The natural voices hint appears while no pack is
// installed, even if a filter is given; the hint of more voices appears when the filter leaves
// nothing to list.
TEST(VoicesList, TextLinesAndTheirHintsFollowWhatIsInstalledAndListed) {
    const std::string natural = VoicesList::naturalVoicesHint();
    const std::string more(VoiceSelection::premiumVoicesHint);
    EXPECT_EQ(natural, "Natural voices: murmel setup --natural-voices (English, about 530 MB); add --language fr for "
                       "French.");
    // The premium voice is handed over first but belongs to the later language code, so the
    // expected lines, de-DE before en-US, also show that the command sorts.
    const VoiceDescriptor premium = voiceOf("p:1", "Pat", "en-US", "premium");
    const VoiceDescriptor plain = voiceOf("d:1", "Dan", "de-DE", "default");
    const struct {
        std::string what;
        std::vector<std::string> arguments;
        std::set<NaturalVoicePack> installed;
        std::vector<std::string> out;
        std::vector<std::string> err;
    } cases[] = {
        {"no pack, a premium voice",
         {"voices"},
         {},
         {"Dan\tde-DE\tdefault\td:1", "Pat\ten-US\tpremium\tp:1"},
         {natural}},
        // Voices of the language are listed: no hint of more.
        {"the premium voice filtered out", {"voices", "list", "--language", "de"}, {}, {"Dan\tde-DE\tdefault\td:1"},
         {natural}},
        {"nothing listed", {"voices", "--language", "zz"}, {NaturalVoicePack::english}, {}, {more}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh rig for each case keeps the lines of one case out of the next.
        ListingRig rig{{premium, plain}, c.installed, {}, {}, {}};
        EXPECT_EQ(rig.run(c.arguments), 0);
        EXPECT_EQ(rig.out, c.out);
        EXPECT_EQ(rig.err, c.err);
    }

    // Natural voices come first, titled and of language en.
    ListingRig english{{premium, plain}, {NaturalVoicePack::english}, {}, {}, {}};
    ASSERT_EQ(english.run({"voices", "list"}), 0);
    // At least one natural voice and the two system voices must be there. The assertion also keeps
    // the index size() - 2 below in range; that line is Dan's, as the system voices close the list
    // in sorted order.
    ASSERT_GT(english.out.size(), 2U);
    EXPECT_TRUE(english.out.front().starts_with("Alba (Natural)\ten\tnatural\tpocket:en:alba")) << english.out.front();
    EXPECT_EQ(english.out[english.out.size() - 2], "Dan\tde-DE\tdefault\td:1");
    EXPECT_TRUE(english.err.empty());
}

// The voices are given as fr, de and must come out as de, fr, so JSON is sorted like the text. No
// pack is installed, which makes the text form print its hint, yet here standard error must stay
// empty.
TEST(VoicesList, JSONListsTheVoicesOwnNamesAndNoHint) {
    // Two voices of one name in two languages are shown apart, stored as named.
    ListingRig rig{{voiceOf("x:fr", "Eddy", "fr-FR", "default"), voiceOf("x:de", "Eddy", "de-DE", "default")}, {}, {}, {}, {}};
    ASSERT_EQ(rig.run({"voices", "--json"}), 0);
    ASSERT_EQ(rig.documents.size(), 1U);
    EXPECT_EQ(idsOf(rig.documents.front()), (std::vector<std::string>{"x:de", "x:fr"}));
    for (const VoiceDescriptor& voice : rig.documents.front()) EXPECT_EQ(voice.name, "Eddy");
    EXPECT_TRUE(rig.err.empty());
    EXPECT_TRUE(rig.out.empty());

    // The same voices again as text: now the shown names must differ from the stored "Eddy". Only
    // the opening bracket is checked, so the wording inside it may change without breaking the
    // test.
    ListingRig text{{voiceOf("x:fr", "Eddy", "fr-FR", "default"), voiceOf("x:de", "Eddy", "de-DE", "default")}, {}, {}, {}, {}};
    ASSERT_EQ(text.run({"voices"}), 0);
    ASSERT_EQ(text.out.size(), 2U);
    EXPECT_NE(text.out[0], "Eddy\tde-DE\tdefault\tx:de");
    EXPECT_TRUE(text.out[0].starts_with("Eddy (")) << text.out[0];
}

// The home, cache, data and support folders all lie in the scratch folder, so packs or settings of
// the user running the test do not change the output. The flite voice slt must be available on the
// computer.
TEST(VoicesList, TheBuiltToolListsTheSameWithOrWithoutListAndFiltersByPrefix) {
    testsupport::TemporaryFolder home;
    const std::map<std::string, std::string> environment{{"HOME", home.path().string()},
                                                         {"XDG_CACHE_HOME", (home / "cache").string()},
                                                         {"XDG_DATA_HOME", (home / "data").string()},
                                                         {"AUREN_SUPPORT_DIR", (home / "support").string()}};
    const testsupport::ToolRun group = testsupport::runMurmel({"voices"}, environment);
    const testsupport::ToolRun list = testsupport::runMurmel({"voices", "list"}, environment);
    EXPECT_EQ(group.status, 0);
    EXPECT_EQ(group.out, list.out);
    EXPECT_EQ(group.err, list.err);
    // The tab before and the line end after the id make it match as the whole last column, not as
    // part of a longer id.
    EXPECT_NE(group.out.find("\tflite:slt\n"), std::string::npos) << group.out;

    const testsupport::ToolRun english = testsupport::runMurmel({"voices", "--language", "en"}, environment);
    for (const std::string& line : testsupport::linesOf(english.out)) {
        EXPECT_NE(line.find("\ten"), std::string::npos) << line;
    }
    // The loop above would also pass with no lines at all; this makes sure it had some to look at.
    EXPECT_FALSE(english.out.empty());
    EXPECT_EQ(testsupport::runMurmel({"voices", "--language", "EN"}, environment).out, "");

    // An empty result in JSON is still a valid document, "[]", with status 0 and without the hint
    // the text form gives for an unmatched language.
    const testsupport::ToolRun none = testsupport::runMurmel({"voices", "list", "--language", "zz", "--json"},
                                                             environment);
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "[]\n");
    EXPECT_EQ(none.err, "");
}

// The built tool on this computer's espeak-ng and flite voices.
TEST(VoicesTool, TheHintOfMoreVoicesComesOnlyWhereALanguageHasNone) {
    const testsupport::TemporaryFolder home;
    const std::map<std::string, std::string> environment{{"AUREN_SUPPORT_DIR", (home / "support").string()},
                                                         {"XDG_DATA_HOME", (home / "data").string()},
                                                         {"XDG_CACHE_HOME", (home / "cache").string()},
                                                         {"HOME", home.path().string()}};
    const std::string more(VoiceSelection::premiumVoicesHint);
    // The last case asks for a language expected to have no voice here. It still ends with status
    // 0, since an empty listing counts as an answer and not a failure.
    const struct {
        std::vector<std::string> arguments;
        bool hinted;
    } cases[] = {
        {{"voices", "list"}, false},
        {{"voices", "list", "--language", "en"}, false},
        {{"voices", "list", "--language", "qaa"}, true},
    };
    for (const auto& c : cases) {
        const testsupport::ToolRun run = testsupport::runMurmel(c.arguments, environment);
        EXPECT_EQ(run.status, 0) << run.err;
        // The hint is searched for and not compared with the whole text, because the natural
        // voices hint can stand on standard error as well.
        EXPECT_EQ(run.err.find(more) != std::string::npos, c.hinted) << c.arguments.back() << "\n" << run.err;
    }
}

}  // namespace VoicesListTests
}  // namespace auren
