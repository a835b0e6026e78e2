/*
 * Pins the manifest's JSON form, the rules for reading it back, and the comparisons that decide
 * whether a reading can continue. Two sample manifests, one new and one finished, are encoded,
 * saved, altered and decoded again. Recognising a manifest is deliberately looser than resuming
 * it: the first looks at two keys, the second also needs the current schema and fields that
 * decode. Saves go through replaceable file steps, so failures can be caused and the earlier file
 * checked. The remaining cases cover the pause before a part and equality of progress and result
 * values.
 */
#include "AurenContent/ReadingCache/ReadingManifest.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>

#include "AurenContent/ReadingCache/ReadingRenderProgress.hpp"
#include "AurenContent/ReadingCache/ReadingResult.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenSynthesis/Voices/NaturalVoiceModels.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace ReadingManifestTests {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TemporaryFolder;
using testsupport::thrownMessage;
using testsupport::writeFile;

// Both have the 64 characters of a SHA-256 in hexadecimal, and they differ so that swapping the
// source and text digests would show.
const std::string sourceDigest(64, 'a');
const std::string textDigest(64, 'b');

// Status, audio digest and duration are left untouched, so the part is still to be rendered: it is
// written as "pending" and without the other two keys.
ReadingPart firstPart() {
    ReadingPart part;
    part.index = 0;
    part.sourceUTF16Offset = 0;
    part.sourceUTF16Length = 42;
    part.textSHA256 = textDigest;
    part.relativeAudioPath = "parts/part0001.caf";
    part.chapter = "Loomings";
    part.startsSection = true;
    return part;
}

// The format, schema version, status and comment keep their defaults, which the expected JSON
// below spells out. A changed default therefore shows up as a difference there.
ReadingManifest newManifest() {
    ReadingManifest manifest;
    manifest.sourceSHA256 = sourceDigest;
    manifest.voiceIdentifier = "espeak:en";
    manifest.rate = 0.42f;
    manifest.title = "Moby Dick";
    manifest.output = "/home/u/Readings/Moby Dick.m4a";
    manifest.parts = {firstPart()};
    return manifest;
}

// A manifest after a join, with every optional field set.
ReadingManifest joinedManifest() {
    ReadingManifest manifest = newManifest();
    manifest.author = "Herman Melville";
    manifest.language = "en";
    manifest.comment = "Read aloud.";
    manifest.outputSHA256 = std::string(64, 'c');
    manifest.duration = 12.75;
    manifest.chapters = {{"Moby Dick", 0}, {"Loomings", 1.5}};
    manifest.status = "complete";
    manifest.parts[0].status = "complete";
    manifest.parts[0].audioSHA256 = std::string(64, 'd');
    manifest.parts[0].duration = 12;
    manifest.publishing = ExclusivePublisher::FileIdentity{64769, 1234567, 1718007300, 250, "0b3f-uuid"};
    manifest.outputSize = 48213;
    // The revision goes with the natural voice set on the next line; the settings test shows that
    // such a voice does not match without it.
    manifest.modelRevision = std::string(NaturalVoiceModels::revision);
    manifest.voiceIdentifier = "pocket:alba";
    manifest.rendererSettings = std::map<std::string, std::string>{{"temperature", "0.7"}};
    return manifest;
}

TEST(ReadingManifest, NewManifestIsWrittenSortedWithShortNumbersAndReadsBackEqual) {
    // Keys are sorted at each level, so equal manifests give equal bytes. The rate is a float and
    // has to be printed in its shortest form: widened to a double first, 0.42f would appear as
    // 0.41999998688697815. Whole numbers lose their fraction, so a gap of 1.0 is written as 1.
    const std::string expected = "{\n"
                                 "  \"chapters\": [],\n"
                                 "  \"comment\": \"\",\n"
                                 "  \"format\": {\n"
                                 "    \"bitRate\": 32000,\n"
                                 "    \"channels\": 1,\n"
                                 "    \"chapterGap\": 1,\n"
                                 "    \"fileExtension\": \"m4a\",\n"
                                 "    \"partGap\": 0.5,\n"
                                 "    \"sampleRate\": 22050\n"
                                 "  },\n"
                                 "  \"kind\": \"murmel.reading\",\n"
                                 "  \"output\": \"/home/u/Readings/Moby Dick.m4a\",\n"
                                 "  \"parts\": [\n"
                                 "    {\n"
                                 "      \"chapter\": \"Loomings\",\n"
                                 "      \"index\": 0,\n"
                                 "      \"relativeAudioPath\": \"parts/part0001.caf\",\n"
                                 "      \"sourceUTF16Length\": 42,\n"
                                 "      \"sourceUTF16Offset\": 0,\n"
                                 "      \"startsSection\": true,\n"
                                 "      \"status\": \"pending\",\n"
                                 "      \"textSHA256\": \"" +
                                 textDigest +
                                 "\"\n"
                                 "    }\n"
                                 "  ],\n"
                                 "  \"rate\": 0.42,\n"
                                 "  \"schemaVersion\": 4,\n"
                                 "  \"sourceSHA256\": \"" +
                                 sourceDigest +
                                 "\",\n"
                                 "  \"status\": \"incomplete\",\n"
                                 "  \"title\": \"Moby Dick\",\n"
                                 "  \"voiceIdentifier\": \"espeak:en\"\n"
                                 "}";
    const TemporaryFolder folder;
    const std::string path = (folder / "manifest.json").string();
    save(newManifest(), path, FileSteps::system());
    // Compares the raw bytes, which also fixes the indentation and the absence of a final newline.
    EXPECT_EQ(readFile(path), expected);
    // Resuming takes the folder, not the file, and finds manifest.json in it.
    EXPECT_EQ(ReadingManifest::resumable(folder.path().string()), newManifest());
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator{}), 1) << "no temporary left";
}

TEST(ReadingManifest, EveryFieldSurvivesTheFileAndAbsentOnesAreLeftOut) {
    const ReadingManifest joined = joinedManifest();
    EXPECT_EQ(AurenJSON::decode<ReadingManifest>(joined.encoded()), joined);
    const nlohmann::json tree = AurenJSON::parse(joined.encoded());
    // Dumping the parsed value shows how the number was written: 12 in the file is read as an
    // integer and dumped as "12", while 12.0 would keep its fraction.
    EXPECT_EQ(tree["duration"].dump(), "12.75");
    EXPECT_EQ(tree["parts"][0]["duration"].dump(), "12");
    EXPECT_EQ(tree["chapters"][0].dump(), R"({"start":0,"title":"Moby Dick"})");
    EXPECT_EQ(tree["publishing"]["volume"], "0b3f-uuid");

    // Clears the optional rate and title and the list of parts, to tell an absent value from an
    // empty one.
    ReadingManifest bare = newManifest();
    bare.rate.reset();
    bare.title.reset();
    bare.parts.clear();
    const nlohmann::json bareTree = AurenJSON::parse(bare.encoded());
    std::vector<std::string> keys;
    for (const auto& [key, value] : bareTree.items()) keys.push_back(key);
    // The parsed tree sorts its keys itself, so this list checks which keys exist and not their
    // order in the file. Empty chapters, comment and parts are still written; the unset rate and
    // title are not.
    EXPECT_EQ(keys, (std::vector<std::string>{"chapters", "comment", "format", "kind", "output", "parts",
                                              "schemaVersion", "sourceSHA256", "status", "voiceIdentifier"}));
    EXPECT_EQ(bareTree["parts"].dump(), "[]");
    EXPECT_EQ(AurenJSON::decode<ReadingManifest>(bare.encoded()), bare);

    // Equal by canonical equivalence: "é" composed and decomposed.
    ReadingManifest composed = newManifest();
    composed.title = "Caf\xC3\xA9";
    ReadingManifest decomposed = newManifest();
    // The two titles differ in bytes, a single U+00E9 against an "e" followed by U+0301, yet have
    // to compare equal. Dropping the accent makes them different again.
    decomposed.title = "Cafe\xCC\x81";
    EXPECT_EQ(composed, decomposed);
    decomposed.title = "Cafe";
    EXPECT_NE(composed, decomposed);
}

TEST(ReadingManifest, ShapesThatDoNotDecodeInFull) {
    const nlohmann::json whole = AurenJSON::parse(newManifest().encoded());
    // Each change spoils one field of an otherwise complete manifest. Missing required keys, a
    // fraction where an integer belongs, text in place of a number and null in place of text all
    // have to be refused, not replaced by a default.
    const struct {
        const char* name;
        std::function<void(nlohmann::json&)> change;
    } cases[] = {
        {"no chapters", [](nlohmann::json& j) { j.erase("chapters"); }},
        {"no format", [](nlohmann::json& j) { j.erase("format"); }},
        {"a fractional bit rate", [](nlohmann::json& j) { j["format"]["bitRate"] = 32000.5; }},
        {"a rate as text", [](nlohmann::json& j) { j["rate"] = "0.42"; }},
        {"a part without its status", [](nlohmann::json& j) { j["parts"][0].erase("status"); }},
        {"a null comment", [](nlohmann::json& j) { j["comment"] = nullptr; }},
    };
    for (const auto& test : cases) {
        nlohmann::json changed = whole;
        test.change(changed);
        // Any message will do here, as only the refusal matters; the wording for the user is
        // checked in the resuming test.
        EXPECT_NE(thrownMessage([&] { AurenJSON::decode<ReadingManifest>(changed.dump()); }), "no error") << test.name;
    }
    nlohmann::json unknown = whole;
    unknown["addedLater"] = true;
    // An extra key neither fails the decoding nor affects equality.
    EXPECT_EQ(AurenJSON::decode<ReadingManifest>(unknown.dump()), newManifest()) << "unknown keys are ignored";
}

TEST(ReadingManifest, IsReadingLooksOnlyAtKindAndSchemaVersion) {
    const TemporaryFolder folder;
    const std::string valid = newManifest().encoded();
    // Any integer schema version counts, older or newer, and the other fields may be missing. A
    // manifest can so be recognised as a reading even when it cannot be resumed.
    const struct {
        const char* name;
        std::string bytes;
        bool reading;
    } cases[] = {
        {"this version", valid, true},
        {"an older version", R"({"kind": "murmel.reading", "schemaVersion": 3})", true},
        {"a newer version", R"({"kind": "murmel.reading", "schemaVersion": 5, "other": [1]})", true},
        {"no schema version", R"({"kind": "murmel.reading"})", false},
        {"a schema version as text", R"({"kind": "murmel.reading", "schemaVersion": "4"})", false},
        {"another kind", R"({"kind": "murmel.reading-library", "schemaVersion": 2})", false},
        {"a kind that is no string", R"({"kind": 4, "schemaVersion": 4})", false},
        {"an array", R"([{"kind": "murmel.reading", "schemaVersion": 4}])", false},
        {"not JSON", "kind=murmel.reading", false},
        {"empty", "", false},
    };
    for (const auto& test : cases) {
        const fs::path path = folder / "manifest.json";
        // Each round overwrites the same file, so the bytes are the only thing that changes
        // between cases.
        writeFile(path, test.bytes);
        EXPECT_EQ(ReadingManifest::isReading(path.string()), test.reading) << test.name;
    }
    // A missing file and a folder in the manifest's place both give false rather than an
    // exception.
    EXPECT_FALSE(ReadingManifest::isReading((folder / "missing.json").string()));
    fs::create_directory(folder / "folder");
    fs::create_directory(folder / "folder" / "manifest.json");
    EXPECT_FALSE(ReadingManifest::isReading((folder / "folder" / "manifest.json").string()));
    writeFile(folder / "real.json", valid);
    fs::create_symlink(folder / "real.json", folder / "link.json");
    // A symbolic link is followed to the manifest it names.
    EXPECT_TRUE(ReadingManifest::isReading((folder / "link.json").string()));
}

TEST(ReadingManifest, ByteCapIsSixtyFourMebibytes) {
    const TemporaryFolder folder;
    std::string padded = newManifest().encoded();
    // Spaces after the closing brace are valid JSON, so padding changes the size and nothing else.
    // A file of exactly the maximum is accepted, and one byte more is refused.
    padded.resize(static_cast<std::size_t>(ReadingManifest::maximumBytes), ' ');
    writeFile(folder / "manifest.json", padded);
    EXPECT_TRUE(ReadingManifest::isReading((folder / "manifest.json").string()));
    padded.push_back(' ');
    writeFile(folder / "manifest.json", padded);
    EXPECT_FALSE(ReadingManifest::isReading((folder / "manifest.json").string()));
    // A file over the limit gives the same message as a folder without a reading, not the one
    // about another version.
    EXPECT_EQ(thrownMessage([&] { ReadingManifest::resumable(folder.path().string()); }),
              "No Murmel reading to resume at " + folder.path().string() + ".");
}

TEST(ReadingManifest, ResumingRefusesEveryOtherVersionAndWhatIsNoReading) {
    const TemporaryFolder root;
    // Changes only the number and leaves the fields as they are, so a refusal can come from the
    // version alone.
    const auto withVersion = [](std::int64_t version) {
        nlohmann::json j = AurenJSON::parse(newManifest().encoded());
        j["schemaVersion"] = version;
        return j.dump();
    };
    // Still carries the current schema version, which shows that a recognised reading with a field
    // missing is reported as made by another version.
    nlohmann::json noChapters = AurenJSON::parse(newManifest().encoded());
    noChapters.erase("chapters");
    const std::string another = " was made by another version and cannot be resumed.";
    const std::string none = "No Murmel reading to resume at ";
    // The message depends on how far recognition gets. If kind and schema version can be read, the
    // reading exists but belongs to another version; if not, or if there is no file, there is
    // nothing to resume. An empty message stands for success.
    const struct {
        const char* name;
        std::optional<std::string> bytes;  // none: no manifest at all
        std::string message;               // after the folder's path
    } cases[] = {
        {"version 4", newManifest().encoded(), ""},
        {"version 3", withVersion(3), another},
        {"version 1", withVersion(1), another},
        {"version 5", withVersion(5), another},
        {"fields that do not decode", noChapters.dump(), another},
        {"not JSON", std::string("{\"kind\": \"murmel.reading\", "), none},
        {"no schema version", std::string(R"({"kind": "murmel.reading"})"), none},
        {"no manifest", std::nullopt, none},
    };
    // Each case gets its own numbered folder, so the one without a manifest cannot pick up a file
    // written by an earlier case.
    int number = 0;
    for (const auto& test : cases) {
        const fs::path folder = root / std::to_string(number++);
        fs::create_directory(folder);
        if (test.bytes) writeFile(folder / "manifest.json", *test.bytes);
        const std::string message = thrownMessage([&] { ReadingManifest::resumable(folder.string()); });
        if (test.message.empty()) {
            EXPECT_EQ(message, "no error") << test.name;
        } else if (test.message == none) {
            EXPECT_EQ(message, none + folder.string() + ".") << test.name;
        } else {
            EXPECT_EQ(message, "The reading at " + folder.string() + test.message) << test.name;
        }
    }
}

TEST(ReadingManifest, FailedSavesLeaveThePreviousManifest) {
    const TemporaryFolder folder;
    const std::string path = (folder / "manifest.json").string();
    save(newManifest(), path, FileSteps::system());
    // Kept to show at the end that three failed saves did not change a byte of the file.
    const std::string before = readFile(path);

    ReadingManifest unwritable = joinedManifest();
    // JSON has no form for NaN, so encoding has to fail, and the existing file has to stay as it
    // was.
    unwritable.duration = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(thrownMessage([&] { save(unwritable, path, FileSteps::system()); }),
              "Unable to encode a number that is not finite.");

    // A folder that cannot be written into, and a rename the volume refuses.
    FileSteps readOnly = FileSteps::system();
    // Nothing can be opened, so this save fails before it has written a byte.
    readOnly.open = [](int, const char*, int, mode_t) {
        errno = EACCES;
        return -1;
    };
    EXPECT_EQ(thrownMessage([&] { save(joinedManifest(), path, readOnly); }),
              "Could not save reading metadata: Permission denied");
    FileSteps noRename = FileSteps::system();
    // Here the new content has already been written under a temporary name when the rename fails,
    // so this case also tests that the temporary is removed.
    noRename.rename = [](int, const char*, int, const char*, unsigned) {
        errno = EXDEV;
        return -1;
    };
    EXPECT_EQ(thrownMessage([&] { save(joinedManifest(), path, noRename); }),
              "Could not save reading metadata: Invalid cross-device link");

    EXPECT_EQ(readFile(path), before);
    // One entry is the manifest itself; a temporary left by the refused rename would make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator{}), 1);
    // A save with working steps then replaces the old manifest in full, so the failures left
    // nothing that gets in the way.
    save(joinedManifest(), path, FileSteps::system());
    EXPECT_EQ(ReadingManifest::resumable(folder.path().string()), joinedManifest());
}

TEST(ReadingManifest, SameSettingsComparesWhatDeterminesTheSound) {
    const TemporaryFolder folder;
    const std::string output = (folder / "Moby Dick.m4a").string();
    // Builds a lookup that gives the same naming rules for every path, so case handling can be
    // tested without depending on the volume the tests run on.
    const auto rules = [](std::optional<bool> caseSensitive) {
        return [caseSensitive](const std::string&) { return ReadingPathIdentity::NameRules{caseSensitive, true}; };
    };
    const ReadingPathIdentity::VolumeRules sensitive = rules(true);
    const ReadingPathIdentity::VolumeRules insensitive = rules(false);
    const std::string revision(NaturalVoiceModels::revision);
    const std::string otherRevision(40, '0');
    const AudioBookMetadata metadata{"Moby Dick", std::nullopt, std::nullopt, ""};
    // Matches newManifest() in voice, rate, title and comment, and the loop gives the manifest the
    // same output, so the unchanged case compares equal and each other case isolates its own
    // change.
    const ReadingManifest::Settings settings{"espeak:en", 0.42f, metadata, output};
    // A change may touch the manifest, the given settings or both. The rate has to be present on
    // both sides or absent on both. A natural voice needs the revision of the current models,
    // while a system voice must have none. Output paths are compared as locations: a "." in the
    // path makes no difference, and letter case counts only where the volume says so.
    const struct {
        const char* name;
        std::function<void(ReadingManifest&, ReadingManifest::Settings&)> change;
        ReadingPathIdentity::VolumeRules volume;
        bool same;
    } cases[] = {
        {"the same", [](auto&, auto&) {}, sensitive, true},
        {"another voice", [](auto&, auto& s) { s.voiceIdentifier = "espeak:fr"; }, sensitive, false},
        {"no rate given", [](auto&, auto& s) { s.rate.reset(); }, sensitive, false},
        {"no rate either", [](auto& m, auto& s) { m.rate.reset(), s.rate.reset(); }, sensitive, true},
        {"another rate", [](auto&, auto& s) { s.rate = 0.43f; }, sensitive, false},
        {"a system voice with a revision", [&](auto& m, auto&) { m.modelRevision = revision; }, sensitive, false},
        {"a natural voice of this revision",
         [&](auto& m, auto& s) { m.voiceIdentifier = s.voiceIdentifier = "pocket:alba", m.modelRevision = revision; },
         sensitive, true},
        {"a natural voice of another revision",
         [&](auto& m, auto& s) {
             m.voiceIdentifier = s.voiceIdentifier = "pocket:alba", m.modelRevision = otherRevision;
         },
         sensitive, false},
        {"a natural voice without a revision",
         [&](auto& m, auto& s) { m.voiceIdentifier = s.voiceIdentifier = "pocket:alba"; }, sensitive, false},
        {"another title", [](auto&, auto& s) { s.metadata.title = "Typee"; }, sensitive, false},
        {"an author added", [](auto&, auto& s) { s.metadata.author = "Melville"; }, sensitive, false},
        {"a language dropped", [](auto& m, auto&) { m.language = "en"; }, sensitive, false},
        {"another comment", [](auto&, auto& s) { s.metadata.comment = "x"; }, sensitive, false},
        {"another part gap", [](auto& m, auto&) { m.format.partGap = 0.25; }, sensitive, false},
        {"another extension", [](auto& m, auto&) { m.format.fileExtension = "caf"; }, sensitive, false},
        {"the output spelled otherwise",
         [&](auto&, auto& s) { s.output = (folder / "." / "Moby Dick.m4a").string(); }, sensitive, true},
        {"the output in other case, case-insensitive volume",
         [&](auto&, auto& s) { s.output = (folder / "MOBY dick.m4a").string(); }, insensitive, true},
        {"the output in other case, case-sensitive volume",
         [&](auto&, auto& s) { s.output = (folder / "MOBY dick.m4a").string(); }, sensitive, false},
        {"another output", [&](auto&, auto& s) { s.output = (folder / "Typee.m4a").string(); }, insensitive, false},
    };
    for (const auto& test : cases) {
        ReadingManifest manifest = newManifest();
        // The sample's fixed output path is replaced by one inside the temporary folder, the place
        // the cases spell in different ways.
        manifest.output = output;
        // A copy for each case, so one change does not carry over into the next.
        ReadingManifest::Settings given = settings;
        test.change(manifest, given);
        EXPECT_EQ(manifest.sameSettings(given, test.volume), test.same) << test.name;
    }
}

TEST(ReadingManifest, SilenceBeforeAPart) {
    const ReadingFormatSettings current = ReadingFormatSettings::current();
    // The last two values are the part gap and the chapter gap, in that order, and differ from the
    // current 0.5 and 1. This shows that the pause comes from the format passed in.
    const ReadingFormatSettings wide{"m4a", 22050, 32000, 1, 0.75, 2};
    // Part 0 has no silence before it, even if it starts a section. After that a part that starts
    // a section gets the chapter gap and another the part gap: index 7 in the wide format gives 2
    // or 0.75.
    const struct {
        std::int64_t index;
        bool startsSection;
        ReadingFormatSettings format;
        double silence;
    } cases[] = {
        {0, true, current, 0}, {0, false, current, 0}, {1, true, current, 1.0},
        {1, false, current, 0.5}, {7, false, current, 0.5}, {7, true, wide, 2}, {7, false, wide, 0.75},
    };
    for (const auto& test : cases) {
        ReadingPart part = firstPart();
        part.index = test.index;
        part.startsSection = test.startsSection;
        EXPECT_EQ(part.silenceBefore(test.format), test.silence) << test.index << " " << test.startsSection;
    }
}

TEST(ReadingManifest, ProgressAndResultCompareByValue) {
    EXPECT_EQ(ReadingRenderProgress::rendering(2, 5), ReadingRenderProgress::rendering(2, 5));
    EXPECT_NE(ReadingRenderProgress::rendering(2, 5), ReadingRenderProgress::rendering(3, 5));
    // Having rendered 5 of 5 is still a different state from joining 5, though the count is the
    // same.
    EXPECT_NE(ReadingRenderProgress::rendering(5, 5), ReadingRenderProgress::joining(5));
    const ReadingResult result{"/home/u/Moby Dick.m4a", joinedManifest(), {"The chapter file was not written."},
                               joinedManifest().publishing};
    ReadingResult other = result;
    EXPECT_EQ(other, result);
    // The same file come back under another device number on the same volume.
    other.outputIdentity->device = 2049;
    EXPECT_EQ(other, result);
    // Warnings take part in the comparison, so removing them is enough to make the results differ.
    other.warnings.clear();
    EXPECT_NE(other, result);
}

}  // namespace ReadingManifestTests
}  // namespace auren
