/*
 * Checks the rules by which SessionArchive accepts or refuses names, chunk records and whole
 * manifests, and how it turns seconds into text. The rule functions are called directly on literal
 * values, while the readManifest tests first put a session folder on disk through the sessionWith
 * helpers and then read it back. The refusal tables start from one valid value and apply one named
 * change to a fresh copy, so a failure points at a single rule. Two shared expected errors keep
 * unacceptable content apart from an unacceptable path.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "SessionManifestFixture.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SessionArchiveRulesTests {

using nlohmann::json;

using namespace auren::testsupport;

using namespace auren::testsupport::manifests;

// Expected when the manifest decodes but its content breaks a rule. One message serves for all
// such rules, so the case name printed on failure is what tells them apart.
const auto mismatched = AurenError::invalidInput("Unsupported or mismatched session manifest.");
// Expected when the folder or its manifest is missing, is a symbolic link or has the wrong file
// type. It must come from the path alone, before the content matters.
const auto notRegular = AurenError::invalidInput("Archive or manifest is not a regular path.");

// Writes `text` as the manifest of <root>/<folderName>.
fs::path sessionWith(const TemporaryFolder& root, const std::string& text, const std::string& folderName) {
    const auto session = root / folderName;
    fs::create_directories(session);
    writeFile(session / "manifest.json", text);
    return session;
}

// The default folder fits only a manifest whose ID is sessionID. A test that changes the ID has to
// pass the fitting folder name too, unless the mismatch is what it wants to see.
fs::path sessionWith(const TemporaryFolder& root, const SessionManifest& value,
                     const std::string& folderName = sessionID + ".auren") {
    return sessionWith(root, AurenJSON::encode(value, true), folderName);
}

TEST(SessionArchiveRules, TokenRule) {
    EXPECT_TRUE(SessionArchive::validToken("Ab-9_"));
    // The dot and the slash would let a token act as a path, and the trailing newline catches a
    // pattern match whose end anchor also matches before a final line break.
    for (const char* bad : {"", "A.B", "a b", "a/b", "é", "..", "a\n"}) {
        EXPECT_FALSE(SessionArchive::validToken(bad)) << bad;
    }
}

TEST(SessionArchiveRules, ChunkPathRule) {
    EXPECT_TRUE(SessionArchive::validChunkPath("audio/mic/000001.caf", "mic"));
    EXPECT_TRUE(SessionArchive::validChunkPath("audio/system/x_y-1.caf", "system"));
    // The first path is right in itself but belongs to the other track. The rest break the form
    // audio/<track>/<token>.caf: in "audio/mic/...caf" the part before the extension is "..", and
    // in "x.caf.caf" it is "x.caf", and neither is a token because of the dots.
    for (const char* bad : {"audio/system/000001.caf", "audio/mic/.caf", "audio/mic/a b.caf", "audio/mic/x.CAF",
                            "audio//x.caf", "audio/mic/sub/x.caf", "/audio/mic/x.caf", "audio/mic/../x.caf",
                            "audio/mic/...caf", "audio/mic/x.caf/", "Audio/mic/x.caf", "audio/mic/x.caf.caf"}) {
        EXPECT_FALSE(SessionArchive::validChunkPath(bad, "mic")) << bad;
    }
}

TEST(SessionArchiveRules, ChunkRule) {
    const AudioChunkRecord good = chunk("c1", "audio/mic/000001.caf");
    EXPECT_TRUE(SessionArchive::validChunk(good));
    AudioChunkRecord negativeZero = good;
    // Negative zero compares equal to zero, so it counts as a valid start. A check of the sign bit
    // instead of a comparison would refuse it.
    negativeZero.start = -0.0;
    EXPECT_TRUE(SessionArchive::validChunk(negativeZero));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each entry breaks one rule. The unknown track also gets a path under audio/both, so that
    // path and track agree and only the track name is wrong. The NaN entries matter because each
    // ordered comparison with NaN is false: a check written as "refuse if start < 0" would let NaN
    // through.
    const std::vector<std::pair<const char*, std::function<void(AudioChunkRecord&)>>> breaks{
        {"id not a token", [](auto& c) { c.id = "c.1"; }},
        {"unknown track", [](auto& c) { c.track = "both"; c.relativePath = "audio/both/1.caf"; }},
        {"path of another track", [](auto& c) { c.relativePath = "audio/system/1.caf"; }},
        {"negative start", [](auto& c) { c.start = -1; }},
        {"start equals end", [](auto& c) { c.end = c.start; }},
        {"infinite end", [&](auto& c) { c.end = inf; }},
        {"NaN start", [&](auto& c) { c.start = nan; }},
        {"zero sample rate", [](auto& c) { c.sampleRate = 0; }},
        {"NaN sample rate", [&](auto& c) { c.sampleRate = nan; }},
        {"no channels", [](auto& c) { c.channels = 0; }},
        {"no frames", [](auto& c) { c.frameCount = 0; }},
    };
    for (const auto& [name, change] : breaks) {
        // A new copy each time keeps one change from hiding the next.
        AudioChunkRecord broken = good;
        change(broken);
        EXPECT_FALSE(SessionArchive::validChunk(broken)) << name;
    }
}

TEST(SessionArchiveRules, ChunkFilesNamedByAManifestNeverLeaveTheSession) {
    // Nothing is created under this path, so chunkFile must give the joined path without the file
    // being there.
    const fs::path session = "/data/" + sessionID + ".auren";
    EXPECT_EQ(SessionArchive::chunkFile(chunk("c1", "audio/mic/000001.caf"), session),
              session / "audio/mic/000001.caf");
    // Several of these begin with audio/mic/ and end in .caf, so testing prefix and suffix alone
    // would pass them. The absolute one is dangerous in another way: joining a folder with
    // "/etc/x.caf" through std::filesystem drops the folder and yields "/etc/x.caf".
    for (const char* tampered : {"audio/mic/../../../../etc/passwd.caf", "/etc/x.caf", "audio/mic/..caf",
                                 "../audio/mic/x.caf", "audio/mic/x.caf/../../y.caf"}) {
        EXPECT_EQ(errorOf([&] { SessionArchive::chunkFile(chunk("c1", tampered), session); }),
                  AurenError::invalidInput("Invalid or duplicate audio chunk metadata."))
            << tampered;
    }
}

TEST(SessionArchiveRules, ReadManifestAcceptsWhatTheWriterWritesAndAnyTokenID) {
    TemporaryFolder root;
    const SessionManifest value = manifest();
    EXPECT_EQ(SessionArchive::readManifest(sessionWith(root, value), testsupport::testEnv()), value);

    // Reading is more lenient than creating: any token will do as the ID if the folder is named
    // after it, a name of one space counts as not empty, and a session may have no chunks.
    SessionManifest token = manifest("Meeting_1");
    token.name = " ";
    token.chunks.clear();
    EXPECT_EQ(SessionArchive::readManifest(sessionWith(root, token, "Meeting_1.auren"), testsupport::testEnv()), token);

    // Unknown keys are ignored and a null checksum reads as absent.
    json withExtras = json(value);
    withExtras["future"] = 1;
    withExtras["chunks"][0]["sha256"] = nullptr;
    // This first manifest still holds the fixture's ID, which does not fit Extras.auren. The ID is
    // changed below and the file written again before anything reads it.
    const auto extras = sessionWith(root, withExtras.dump(), "Extras.auren");
    SessionManifest extrasValue = value;
    extrasValue.id = "Extras";
    withExtras["id"] = "Extras";
    writeFile(extras / "manifest.json", withExtras.dump());
    EXPECT_EQ(SessionArchive::readManifest(extras, testsupport::testEnv()), extrasValue);
}

TEST(SessionArchiveRules, ReadManifestRefusesMismatchedOrInvalidContent) {
    // The ID "a.b" does not fit the default folder either, yet the general error is expected: the
    // token rule is applied before folder and ID are compared. The duplicate cases repeat only the
    // ID or only the path, so each has to be unique by itself.
    const std::vector<std::pair<const char*, std::function<void(SessionManifest&)>>> cases{
        {"schema 2", [](auto& m) { m.schemaVersion = 2; }},
        {"id not a token", [](auto& m) { m.id = "a.b"; }},
        {"empty name", [](auto& m) { m.name = ""; }},
        {"empty locale", [](auto& m) { m.locale = ""; }},
        {"empty status", [](auto& m) { m.status = ""; }},
        {"duplicate chunk id", [](auto& m) { m.chunks.push_back(chunk("c1", "audio/mic/000002.caf")); }},
        {"duplicate chunk path", [](auto& m) { m.chunks.push_back(chunk("c2", "audio/mic/000001.caf")); }},
        {"start equals end", [](auto& m) { m.chunks[0].end = m.chunks[0].start; }},
        {"zero sample rate", [](auto& m) { m.chunks[0].sampleRate = 0; }},
        {"zero frames", [](auto& m) { m.chunks[0].frameCount = 0; }},
        {"path outside the session", [](auto& m) { m.chunks[0].relativePath = "audio/mic/../../../x.caf"; }},
        {"absolute path", [](auto& m) { m.chunks[0].relativePath = "/etc/passwd"; }},
    };
    for (const auto& [name, change] : cases) {
        TemporaryFolder root;
        SessionManifest value = manifest();
        change(value);
        EXPECT_EQ(errorOf([&] { SessionArchive::readManifest(sessionWith(root, value),
                                                             testsupport::testEnv()); }), mismatched) << name;
    }
}

TEST(SessionArchiveRules, AFolderNamedOtherwiseThanItsSessionIsRefusedWithTheNameItNeeds) {
    const std::string other = "0B8F2D5E-3C1A-4F6B-9D7E-2A4C6E8F0A1B";
    // Both changed IDs are still valid tokens, so the content passes and only the comparison with
    // the folder name can fail. The lower-case entry shows that this comparison heeds case.
    const std::vector<std::pair<const char*, std::function<void(SessionManifest&)>>> cases{
        {"lower-case id", [](auto& m) { for (char& c : m.id) c = static_cast<char>(std::tolower(c)); }},
        {"id of another folder", [&](auto& m) { m.id = other; }},
    };
    for (const auto& [name, change] : cases) {
        TemporaryFolder root;
        SessionManifest value = manifest();
        // Taken before the change, so the folder keeps the old ID while the manifest, and the name
        // the message asks for, carry the new one.
        const std::string folder = value.id + ".auren";
        change(value);
        EXPECT_EQ(errorOf([&] { SessionArchive::readManifest(sessionWith(root, value, folder),
                                                             testsupport::testEnv()); }),
                  AurenError::invalidInput("The folder " + folder + " holds session " + value.id +
                                           ", and a session's folder must be named after its ID: rename it " +
                                           value.id + ".auren."))
            << name;
    }
}

TEST(SessionArchiveRules, ReadManifestRefusesPathsThatAreNotRegular) {
    TemporaryFolder root;
    // Both links below lead to this valid session, so the link itself is the only reason to refuse
    // them.
    const auto good = sessionWith(root, manifest());
    const auto empty = root / "Empty.auren";
    fs::create_directory(empty);
    const auto linkedFolder = root / "Linked.auren";
    fs::create_directory_symlink(good, linkedFolder);
    const auto linkedManifest = root / "LinkedManifest.auren";
    fs::create_directory(linkedManifest);
    fs::create_symlink(good / "manifest.json", linkedManifest / "manifest.json");
    const auto folderManifest = root / "FolderManifest.auren";
    fs::create_directories(folderManifest / "manifest.json");
    // The last two paths, one never created and one empty, must give the same error as the links
    // and not a separate one for a missing file.
    for (const auto& path : {empty, linkedFolder, linkedManifest, folderManifest, root / "Gone.auren", fs::path()}) {
        EXPECT_EQ(errorOf([&] { SessionArchive::readManifest(path, testsupport::testEnv()); }), notRegular) << path;
    }
}

TEST(SessionArchiveRules, ReadManifestNamesTheDamagedFile) {
    TemporaryFolder root;
    // Edited as JSON because the struct has no way to hold text in a numeric field.
    json broken = json(manifest());
    broken["chunks"][0]["start"] = "zero";
    const auto session = sessionWith(root, broken.dump(), sessionID + ".auren");
    const auto error = errorOf([&] { SessionArchive::readManifest(session, testsupport::testEnv()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AurenError::Kind::invalidInput);
    // Only the beginning is compared. It has to give the file and the place of the wrong value,
    // here field start of chunk 0; the wording after that is left free.
    EXPECT_TRUE(error->message().starts_with("manifest.json is damaged or was not written by Murmel (chunks.0.start"))
        << error->message();
}

TEST(SessionArchiveRules, ReadManifestRefusesAFileOverTheCapBeforeDecoding) {
    TemporaryFolder root;
    const auto session = root / (sessionID + ".auren");
    fs::create_directory(session);
    {
        const UniqueFD fd(::open((session / "manifest.json").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        // Extends the file to one byte over the limit without writing data. Its content is zero
        // bytes, which is not JSON, so a decoder that saw it would report damage instead of size.
        ASSERT_EQ(::ftruncate(fd.get(), SessionArchive::manifestByteLimit + 1), 0);
    }
    const auto error = errorOf([&] { SessionArchive::readManifest(session, testsupport::testEnv()); });
    ASSERT_TRUE(error);
    // The expected error comes from the size-limited read itself, which shows that readManifest
    // passes it on unchanged.
    EXPECT_EQ(error, errorOf([&] {
                  AtomicFile::readIfPresent(session / "manifest.json", SessionArchive::manifestByteLimit,
                                            testsupport::testEnv());
              }));
}

TEST(SessionArchiveRules, Timestamp) {
    const double inf = std::numeric_limits<double>::infinity();
    // Seconds are rounded to whole milliseconds before they are split: 59.9996 becomes 60000 ms
    // and carries into the minute instead of printing 60 seconds, and 0.0005 rounds up to 1 ms.
    // Hours may outgrow two digits, as 360000 / 3600 = 100. The largest value gives
    // 9,223,372,036,854,776,000 ms, just above what a signed 64-bit integer holds, so it gets the
    // placeholder like negative and non-finite input.
    const std::vector<std::pair<double, const char*>> cases{
        {3661.5, "01:01:01.500"},      {59.9996, "00:01:00.000"},
        {360'000, "100:00:00.000"},    {-0.0, "00:00:00.000"},
        {0.0005, "00:00:00.001"},      {-1, "??:??:??.???"},
        {inf, "??:??:??.???"},         {std::nan(""), "??:??:??.???"},
        {9'223'372'036'854'776.0, "??:??:??.???"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(SessionArchive::timestamp(seconds), text) << seconds;
}

}  // namespace SessionArchiveRulesTests
}  // namespace auren
