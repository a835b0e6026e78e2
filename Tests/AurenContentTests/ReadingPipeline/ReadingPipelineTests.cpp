/*
 * Checks what a reading pipeline settles without speaking audio: the key that identifies a
 * reading, the plan of its parts and the hooks that a pipeline object carries. The key tests build
 * an Identity from a script, a voice, a rate and metadata, and follow it through its JSON text to
 * a SHA-256 digest. The plan tests cut a script into parts, turn these into manifest entries and
 * compare offsets, digests and file names. The object tests call the hooks directly, on temporary
 * folders where files are touched.
 */
#include "AurenContent/ReadingPipeline/ReadingPipeline.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenContent/Documents/Loading/DocumentLoader.hpp"
#include "AurenContent/ReadingFiles/ReadingFileIO.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Text/UTF16.hpp"
#include "AurenSynthesis/Voices/NaturalVoiceModels.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace ReadingPipelineTests {

using testsupport::testEnv;
using testsupport::thrownMessage;
using Identity = ReadingPipeline::Identity;

// Fills the renderer's place in the pipeline's constructor. It writes no file and returns a
// default-made result, so it suits tests that never run the pipeline.
class SilentRenderer final : public ReadingAudioRenderer {
public:
    Task<RenderedAudio> render(ReadingAudioRequest) override { co_return RenderedAudio{}; }
};

class SilentJoiner final : public ReadingAudioJoiner {
public:
    Task<AudioBookSummary> join(std::vector<AudioBookPart>, AudioBookMetadata, std::filesystem::path) override {
        co_return AudioBookSummary{};
    }
};

ReadingScript scriptOf(std::vector<ReadingScript::Segment> segments) {
    ReadingScript script;
    script.segments = std::move(segments);
    return script;
}

// Three segments but two chapters, as the opening one has no chapter name. Tests below rely on the
// positions: segments[1] is One and segments[2] is Two.
ReadingScript twoChapters() {
    return scriptOf({{std::nullopt, "A Book"}, {"One", "One\n\nThe first chapter."}, {"Two", "Two\n\nThe second."}});
}

const AudioBookMetadata bookMetadata{"A Book", std::nullopt, "en", ""};

TEST(ReadingIdentity, TheJSONIsCompactSortedWithNullsAndWholeNumbersWithoutAFraction) {
    const ReadingScript script = scriptOf({{"Ch/1", "Text \"quoted\"\n/path"}, {std::nullopt, "Plain"}});
    // Missing values are written in two ways. The absent author stays in the JSON as null, while
    // the second segment, which has no chapter, loses that member altogether. The model revision
    // is also left out for this voice, not written as null.
    const Identity system = Identity::of(script, "flite:slt", 0.45F, {"Title", std::nullopt, "en", "note"});
    EXPECT_EQ(system.encoded(),
              R"({"author":null,"comment":"note","format":{"bitRate":32000,"channels":1,"chapterGap":1,)"
              R"("fileExtension":"m4a","partGap":0.5,"sampleRate":22050},"kind":"murmel.reading","language":"en",)"
              R"("rate":"0.45","schemaVersion":4,"segments":[{"chapter":"Ch/1","text":"Text \"quoted\"\n/path"},)"
              R"({"text":"Plain"}],"title":"Title","voiceIdentifier":"flite:slt"})");
    EXPECT_EQ(system.key(), ReadingFileIO::sha256(system.encoded()));

    // With no segments, rate or metadata, the lists and optional values show their empty forms.
    // The pocket voice adds modelRevision, which sorts between language and rate.
    const Identity natural = Identity::of(scriptOf({}), "pocket:en:alba", std::nullopt, {});
    EXPECT_EQ(natural.encoded(),
              R"({"author":null,"comment":"","format":{"bitRate":32000,"channels":1,"chapterGap":1,)"
              R"("fileExtension":"m4a","partGap":0.5,"sampleRate":22050},"kind":"murmel.reading","language":null,)"
              R"("modelRevision":")" + std::string(NaturalVoiceModels::revision) +
                  R"(","rate":null,"schemaVersion":4,"segments":[],"title":null,"voiceIdentifier":"pocket:en:alba"})");
}

TEST(ReadingIdentity, TheRateIsItsShortestFloatText) {
    // 0.45F widened to a double reads 0.44999998..., so the text must be the shortest one that
    // gives the same float back. Whole numbers keep one decimal, as in 1.0, and 0.00001 turns to
    // an exponent while 0.0001 does not.
    const struct {
        float rate;
        const char* text;
    } cases[] = {{0.5F, "0.5"}, {1.0F, "1.0"}, {0.45F, "0.45"}, {0.42F, "0.42"}, {0.0001F, "0.0001"},
                 {0.00001F, "1e-05"}, {0.0F, "0.0"}};
    for (const auto& [rate, text] : cases) EXPECT_EQ(Identity::rateText(rate), text) << rate;
}

TEST(ReadingIdentity, TheKeyChangesWithEachFieldAndWithAOneCharacterEdit) {
    const Identity base = Identity::of(twoChapters(), "flite:slt", 0.5F, bookMetadata);
    // The public call must give the same key as the Identity built by hand, or the edits below
    // would say nothing about real keys. A SHA-256 digest has 64 hexadecimal digits.
    ASSERT_EQ(base.key(), ReadingPipeline::identity(twoChapters(), "flite:slt", 0.5F, bookMetadata));
    ASSERT_EQ(base.key().size(), 64U);

    // Absent and empty are told apart: the base has no author, and an empty one must change the
    // key, since the first is null in the JSON and the second an empty string. Segment order
    // counts too.
    const struct {
        const char* change;
        std::function<void(Identity&)> apply;
    } cases[] = {
        {"kind", [](Identity& i) { i.kind = "murmel.other"; }},
        {"schemaVersion", [](Identity& i) { i.schemaVersion = 5; }},
        {"voiceIdentifier", [](Identity& i) { i.voiceIdentifier = "flite:kal"; }},
        {"rate", [](Identity& i) { i.rate = "0.6"; }},
        {"no rate", [](Identity& i) { i.rate.reset(); }},
        {"title", [](Identity& i) { i.title = "Another Book"; }},
        {"no title", [](Identity& i) { i.title.reset(); }},
        {"author", [](Identity& i) { i.author = "Someone"; }},
        {"empty author", [](Identity& i) { i.author = ""; }},
        {"language", [](Identity& i) { i.language = "fr"; }},
        {"comment", [](Identity& i) { i.comment = "x"; }},
        {"format", [](Identity& i) { i.format.partGap = 0.25; }},
        {"segment text", [](Identity& i) { i.segments[1].text += "!"; }},
        {"segment chapter", [](Identity& i) { i.segments[1].chapter = "Uno"; }},
        {"chapter dropped", [](Identity& i) { i.segments[2].chapter.reset(); }},
        {"segment order", [](Identity& i) { std::swap(i.segments[1], i.segments[2]); }},
        {"segment dropped", [](Identity& i) { i.segments.pop_back(); }},
        {"model revision", [](Identity& i) { i.modelRevision = "0000000000000000000000000000000000000000"; }},
    };
    for (const auto& [change, apply] : cases) {
        Identity changed = base;
        apply(changed);
        EXPECT_NE(changed.key(), base.key()) << change;
    }

    // Through the public call: one character of the text, the rate given or
    // not, the comment; not the script's own title.
    ReadingScript edited = twoChapters();
    // Swaps the final full stop for an exclamation mark. The length stays the same, so the key has
    // to depend on the characters themselves.
    edited.segments[2].text.back() = '!';
    EXPECT_NE(ReadingPipeline::identity(edited, "flite:slt", 0.5F, bookMetadata), base.key());
    EXPECT_NE(ReadingPipeline::identity(twoChapters(), "flite:slt", std::nullopt, bookMetadata), base.key());
    AudioBookMetadata commented = bookMetadata;
    commented.comment = "c";
    EXPECT_NE(ReadingPipeline::identity(twoChapters(), "flite:slt", 0.5F, commented), base.key());
    ReadingScript retitled = twoChapters();
    retitled.title = "Shown Elsewhere";
    EXPECT_EQ(ReadingPipeline::identity(retitled, "flite:slt", 0.5F, bookMetadata), base.key());
}

TEST(ReadingIdentity, OnlyNaturalVoicesCarryTheModelRevision) {
    // The prefix pocket: decides, in lower case. The name after it may be empty, while
    // Pocket:en:alba gets no revision.
    EXPECT_EQ(ReadingPipeline::modelRevision("pocket:en:alba"), std::string(NaturalVoiceModels::revision));
    EXPECT_EQ(ReadingPipeline::modelRevision("pocket:"), std::string(NaturalVoiceModels::revision));
    for (const char* voice : {"flite:slt", "espeak-ng:roa/fr", "Pocket:en:alba", ""})
        EXPECT_EQ(ReadingPipeline::modelRevision(voice), std::nullopt) << voice;
    EXPECT_EQ(Identity::of(twoChapters(), "flite:slt", {}, {}).encoded().find("modelRevision"), std::string::npos);
}

TEST(ReadingIdentity, TheKeyIsTheSameInAnotherProcessAndAfterTheDocumentIsReadAgain) {
    testsupport::TemporaryFolder folder;
    const std::string file = (folder / "Book.md").string();
    testsupport::writeFile(file, "# A Book\n\nThe opening.\n\n## One\n\nThe first chapter, with é and 🙂.\n");
    // Loads the file anew on every call, so the key cannot lean on anything kept from an earlier
    // load.
    const auto keyHere = [&] {
        const ReadingScript script(DocumentLoader::load(file, testEnv()));
        return ReadingPipeline::identity(script, "pocket:en:alba", 0.45F, {script.title, std::nullopt, "en", ""});
    };
    const std::string first = keyHere();
    EXPECT_EQ(keyHere(), first);

    // A separate process shares no memory or static state with this one, so a key that depended on
    // either would differ here. It gets the same file, voice and rate.
    testsupport::ChildProcess other(std::string(AUREN_TEST_HELPERS_DIR) + "/reading_key_probe",
                                    {file, "pocket:en:alba", "0.45"});
    other.closeInput();
    EXPECT_EQ(other.readLine(), first);
    other.wait();
}

TEST(ReadingPlan, PartsCarryOffsetsDigestsPathsAndChaptersAllPending) {
    const ReadingScript script = twoChapters();
    const std::vector<ReadingScript::Part> parts = script.parts(ReadingPipeline::defaultMaxPartUTF16Units);
    const std::vector<ReadingPart> plan = ReadingPipeline::plan(parts);
    ASSERT_EQ(plan.size(), 3U);
    const char* paths[] = {"parts/part0001.caf", "parts/part0002.caf", "parts/part0003.caf"};
    for (std::size_t i = 0; i < plan.size(); ++i) {
        EXPECT_EQ(plan[i].index, parts[i].index);
        EXPECT_EQ(plan[i].sourceUTF16Offset, parts[i].offset);
        EXPECT_EQ(plan[i].sourceUTF16Length, parts[i].length);
        EXPECT_EQ(plan[i].textSHA256, ReadingFileIO::sha256(parts[i].text));
        EXPECT_EQ(plan[i].relativeAudioPath, paths[i]);
        EXPECT_EQ(plan[i].chapter, parts[i].chapter);
        EXPECT_EQ(plan[i].startsSection, parts[i].startsSegment);
        EXPECT_EQ(plan[i].status, "pending");
        EXPECT_EQ(plan[i].audioSHA256, std::nullopt);
        EXPECT_EQ(plan[i].duration, std::nullopt);
    }
    EXPECT_EQ(plan[1].chapter, "One");
    EXPECT_EQ(plan[2].chapter, "Two");
    EXPECT_TRUE(ReadingPipeline::plan({}).empty());

    // File names count from one, so index 9999 gives 10000. The number is padded to four digits
    // but not cut to them.
    ReadingScript::Part last;
    last.index = 9999;
    EXPECT_EQ(ReadingPipeline::plan({last}).front().relativeAudioPath, "parts/part10000.caf");
}

TEST(ReadingPlan, ALongChapterIsCutIntoPartsOfAtMost3000UnitsWithoutSplittingAnEmoji) {
    // Sentences of 99 units, each ending in an emoji of two UTF-16 units.
    std::string chapter;
    // With the joining spaces the chapter has 80 times 99 plus 79, or 7999 units, and 8005 with
    // its heading. At 3000 units a part it needs at least three.
    for (int i = 0; i < 80; ++i) chapter += (i ? " " : "") + std::string(95, 'a') + ". \xF0\x9F\x99\x82";
    // And a run without a break whose 3000th unit is the first half of an emoji.
    std::string run = "a";
    // The letter is unit 1 and emoji k takes units 2k and 2k + 1, so units 3000 and 3001 belong to
    // emoji 1500. A cut right at the limit would split it; the part has to stop at 2999 or sooner.
    for (int i = 0; i < 2000; ++i) run += "\xF0\x9F\x99\x82";
    const ReadingScript script =
        scriptOf({{"Long", "Long\n\n" + chapter}, {"Run", run}, {"After", "After\n\nEnd."}});
    const std::u16string units = UTF16::units(script.text());
    const std::vector<ReadingPart> plan =
        ReadingPipeline::plan(script.parts(ReadingPipeline::defaultMaxPartUTF16Units));
    ASSERT_GE(plan.size(), 4U);
    std::int64_t chapters = 0;
    for (const ReadingPart& part : plan) {
        EXPECT_LE(part.sourceUTF16Length, ReadingPipeline::defaultMaxPartUTF16Units);
        // Neither end falls between the two halves of a surrogate pair.
        const auto begin = static_cast<std::size_t>(part.sourceUTF16Offset);
        const auto end = begin + static_cast<std::size_t>(part.sourceUTF16Length);
        ASSERT_LE(end, units.size());
        // A low half at the start or a high half at the end would mean a cut pair. The end offset
        // is exclusive, so the part's last unit is at end - 1.
        EXPECT_FALSE(units[begin] >= 0xDC00 && units[begin] <= 0xDFFF) << part.index;
        EXPECT_FALSE(units[end - 1] >= 0xD800 && units[end - 1] <= 0xDBFF) << part.index;
        if (part.chapter) ++chapters;
        // All three segments here have a chapter, so a part opens a section exactly when it
        // carries a chapter name. Later parts of a long chapter carry neither, which keeps the
        // count at 3.
        EXPECT_EQ(part.startsSection, part.chapter.has_value()) << part.index;
    }
    EXPECT_EQ(chapters, 3);
    EXPECT_EQ(plan.front().chapter, "Long");
    EXPECT_EQ(plan.back().chapter, "After");
}

TEST(ReadingPlan, SamePlanIgnoresProgressButNotHowTheTextIsCut) {
    const std::vector<ReadingPart> plan = ReadingPipeline::plan(twoChapters().parts(3000));
    // Status, audio digest and duration change while a reading is made. If they counted, a
    // half-finished reading would no longer match a newly made plan of the same text.
    std::vector<ReadingPart> progressed = plan;
    progressed[0].status = "complete";
    progressed[0].audioSHA256 = std::string(64, 'a');
    progressed[0].duration = 2.5;
    EXPECT_TRUE(ReadingPipeline::samePlan(progressed, plan));
    EXPECT_TRUE(ReadingPipeline::samePlan({}, {}));

    const struct {
        const char* change;
        std::function<void(std::vector<ReadingPart>&)> apply;
    } cases[] = {
        {"chapter", [](std::vector<ReadingPart>& p) { p[1].chapter = "Uno"; }},
        {"length", [](std::vector<ReadingPart>& p) { p[2].sourceUTF16Length += 1; }},
        {"offset", [](std::vector<ReadingPart>& p) { p[2].sourceUTF16Offset += 1; }},
        {"digest", [](std::vector<ReadingPart>& p) { p[0].textSHA256 = std::string(64, '0'); }},
        {"path", [](std::vector<ReadingPart>& p) { p[0].relativeAudioPath = "parts/other.caf"; }},
        {"section", [](std::vector<ReadingPart>& p) { p[1].startsSection = false; }},
        {"count", [](std::vector<ReadingPart>& p) { p.pop_back(); }},
    };
    for (const auto& [change, apply] : cases) {
        std::vector<ReadingPart> changed = plan;
        apply(changed);
        EXPECT_FALSE(ReadingPipeline::samePlan(changed, plan)) << change;
    }
}

TEST(ReadingPipelineObject, EmptyHooksTakeTheNormalOnesAndGivenOnesAreKept) {
    std::vector<std::string> calls;
    // initializationFault is left empty here. Calling an empty std::function throws, so the call
    // further down that must not throw shows that a default took its place.
    ReadingPipeline::Hooks hooks;
    hooks.saveFault = [&](const ReadingManifest&) { calls.push_back("save"); };
    hooks.exclusiveRename = [&](const std::string&, const std::string&) {
        calls.push_back("rename");
        return std::int32_t{-1};
    };
    const ReadingPipeline faulty(std::make_shared<SilentRenderer>(), std::make_shared<SilentJoiner>(), hooks,
                                 testEnv());
    faulty.hooks().saveFault(ReadingManifest{});
    EXPECT_EQ(faulty.hooks().exclusiveRename("a", "b"), -1);
    EXPECT_EQ(calls, (std::vector<std::string>{"save", "rename"}));
    EXPECT_NO_THROW(faulty.hooks().initializationFault(ReadingCache::Step::manifest));

    testsupport::TemporaryFolder folder;
    const ReadingPipeline normal(std::make_shared<SilentRenderer>(), std::make_shared<SilentJoiner>(), testEnv());
    EXPECT_NO_THROW(normal.hooks().saveFault(ReadingManifest{}));
    // The normal rename must not overwrite. With a file at the target it returns -1, sets errno to
    // EEXIST and leaves the source in place, so the second rename, to a free name, can still
    // succeed.
    testsupport::writeFile(folder / "from", "x");
    testsupport::writeFile(folder / "taken", "y");
    EXPECT_EQ(normal.hooks().exclusiveRename((folder / "from").string(), (folder / "taken").string()), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(normal.hooks().exclusiveRename((folder / "from").string(), (folder / "to").string()), 0);
    EXPECT_EQ(testsupport::namesIn(folder.path()), (std::vector<std::string>{"taken", "to"}));

    // The nested folder makes sure that removal is recursive. The parts folder itself has to go as
    // well.
    std::filesystem::create_directories(folder / "cache" / "parts" / "inner");
    testsupport::writeFile(folder / "cache" / "parts" / "part0001.caf", "audio");
    normal.hooks().removeParts((folder / "cache").string());
    EXPECT_TRUE(testsupport::namesIn(folder / "cache").empty());
}

TEST(ReadingPipelineObject, RemovingPartsSucceedsWithoutAPartsFolderAndPassesOtherFailuresOn) {
    testsupport::TemporaryFolder folder;
    std::filesystem::create_directories(folder / "cache");
    EXPECT_NO_THROW(ReadingPipeline::removeParts(testEnv(), (folder / "cache").string()));
    EXPECT_NO_THROW(ReadingPipeline::removeParts(testEnv(), (folder / "missing").string()));

    // A parts folder that cannot be emptied stays, and the failure is told.
    std::filesystem::create_directories(folder / "locked" / "parts");
    testsupport::writeFile(folder / "locked" / "parts" / "part0001.caf", "audio");
    // Mode 0500 lets the owner list and enter the folder but not write to it, so the file inside
    // cannot be unlinked. Root is not bound by these bits, hence the check on geteuid.
    ASSERT_EQ(::chmod((folder / "locked" / "parts").c_str(), 0500), 0);
    if (::geteuid() != 0) {
        EXPECT_NE(thrownMessage([&] { ReadingPipeline::removeParts(testEnv(), (folder / "locked").string()); }),
                  "no error");
        EXPECT_TRUE(std::filesystem::exists(folder / "locked" / "parts" / "part0001.caf"));
    }
    ::chmod((folder / "locked" / "parts").c_str(), 0700);
}

}  // namespace ReadingPipelineTests
}  // namespace auren
