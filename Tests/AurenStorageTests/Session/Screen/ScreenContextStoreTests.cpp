/*
 * Runs ScreenContextStore against real session folders: which screen/context.json it reads or
 * refuses, what it writes, and how update and readForReview treat errors and locks. makeSession
 * prepares the folder, while document, frame and lineJSON build valid JSON that a case then
 * changes in one place. writeDocument puts that JSON on disk without the store, so reading is
 * tested apart from writing. The tests share one session ID, because the store compares the ID it
 * is given with the one in the folder and in the record.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Session/AudioDeletedRecord.hpp"
#include "AurenStorage/Session/Screen/ScreenContextStore.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace ScreenContextStoreTests {

using nlohmann::json;

using namespace auren::testsupport;
using namespace std::chrono_literals;

// Contains letters, so that the same ID in lower case is a different string; the table below
// expects that one to be refused.
const std::string sessionID = "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9";
// Shared by several refusals: another session's ID, too many keyframes, and image bytes out of
// range.
const std::string foreignOrFull = "Screen context belongs to another session or has too many frames.";
// Also the answer to a wrong display number, keyframe bytes out of range, too many lines, a
// repeated ID and keyframes out of order.
const std::string invalidTimes = "Screen context has invalid times or text.";
// Also the answer to a line that is too long and to a confidence above 1.
const std::string invalidBounds = "Screen context has invalid text bounds.";
const std::string invalidID = "Invalid screen keyframe ID.";

fs::path makeSession(const TemporaryFolder& root) {
    auto archive = SessionArchive::create(root.path(), {.name = "Standup",
                                                        .source = AudioSource::microphone,
                                                        .locale = "en-US",
                                                        .backend = SpeechBackend::speech,
                                                        .id = sessionID,
                                                        .env = testsupport::testEnv()});
    // The session is not finished, only its lock is given up, so the store meets a folder that
    // this archive no longer holds.
    archive->releaseLock();
    return archive->directory();
}

std::string keyframeID(int n) {
    char text[40];
    // Padding to twelve digits makes a valid last group: 7 becomes 000000000007. The text is 36
    // characters long and fits the buffer with its terminator. A negative number would put a sign
    // into the ID.
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return text;
}

// Display 1 is the main one, and ID and number are the same. Passing std::nullopt leaves out the
// display as well as the bytes, which gives a keyframe with just an ID and its times.
json frame(int n, double start, double end, std::optional<int> display = 1) {
    json value = {{"id", keyframeID(n)}, {"start", start}, {"end", end}};
    if (display) {
        value["display"] = {{"id", *display}, {"number", *display}, {"isMain", *display == 1}};
        value["bytes"] = 1000;
    }
    return value;
}

// All values lie within the limits, so a case can push a single one of them out of range.
json lineJSON(std::string text = "Agenda") {
    return {{"text", std::move(text)}, {"x", 0.1}, {"y", 0.2}, {"width", 0.5}, {"height", 0.05}, {"confidence", 0.9}};
}

// Valid as it stands, with zero image bytes whatever the keyframes say; the sum is not checked on
// reading.
json document(json frames = json::array()) {
    return {{"schemaVersion", 2}, {"sessionID", sessionID}, {"frames", std::move(frames)}, {"imageBytes", 0}};
}

json manyFrames(int count) {
    json frames = json::array();
    // Keyframe i runs from i to i + 1 on display 1, so neighbours touch without overlapping and
    // the number of keyframes is the only thing that can be refused.
    for (int i = 0; i < count; ++i) frames.push_back(frame(i, i, i + 1));
    return frames;
}

// Takes a string because one perceived character may consist of several code points, such as e
// with a combining accent.
std::string character(const std::string& c, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += c;
    return text;
}

void writeDocument(const fs::path& session, const json& value) {
    // The folder has to be made first, since a new session has no screen folder.
    fs::create_directories(session / "screen");
    writeFile(session / "screen" / "context.json", value.dump());
}

// Nothing when the record reads; the refusal's message otherwise.
std::optional<std::string> readError(const fs::path& session) {
    try {
        // The record itself is dropped; only whether reading throws matters here. An exception of
        // another type is not caught and fails the test.
        ScreenContextStore::read(session, sessionID, testsupport::testEnv());
        return std::nullopt;
    } catch (const AurenError& error) {
        return error.message();
    }
}

TEST(ScreenContextStore, ReadsUpToEveryLimitAndRefusesBeyond) {
    const std::string damaged = "screen/context.json is damaged or was not written by Murmel";
    struct Case {
        const char* name;
        json value;
        std::optional<std::string> error;  // a prefix of the message; nothing: reads
    };
    const auto withFrames = [](json frames) { return document(std::move(frames)); };
    // The base is taken by value, so each case changes its own copy. An existing key is
    // overwritten and a new one added.
    const auto with = [](json base, const char* key, json value) {
        base[key] = std::move(value);
        return base;
    };
    // Changes one key of a keyframe and wraps the result as a list with that single keyframe.
    const auto frameWith = [](json base, const char* key, json value) {
        base[key] = std::move(value);
        return json::array({std::move(base)});
    };
    // Changes only the number and leaves the display's ID at 1, so the range check on the number
    // is what decides.
    const auto numbered = [](int number) {
        json value = frame(0, 0, 1);
        value["display"]["number"] = number;
        return json::array({value});
    };
    // An empty list gives an empty JSON array, which is not the same as a keyframe without the
    // key.
    const auto lines = [](std::vector<json> list) {
        json value = frame(0, 0, 1);
        value["lines"] = list;
        return json::array({value});
    };
    // Most limits are tried on both sides, such as 1000 and 1001 keyframes. Keyframes of one
    // display may touch but not overlap: 0 to 2 then 2 to 3 reads, while a start at 1.5 is
    // refused. Those without a display count as one display. Different displays may overlap, yet
    // starts may not go down: 5 then 4 is refused. The line of 1000 accented characters has 2000
    // code points, so the limit counts perceived characters.
    const std::vector<Case> cases = {
        {"empty record", document(), std::nullopt},
        {"1000 keyframes", withFrames(manyFrames(1000)), std::nullopt},
        {"1001 keyframes", withFrames(manyFrames(1001)), foreignOrFull},
        {"imageBytes at the limit", with(document(), "imageBytes", 268435456), std::nullopt},
        {"imageBytes above", with(document(), "imageBytes", 268435457), foreignOrFull},
        {"negative imageBytes", with(document(), "imageBytes", -1), foreignOrFull},
        {"another session", with(document(), "sessionID", "11111111-2222-4333-8444-555555555555"), foreignOrFull},
        {"session id in lower case", with(document(), "sessionID", "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9"),
         foreignOrFull},
        {"without imageBytes", [] { json d = document(); d.erase("imageBytes"); return d; }(), std::nullopt},
        {"without frames", [] { json d = document(); d.erase("frames"); return d; }(), damaged},
        {"without sessionID", [] { json d = document(); d.erase("sessionID"); return d; }(), damaged},
        {"schema version 1 with new keys", with(withFrames(manyFrames(1)), "schemaVersion", 1), std::nullopt},
        {"schema version 3", with(document(), "schemaVersion", 3),
         "screen/context.json was written by a newer version of Murmel; update Murmel to read it."},
        {"schema version 0", with(document(), "schemaVersion", 0),
         "screen/context.json has an unsupported schema version 0."},
        {"bytes at the limit", withFrames(frameWith(frame(0, 0, 1), "bytes", 1048576)), std::nullopt},
        {"bytes above", withFrames(frameWith(frame(0, 0, 1), "bytes", 1048577)), invalidTimes},
        {"negative bytes", withFrames(frameWith(frame(0, 0, 1), "bytes", -1)), invalidTimes},
        {"display number 1", withFrames(numbered(1)), std::nullopt},
        {"display number 64", withFrames(numbered(64)), std::nullopt},
        {"display number 0", withFrames(numbered(0)), invalidTimes},
        {"display number 65", withFrames(numbered(65)), invalidTimes},
        {"256 lines", withFrames(lines(std::vector<json>(256, lineJSON()))), std::nullopt},
        {"257 lines", withFrames(lines(std::vector<json>(257, lineJSON()))), invalidTimes},
        {"empty lines", withFrames(lines({})), std::nullopt},
        {"a line of 1000 characters", withFrames(lines({lineJSON(character("e\u0301", 1000))})), std::nullopt},
        {"a line of 1001 characters", withFrames(lines({lineJSON(character("a", 1001))})), invalidBounds},
        {"confidence above 1", withFrames(lines({with(lineJSON(), "confidence", 1.01)})), invalidBounds},
        {"box below 0", withFrames(lines({with(lineJSON(), "x", -0.01)})), invalidBounds},
        {"box above 1", withFrames(lines({with(lineJSON(), "height", 1.5)})), invalidBounds},
        {"start equal to end", withFrames(json::array({frame(0, 3, 3)})), std::nullopt},
        {"start after end", withFrames(json::array({frame(0, 3, 2)})), invalidTimes},
        {"negative start", withFrames(json::array({frame(0, -1, 2)})), invalidTimes},
        {"same display touching", withFrames({frame(0, 0, 2), frame(1, 2, 3)}), std::nullopt},
        {"same display overlapping", withFrames({frame(0, 0, 2), frame(1, 1.5, 3)}), invalidTimes},
        {"displays overlapping", withFrames({frame(0, 0, 2), frame(1, 1, 3, 2)}), std::nullopt},
        {"keyframes without display overlapping",
         withFrames({frame(0, 0, 2, std::nullopt), frame(1, 1, 3, std::nullopt)}), invalidTimes},
        {"starts going down across displays", withFrames({frame(0, 5, 6), frame(1, 4, 7, 2)}), invalidTimes},
        {"a repeated id", withFrames({frame(0, 0, 1), frame(0, 1, 2)}), invalidTimes},
        {"a lower-case id", withFrames(frameWith(frame(0, 0, 1), "id", "abcdef01-2345-4678-89ab-cdef01234567")),
         std::nullopt},
        {"an empty id", withFrames(frameWith(frame(0, 0, 1), "id", "")), invalidID},
        {"an id with a slash", withFrames(frameWith(frame(0, 0, 1), "id", "../00000000-0000-4000-8000-000000000000")),
         invalidID},
        {"an id that is no UUID", withFrames(frameWith(frame(0, 0, 1), "id", "keyframe-1")), invalidID},
    };
    for (const auto& c : cases) {
        // A folder of its own for each case, since every session here has the same ID.
        TemporaryFolder root;
        const auto session = makeSession(root);
        writeDocument(session, c.value);
        const auto error = readError(session);
        if (!c.error) {
            EXPECT_EQ(error, std::nullopt) << c.name;
        } else {
            // Stops the test before the optional is dereferenced on the next line.
            ASSERT_TRUE(error.has_value()) << c.name;
            // Only the beginning is compared, because the message about a damaged file may go on
            // with details.
            EXPECT_TRUE(error->starts_with(*c.error)) << c.name << ": " << *error;
        }
    }
}

TEST(ScreenContextStore, ReadsNothingWithoutAFileAndKeepsWhatItReads) {
    TemporaryFolder root;
    const auto session = makeSession(root);
    // A session without the file is a normal state: the result is empty and nothing is thrown.
    EXPECT_EQ(ScreenContextStore::read(session, sessionID, testsupport::testEnv()), std::nullopt);

    json value = document(manyFrames(2));
    value["imageBytes"] = 5;  // not the sum of the keyframes' bytes: not repaired
    value["captureID"] = "C";
    value["failure"] = "storageLimit";
    value["frames"][0]["lines"] = json::array({lineJSON("Budget 2025")});
    writeDocument(session, value);

    const auto record = ScreenContextStore::read(session, sessionID, testsupport::testEnv());
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->imageBytes, 5);
    EXPECT_EQ(record->captureID, "C");
    // The document does not set this key, so it must stay unset and not become an empty string.
    EXPECT_EQ(record->ocrID, std::nullopt);
    EXPECT_EQ(record->failure, "storageLimit");
    ASSERT_EQ(record->frames.size(), 2u);
    // The JSON number is a double and the field a float, so the expected value is written as 0.9F
    // to compare equal.
    EXPECT_EQ(record->frames[0].lines, (std::vector<ScreenTextLine>{{"Budget 2025", 0.1, 0.2, 0.5, 0.05, 0.9F}}));
    // Only the first keyframe was given lines. For the other the field stays unset, which differs
    // from an empty list.
    EXPECT_EQ(record->frames[1].lines, std::nullopt);
    EXPECT_EQ(record->frames[1].display, (ScreenDisplay{1, 1, true}));
}

TEST(ScreenContextStore, WritesSchemaVersionOneUntilAKeyframeCarriesADisplay) {
    TemporaryFolder root;
    const auto session = makeSession(root);
    // Reads the raw file, because the version is worked out on writing and is not a field of the
    // record to compare.
    const auto writtenVersion = [&] {
        return json::parse(readFile(ScreenContextStore::manifest(session)))["schemaVersion"].get<int>();
    };

    ScreenContextRecord record{sessionID};
    ScreenContextStore::write(record, session, testsupport::testEnv());
    EXPECT_EQ(writtenVersion(), 1);
    // Folder and file are open to the owner alone.
    EXPECT_EQ(permissionsOf(session / "screen"), 0700u);
    EXPECT_EQ(permissionsOf(session / "screen" / "context.json"), 0600u);

    // An empty list of lines, not an unset one; the file must keep the two apart, as the checks at
    // the end show.
    record.frames.push_back({keyframeID(1), 0, 1, std::vector<ScreenTextLine>{}});
    ScreenContextStore::write(record, session, testsupport::testEnv());
    EXPECT_EQ(writtenVersion(), 1);
    EXPECT_EQ(ScreenContextStore::read(session, sessionID, testsupport::testEnv()), record);

    // A single keyframe with a display raises the version for the whole file, even though the
    // first keyframe has none.
    record.frames.push_back({keyframeID(2), 1, 2, std::nullopt, ScreenDisplay{7, 2, false}, std::nullopt});
    ScreenContextStore::write(record, session, testsupport::testEnv());
    EXPECT_EQ(writtenVersion(), 2);
    EXPECT_EQ(ScreenContextStore::read(session, sessionID, testsupport::testEnv()), record);

    const json written = json::parse(readFile(ScreenContextStore::manifest(session)));
    // The empty list is written as an empty array, while unset lines, bytes and capture ID leave
    // no key at all. That difference is what makes the round trip above compare equal.
    EXPECT_EQ(written["frames"][0]["lines"], json::array());
    EXPECT_FALSE(written["frames"][1].contains("lines"));
    EXPECT_FALSE(written["frames"][1].contains("bytes"));
    EXPECT_FALSE(written.contains("captureID"));
    EXPECT_EQ(written["imageBytes"], 0);
}

TEST(ScreenContextStore, ImageNamesAKeyframeFileOnlyForAUUID) {
    // The folder does not exist and need not: the test only looks at how the path is put together.
    const fs::path session = "/sessions/X.auren";
    // The ID goes into the file name as given, with its lower case kept.
    EXPECT_EQ(ScreenContextStore::image("abcdef01-2345-4678-89ab-cdef01234567", session),
              session / "screen" / "abcdef01-2345-4678-89ab-cdef01234567.jpg");
    // The ID becomes part of a path, so text with a parent folder in front, a cut-off UUID and an
    // empty string are all refused before a path is returned.
    for (const std::string id : {"", "../abcdef01-2345-4678-89ab-cdef01234567", "abc", "abcdef01-2345-4678-89ab"}) {
        const auto error = errorOf([&] { ScreenContextStore::image(id, session); });
        ASSERT_TRUE(error.has_value()) << id;
        EXPECT_EQ(error->message(), invalidID);
    }
}

TEST(ScreenContextStore, UpdateChangesTheRecordUnderTheLockAndWritesNothingOnError) {
    TemporaryFolder root;
    const auto session = makeSession(root);

    // There is no file yet, so the change is applied to an empty record that carries the session's
    // ID. The result is both written and returned.
    const auto created = ScreenContextStore::update(session, sessionID, [](ScreenContextRecord& record) {
        record.captureID = "capture-1";
    }, testsupport::testEnv());
    EXPECT_EQ(created, (ScreenContextRecord{sessionID, {}, 0, "capture-1"}));
    EXPECT_EQ(ScreenContextStore::read(session, sessionID, testsupport::testEnv()), created);

    // The file's exact bytes, compared after the refusals below to show that none of them wrote
    // anything.
    const std::string before = readFile(ScreenContextStore::manifest(session));
    const auto thrown = errorOf([&] {
        ScreenContextStore::update(session, sessionID, [](ScreenContextRecord& record) {
            // The record is changed before the throw, so a write despite the error would lose the
            // capture ID on disk.
            record.captureID.reset();
            throw AurenError::io("stop");
        }, testsupport::testEnv());
    });
    // The callback's own error reaches the caller unchanged.
    EXPECT_EQ(thrown, AurenError::io("stop"));
    EXPECT_EQ(readFile(ScreenContextStore::manifest(session)), before);

    const auto mismatch = errorOf([&] {
        ScreenContextStore::update(session, "11111111-2222-4333-8444-555555555555", [](auto&) {},
                                   testsupport::testEnv());
    });
    // The ID must be that of the session in the folder; a well-formed ID of another session is
    // refused.
    EXPECT_EQ(mismatch, AurenError::invalidInput("Screen context session identity mismatch."));

    // From here on the session counts as one whose audio was deleted. Updates are then refused
    // even with the right ID and a callback that changes nothing.
    AtomicFile::writeJSON(AudioDeletedRecord{1, sessionID, dateFromUnixSeconds(1'700'000'000), 1, 30},
                          SessionPaths::audioDeleted(session), 0600, testsupport::testEnv());
    const auto deleted = errorOf(
        [&] { ScreenContextStore::update(session, sessionID, [](auto&) {}, testsupport::testEnv()); });
    EXPECT_EQ(deleted, AurenError::unavailable("Screen evidence was deleted with this meeting's audio."));
    EXPECT_EQ(readFile(ScreenContextStore::manifest(session)), before);
    // No temporary file may be left behind, neither by the successful write nor by the refused
    // ones.
    EXPECT_FALSE(hasTemporaryFile(session / "screen"));
}

TEST(ScreenContextStore, UpdateGivesUpAfterTwoSecondsWhileAnotherProcessHoldsTheLock) {
    TemporaryFolder root;
    const auto session = makeSession(root);
    // Set by the callback, so it tells whether update got as far as running the change.
    bool ran = false;
    {
        // The lock file is the one that guards the speaker labels too, which is why the error
        // below speaks of them. The holder lives only inside these braces; its end lets the second
        // update through.
        LockHolderProcess holder(session / ".speakers.lock");
        const auto error = errorOf([&] {
            ScreenContextStore::update(session, sessionID, [&](ScreenContextRecord&) { ran = true; },
                                       testsupport::testEnv());
        });
        EXPECT_EQ(error, AurenError::unavailable(
                             "Speaker labels are being saved by another Murmel window or command; try again."));
    }
    // The lock has to be taken before the callback runs. Otherwise a change could be worked out
    // from a record that another process is about to replace.
    EXPECT_FALSE(ran);
    // Not even the empty folder is created while the lock is held elsewhere.
    EXPECT_FALSE(entryExists(session / "screen"));

    // Once the other process let go, the same update goes through.
    ScreenContextStore::update(session, sessionID, [&](ScreenContextRecord&) { ran = true; }, testsupport::testEnv());
    EXPECT_TRUE(ran);
}

TEST(ScreenContextStore, UpdateRefusesAFolderThatIsNoSession) {
    TemporaryFolder root;
    // The temporary folder exists but holds no session, so the refusal is about its contents and
    // not about a missing path.
    const auto error = errorOf(
        [&] { ScreenContextStore::update(root.path(), sessionID, [](auto&) {}, testsupport::testEnv()); });
    ASSERT_TRUE(error.has_value());
    // Only the end of the message is compared; on failure the whole text is printed.
    EXPECT_TRUE(error->message().ends_with("is not a Murmel session folder.")) << error->message();
}

TEST(ScreenContextStore, ReadForReviewAsksForTermsOnceAndSwallowsTheirError) {
    TemporaryFolder root;
    const auto session = makeSession(root);
    // Shared by the first two callbacks, so 1 and then 2 shows that each call asked for the terms
    // exactly once.
    int calls = 0;

    // The terms are asked for even though the session has no record yet.
    const auto none = ScreenContextStore::readForReview(session, sessionID, [&] {
        ++calls;
        return std::vector<std::string>{"Kubernetes"};
    }, testsupport::testEnv());
    EXPECT_EQ(none.record, std::nullopt);
    EXPECT_EQ(none.knownTerms, std::vector<std::string>{"Kubernetes"});
    EXPECT_EQ(calls, 1);

    ScreenContextStore::write(ScreenContextRecord{sessionID}, session, testsupport::testEnv());
    // The return type is spelled out because the body only throws; it would otherwise be deduced
    // as void.
    const auto failing = ScreenContextStore::readForReview(session, sessionID, [&]() -> std::vector<std::string> {
        ++calls;
        throw std::runtime_error("word list unreadable");
    }, testsupport::testEnv());
    EXPECT_EQ(failing.record, ScreenContextRecord{sessionID});
    // Unset and not an empty list, so a caller can tell a failed word list from one without terms.
    // The record is still returned.
    EXPECT_EQ(failing.knownTerms, std::nullopt);
    EXPECT_EQ(calls, 2);

    // One keyframe over the limit. Only the error of the terms callback is swallowed; a refused
    // record still throws, even with a callback that works.
    writeDocument(session, document(manyFrames(1001)));
    const auto error = errorOf([&] {
        ScreenContextStore::readForReview(
            session, sessionID, [] { return std::vector<std::string>{}; }, testsupport::testEnv());
    });
    EXPECT_EQ(error, AurenError::invalidInput(foreignOrFull));
}

}  // namespace ScreenContextStoreTests
}  // namespace auren
