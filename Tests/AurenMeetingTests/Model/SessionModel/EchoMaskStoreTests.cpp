/*
 * Checks how a session's echo analysis is stored on disk and when it may be used again. The store
 * keeps a JSON record and, if there is a mask, a frames file named after the digest of its bytes.
 * The helpers build a record that fits a session in ID, analysis version and audio; the tests then
 * save it through EchoMaskStore::write, or put altered text straight in its place, and read it
 * with current(). Reading ends in one of three ways: the stored analysis, nothing, or an error.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/SHA256.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Model/SessionModel/EchoMaskStore.hpp"
#include "AurenSpeakers/Echo/EchoAnalysis.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionLockFile.hpp"
#include "LiveSessionTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace EchoMaskStoreTests {

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::errorOf;
using testsupport::writeFile;

// The length, rate and frame count agree: 30 seconds at 48000 per second are 1440000 frames. Only
// the manifest entry is made, no audio file.
AudioChunkRecord chunk(std::string id, std::string track) {
    AudioChunkRecord c;
    c.id = id;
    c.track = track;
    c.relativePath = "audio/" + track + "/" + id + ".caf";
    c.end = 30;
    c.sampleRate = 48000;
    c.channels = 1;
    c.frameCount = 30 * 48000;
    return c;
}

// A session with one microphone and one system chunk in its manifest.
struct EchoSession {
    // Declared before the manifest, as the constructor reads the manifest from the fixture's
    // folder.
    testsupport::LiveSessionFixture fixture;
    SessionManifest manifest;

    EchoSession() {
        manifest = SessionArchive::readManifest(fixture.session(), testsupport::testEnv());
        // Changes the manifest in memory only; the one on disk stays as the fixture wrote it. The
        // tests therefore pass this manifest to the store themselves.
        manifest.chunks = {chunk("m1", "mic"), chunk("s1", "system")};
    }
    const fs::path& session() const { return fixture.session(); }
};

// Two echo frames and one local frame, levels −2, 5, 0.
AcousticEchoMask sampleMask() {
    // Class 1 counts as echo and class 2 as local, with one level for each frame. make returns an
    // optional, which is dereferenced at once because both lists have three entries.
    return *AcousticEchoMask::make({1, 2, 1}, {-2, 5, 0});
}

// The length is passed along with the pointer, so zero bytes inside the mask do not cut the string
// short.
std::string bytesOf(const AcousticEchoMask& mask) {
    const auto bytes = mask.bytes();
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Builds a record that current() accepts for this session. With an echo verdict but no mask, the
// frames stay unset, which gives the record that write() has to refuse.
EchoMaskRecord recordFor(const EchoSession& s, EchoAnalysis::Verdict verdict,
                         const std::optional<AcousticEchoMask>& mask) {
    EchoMaskRecord record;
    record.sessionID = s.manifest.id;
    record.analysisVersion = EchoAnalysis::version;
    record.audio = EchoMaskStore::audioKey(s.manifest);
    // A fixed time instead of the clock, so the record is the same on every run.
    record.createdAt = dateFromUnixSeconds(1'700'000'000);
    record.verdict = verdict;
    if (mask) {
        // The last two numbers are the echo and local counts of sampleMask(). For other masks they
        // may be wrong, which does no harm because write() puts in the mask's own counts.
        record.frames = EchoMaskRecord::Frames{mask->frameCount(), 0.016, 0.032, SHA256::hex(bytesOf(*mask)), 2, 1};
    }
    return record;
}

// Gives a record as JSON that a test can alter key by key, to make files that write() would not
// produce.
json jsonOf(const EchoMaskRecord& record) { return json::parse(AurenJSON::encode(record, false)); }

// Bare file names, so the expected values need no session path.
std::vector<std::string> framesNames(const fs::path& session) {
    std::vector<std::string> names;
    for (const auto& file : EchoMaskStore::framesFiles(session)) names.push_back(file.filename().string());
    return names;
}

TEST(EchoMaskStore, AudioKeyAndFileNamesFollowTheTracksAndTheDigest) {
    EchoSession s;
    const auto key = EchoMaskStore::audioKey(s.manifest);
    EXPECT_EQ(key.size(), 2U);
    SessionManifest micOnly = s.manifest;
    // A track other than microphone and system adds no entry to the key. The microphone's entry is
    // also the same with or without a system chunk.
    micOnly.chunks = {chunk("m1", "mic"), chunk("x1", "other")};
    EXPECT_EQ(EchoMaskStore::audioKey(micOnly), (std::map<std::string, std::string>{{"mic", key.at("mic")}}));

    const std::string digest(64, 'a');
    // The name takes only the first 16 of the digest's 64 characters.
    EXPECT_EQ(EchoMaskStore::framesURL(s.session(), digest), s.session() / "echo" / "frames-aaaaaaaaaaaaaaaa.bin");
    // One too short, one too long, upper case, a letter beyond f, and a path separator. The whole
    // digest has to be 64 lower-case hex digits, even though only its first 16 reach the name.
    for (const std::string& bad : {std::string(63, 'a'), std::string(65, 'a'), std::string(64, 'A'),
                                  std::string(63, 'a') + "g", std::string(63, 'a') + "/"}) {
        EXPECT_FALSE(EchoMaskStore::framesURL(s.session(), bad)) << bad;
    }
    // There is no echo folder yet, and that counts as an empty list, not as an error.
    EXPECT_TRUE(EchoMaskStore::framesFiles(s.session()).empty());
}

TEST(EchoMaskStore, ARecordIsTrustedOnlyWhileItFitsTheSession) {
    EchoSession s;
    // With no record at all, the result is nothing and no error.
    EXPECT_FALSE(EchoMaskStore::current(s.session(), s.manifest, testsupport::testEnv()));
    // Made by hand, because this test puts the record file in place itself and does not go through
    // write().
    fs::create_directories(EchoMaskStore::directory(s.session()));

    // A record without echo needs no frames file, so each case depends on the JSON alone.
    const json noEcho = jsonOf(recordFor(s, EchoAnalysis::Verdict::noEcho, std::nullopt));
    struct Case {
        std::string name;
        std::string content;
        bool stored;
        std::optional<std::string> thrown;  // an `unavailable` error's message
        bool logged;
    };
    // Returns the good record with one key replaced, or removed if the value is null:
    // with("createdAt", json()) drops createdAt. It works on a copy, so the cases do not affect
    // each other.
    const auto with = [&](const std::string& key, json value) {
        json j = noEcho;
        if (value.is_null()) j.erase(key);
        else j[key] = value;
        return j.dump();
    };
    const std::string newerAnalysis = "echo/mask.json was made by a newer version of Murmel; update Murmel to use it.";
    // Keeps the microphone's digest and changes only the system's, as if that track's audio had
    // changed.
    json otherAudio = noEcho["audio"];
    otherAudio["system"] = std::string(64, '0');
    // A newer version throws, so that the user hears about it. An older analysis, another session
    // or different audio is passed over silently. A damaged record is passed over too, but logged.
    // The analysis version is looked at before the rest: the case with missing keys and schema 9
    // still gives the message about the newer analysis.
    const std::vector<Case> cases{
        {"current", noEcho.dump(), true, std::nullopt, false},
        {"older analysis", with("analysisVersion", 1), false, std::nullopt, false},
        {"newer analysis", with("analysisVersion", 3), false, newerAnalysis, false},
        {"newer analysis written as 3.0", with("analysisVersion", 3.0), false, newerAnalysis, false},
        {"newer analysis, keys missing", R"({"analysisVersion":3,"schemaVersion":9})", false, newerAnalysis, false},
        {"newer schema", with("schemaVersion", 2), false,
         "echo/mask.json was written by a newer version of Murmel; update Murmel to read it.", false},
        {"schema 0", with("schemaVersion", 0), false, std::nullopt, true},
        {"not JSON", "{", false, std::nullopt, true},
        {"key missing", with("createdAt", json()), false, std::nullopt, true},
        {"unknown verdict", with("verdict", "loud"), false, std::nullopt, true},
        {"another session", with("sessionID", "20240101-000000-other"), false, std::nullopt, false},
        {"changed audio", with("audio", otherAudio), false, std::nullopt, false},
        {"system added since", with("audio", json{{"mic", noEcho["audio"]["mic"]}}), false, std::nullopt, false},
    };
    for (const auto& c : cases) {
        // The same path is overwritten for each case.
        writeFile(EchoMaskStore::recordURL(s.session()), c.content);
        LogCapture log;
        // The checks inside the lambda run only if current() returns; if it throws, the error is
        // compared below.
        const auto error = errorOf([&] {
            const auto stored = EchoMaskStore::current(s.session(), s.manifest, testsupport::testEnv());
            EXPECT_EQ(stored.has_value(), c.stored) << c.name;
            if (stored) {
                EXPECT_FALSE(stored->mask) << c.name;
            }
        });
        if (c.thrown) {
            ASSERT_TRUE(error) << c.name;
            EXPECT_EQ(error->kind(), AurenError::Kind::unavailable) << c.name;
            EXPECT_EQ(std::string(error->what()), *c.thrown) << c.name;
        } else {
            EXPECT_FALSE(error) << c.name << ": " << (error ? error->what() : "");
        }
        EXPECT_EQ(!log.messages("postprocess").empty(), c.logged) << c.name;
        // Expected to give no mask in every case and not to throw, even where current() does. That
        // includes the first case, whose record is good but has no echo.
        EXPECT_EQ(EchoMaskStore::usableWithIdentity(s.session(), s.manifest, testsupport::testEnv()).mask,
                  std::nullopt) << c.name;
    }
}

TEST(EchoMaskStore, AnEchoRecordNeedsItsOwnFramesFile) {
    EchoSession s;
    const AcousticEchoMask mask = sampleMask();
    EchoMaskRecord record = recordFor(s, EchoAnalysis::Verdict::echo, mask);
    record.frames->echo = 40;  // stale counts: the mask's own replace them
    record.frames->local = 0;
    EchoMaskStore::write(record, mask, s.session(), testsupport::testEnv());
    // Worked out from the full digest, so the cases below can damage exactly this file.
    const auto framesFile = *EchoMaskStore::framesURL(s.session(), record.frames->sha256);

    const auto stored = EchoMaskStore::current(s.session(), s.manifest, testsupport::testEnv());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->mask, mask);
    EXPECT_EQ(stored->record.frames->echo, 2);
    EXPECT_EQ(stored->record.frames->local, 1);
    const auto usable = EchoMaskStore::usableWithIdentity(s.session(), s.manifest, testsupport::testEnv());
    EXPECT_EQ(usable.mask, mask);
    // The identity is the 64-character digest plus a seven-character suffix, which makes the 71
    // checked below.
    EXPECT_EQ(usable.identity, record.frames->sha256 + "+words2");
    EXPECT_EQ(usable.identity->size(), 71U);

    // The cases break either the frames file or what the record says about it; the other half
    // stays good.
    struct Case {
        std::string name;
        std::function<void()> damage;
    };
    const std::string bytes = bytesOf(mask);
    // The content of zeros has the right length, so only the digest can give it away. In the other
    // direction, an upper-case digest stands for the same number but still does not match, and a
    // count of 4 contradicts the mask's three frames.
    const std::vector<Case> cases{
        {"deleted", [&] { fs::remove(framesFile); }},
        {"a byte short", [&] { writeFile(framesFile, bytes.substr(0, bytes.size() - 1)); }},
        {"another content", [&] { writeFile(framesFile, std::string(bytes.size(), '\0')); }},
        {"upper-case digest", [&] {
             json j = jsonOf(record);
             std::string upper = record.frames->sha256;
             for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             j["frames"]["sha256"] = upper;
             writeFile(EchoMaskStore::recordURL(s.session()), j.dump());
         }},
        {"count off by one", [&] {
             json j = jsonOf(record);
             j["frames"]["count"] = 4;
             writeFile(EchoMaskStore::recordURL(s.session()), j.dump());
         }},
        {"no frames", [&] {
             json j = jsonOf(record);
             j.erase("frames");
             writeFile(EchoMaskStore::recordURL(s.session()), j.dump());
         }},
    };
    for (const auto& c : cases) {
        // Written again before each case, as the damage of the case before is still on disk.
        EchoMaskStore::write(record, mask, s.session(), testsupport::testEnv());
        c.damage();
        LogCapture log;
        // Every kind of mismatch gives no result and the same log line, never an error, so a
        // caller can treat it like a missing analysis.
        EXPECT_FALSE(EchoMaskStore::current(s.session(), s.manifest, testsupport::testEnv())) << c.name;
        EXPECT_TRUE(log.contains("Session " + s.manifest.id +
                                 ": the frames file echo/mask.json names is missing or does not match it"))
            << c.name;
    }
}

TEST(EchoMaskStore, WritingKeepsOnlyTheFramesFileOfTheNewRecord) {
    EchoSession s;
    const AcousticEchoMask first = sampleMask();
    // Other classes and levels than the first mask, so its digest and file name differ as well.
    const AcousticEchoMask second = *AcousticEchoMask::make({2, 2, 1, 0}, {0, 0, 3, -9});
    EchoMaskStore::write(recordFor(s, EchoAnalysis::Verdict::echo, first), first, s.session(), testsupport::testEnv());
    // A frames file that no record names. The next write has to remove it along with the first
    // mask's file.
    writeFile(s.session() / "echo" / "frames-stray.bin", "x");
    EchoMaskStore::write(recordFor(s, EchoAnalysis::Verdict::echo, second), second, s.session(),
                         testsupport::testEnv());
    EXPECT_EQ(framesNames(s.session()),
              std::vector<std::string>{"frames-" + SHA256::hex(bytesOf(second)).substr(0, 16) + ".bin"});
    EXPECT_EQ(EchoMaskStore::current(s.session(), s.manifest, testsupport::testEnv())->mask, second);

    // A record without a mask leaves no frames files behind at all.
    EchoMaskStore::write(recordFor(s, EchoAnalysis::Verdict::noEcho, std::nullopt), std::nullopt, s.session(),
                         testsupport::testEnv());
    EXPECT_TRUE(framesNames(s.session()).empty());
    const auto stored = EchoMaskStore::current(s.session(), s.manifest, testsupport::testEnv());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->record.verdict, EchoAnalysis::Verdict::noEcho);
    // Record and folder are open to their owner only.
    EXPECT_EQ(testsupport::permissionsOf(EchoMaskStore::recordURL(s.session())), 0600U);
    EXPECT_EQ(testsupport::permissionsOf(EchoMaskStore::directory(s.session())), 0700U);
}

// A record has to name exactly the mask it is saved with: a wrong digest, the right digest in
// upper case and no frames at all are refused with the same error.
TEST(EchoMaskStore, ARecordThatDoesNotNameItsMaskWritesNothing) {
    EchoSession s;
    const AcousticEchoMask mask = sampleMask();
    EchoMaskRecord wrongDigest = recordFor(s, EchoAnalysis::Verdict::echo, mask);
    wrongDigest.frames->sha256 = std::string(64, 'b');
    EchoMaskRecord upperDigest = recordFor(s, EchoAnalysis::Verdict::echo, mask);
    for (char& c : upperDigest.frames->sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Has an echo verdict, but no mask was passed, so the frames are unset.
    EchoMaskRecord noFrames = recordFor(s, EchoAnalysis::Verdict::echo, std::nullopt);
    for (const EchoMaskRecord& record : {wrongDigest, upperDigest, noFrames}) {
        EXPECT_EQ(errorOf([&] { EchoMaskStore::write(record, mask, s.session(), testsupport::testEnv()); }),
                  AurenError::invalidInput("The echo analysis record does not name its frames."));
    }
    // The folder was not even created, so the record is checked before anything is written.
    EXPECT_FALSE(fs::exists(EchoMaskStore::directory(s.session())));
}

TEST(EchoMaskStore, WritersWaitForTheSpeakerLockAndGiveUp) {
    EchoSession s;
    // The lock is opened relative to the session folder. It stays held until the end of the test,
    // since "held" lives that long.
    const UniqueFD folder = SessionLockFile::openSessionFolder(s.session(), testsupport::testEnv());
    const auto held = SessionLockFile::acquire(".speakers.lock", folder.get(), std::chrono::seconds(0),
                                               testsupport::testEnv());
    ASSERT_TRUE(held);
    // The write runs in the same process that holds the lock and is still kept out, so the lock
    // also works between two users within one process.
    EXPECT_EQ(errorOf([&] {
                  EchoMaskStore::write(recordFor(s, EchoAnalysis::Verdict::noEcho, std::nullopt), std::nullopt,
                                       s.session(), testsupport::testEnv());
              }),
              AurenError::unavailable("Speaker labels are being saved by another Murmel window or command; try again."));
    // Giving up leaves no record behind.
    EXPECT_FALSE(fs::exists(EchoMaskStore::recordURL(s.session())));
}

TEST(EchoMaskStore, AFramesFileIsReadUpToTwelveHoursOfFrames) {
    EchoSession s;
    // Exactly as many frames as the store will read back.
    std::vector<std::uint8_t> classes(EchoMaskStore::maximumFrames, 0);
    classes[0] = 1;
    const AcousticEchoMask longest = *AcousticEchoMask::make(classes, std::vector<std::int8_t>(classes.size(), 0));
    EchoMaskStore::write(recordFor(s, EchoAnalysis::Verdict::echo, longest), longest, s.session(),
                         testsupport::testEnv());
    // Each frame takes two bytes, one for its class and one for its level, so this is 2700000
    // frames. Spread over twelve hours, or 43200 seconds, that is one frame every 0.016 seconds.
    ASSERT_EQ(fs::file_size(EchoMaskStore::framesFiles(s.session()).at(0)), 5'400'000U);
    EXPECT_EQ(EchoMaskStore::current(s.session(), s.manifest, testsupport::testEnv())->mask, longest);

    // One frame over the limit. Writing still accepts it; the limit applies when the file is read.
    classes.push_back(0);
    const AcousticEchoMask tooLong = *AcousticEchoMask::make(classes, std::vector<std::int8_t>(classes.size(), 0));
    EchoMaskStore::write(recordFor(s, EchoAnalysis::Verdict::echo, tooLong), tooLong, s.session(),
                         testsupport::testEnv());
    // Too large a file is an error that names the file, unlike a frames file that is missing or
    // does not match, which only gives no result.
    const auto error = errorOf([&] { EchoMaskStore::current(s.session(), s.manifest, testsupport::testEnv()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(std::string(error->what()), "frames-" + SHA256::hex(bytesOf(tooLong)).substr(0, 16) +
                                              ".bin is larger than Murmel expects.");
}

}  // namespace EchoMaskStoreTests
}  // namespace auren
