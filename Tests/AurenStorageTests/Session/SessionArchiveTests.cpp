/*
 * Follows a session's single writer from creating the folder through registering chunks and
 * changing status to finishing and giving up its lock. The tests act through a SessionArchive and
 * then judge by what is on disk: the decoded manifest, its raw bytes, or an outside tool that
 * tries the lock. For faults, an archive is created with a SystemEnv and hooks are put into that
 * same environment later, where a FaultPlan records the steps of the file work or makes one fail.
 * The number of the step to fail is learned first from a clean run in another folder, so both runs
 * have to take the same steps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>
#include <utility>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/ChunkFile.hpp"
#include "AurenCore/Base/SHA256.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionLockFile.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "SessionRecoveryFixture.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/HooksInEnv.hpp"
#include "Support/LockContention.hpp"
#include "Support/PowerLossHarness.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SessionArchiveTests {

using namespace auren::testsupport;
using namespace std::chrono_literals;

const std::string sessionID = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
const auto activeWriter = AurenError::unavailable("Session archive already has an active writer.");
const auto closedWriter = AurenError::invalidInput("Archive writer is closed.");
// SHA-256 of "abc".
const std::string abcHash = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Passing no ID makes create choose one; the default is the fixed sessionID, so that a test can
// foretell the folder name.
std::shared_ptr<SessionArchive> createIn(const fs::path& root, const std::optional<std::string>& id = sessionID,
                                         const std::string& name = "Standup") {
    return SessionArchive::create(root, {.name = name,
                                         .source = AudioSource::microphoneAndSystem,
                                         .locale = "en-US",
                                         .backend = SpeechBackend::speech,
                                         .id = id,
                                         .env = testsupport::testEnv()});
}

// The same session, its writer working in `env`.
std::shared_ptr<SessionArchive> createIn(const fs::path& root, const SystemEnv& env) {
    // Tests keep `env` and add hooks to it after this call with HooksInEnv. The writer made here
    // then works through those hooks, so setup stays undisturbed and just the step under test is
    // recorded or broken.
    return SessionArchive::create(root, {.name = "Standup",
                                         .source = AudioSource::microphoneAndSystem,
                                         .locale = "en-US",
                                         .backend = SpeechBackend::speech,
                                         .id = sessionID,
                                         .env = env});
}

bool writerLockBusyForFlockTool(const fs::path& session) {
    // With -n the tool gives up at once instead of waiting, and otherwise runs `true` and exits
    // with 0. Asking from another process shows that the lock is real to the system and not just a
    // flag in this one. The tool drops the lock when it exits, so asking does not disturb later
    // steps.
    return ChildProcess::run("/usr/bin/flock", {"-n", (session / ".writer.lock").string(), "true"}) != 0;
}

AudioChunkRecord chunk(const std::string& id, const std::string& file, std::optional<std::string> sha256 = {}) {
    // The figures agree with each other: 30 s at 48000 frames per second is 1,440,000 frames. They
    // are not compared with the file, since the tests register files holding just "abc"; only the
    // digest is.
    return {id, "mic", "audio/mic/" + file, 0, 30, 48000, 1, 1'440'000, std::move(sha256)};
}

TEST(SessionArchive, CreateMakesThePrivateFolderWithManifestJournalAndChains) {
    TemporaryFolder root;
    // Under this mask a folder made with default permissions would come out as 0755. The 0700 and
    // 0600 expected below therefore have to be asked for by create itself.
    UmaskScope mask(022);
    // The root "Sessions" does not exist yet, so create has to make it as well. The leading blanks
    // in the name are there to show that it is stored untrimmed.
    const auto archive = createIn(root / "Sessions", std::nullopt, "  Standup");
    const auto session = archive->directory();
    EXPECT_EQ(session.filename().string(), archive->id() + ".auren");
    EXPECT_EQ(SessionPaths::parse(session.filename().string()), archive->id());

    EXPECT_EQ(permissionsOf(session), 0700u);
    for (const char* folder : {"audio", "audio/mic", "audio/system", "transcripts", "exports"}) {
        EXPECT_EQ(permissionsOf(session / folder), 0700u) << folder;
    }
    EXPECT_EQ(permissionsOf(session / "manifest.json"), 0600u);
    EXPECT_EQ(permissionsOf(session / "events.jsonl"), 0600u);
    // The journal exists from the start but is empty: creating a session is not itself recorded as
    // an event.
    EXPECT_EQ(readFile(session / "events.jsonl"), "");

    const SessionManifest manifest = SessionArchive::readManifest(session, testsupport::testEnv());
    EXPECT_EQ(manifest.id, archive->id());
    EXPECT_EQ(manifest.name, "  Standup");
    EXPECT_EQ(manifest.status, "recording");
    EXPECT_TRUE(manifest.chunks.empty());
    EXPECT_EQ(manifest.source, AudioSource::microphoneAndSystem);
    EXPECT_EQ(manifest.locale, "en-US");
    // Written pretty, keys sorted.
    EXPECT_TRUE(readFile(session / "manifest.json").starts_with("{\n  \"backend\": \"speech\",\n  \"chunks\": []"));
}

TEST(SessionArchive, CreateRefusesBadInput) {
    TemporaryFolder root;
    std::string lower = sessionID;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string noHyphens = sessionID;
    std::erase(noHyphens, '-');
    // "Meeting_1" is a valid token that readManifest would accept, but new sessions need the
    // stricter form: a UUID with hyphens and capital letters.
    for (const auto& id : {lower, noHyphens, std::string("Meeting_1")}) {
        // The same bad ID is given twice because the message contains a generated example. Two
        // calls must differ, so the message can be compared only by its beginning.
        const auto first = errorOf([&] { createIn(root.path(), id); });
        const auto second = errorOf([&] { createIn(root.path(), id); });
        ASSERT_TRUE(first && second);
        EXPECT_TRUE(first->message().starts_with("A session ID must be an uppercase UUID, like ")) << first->message();
        EXPECT_NE(first->message(), second->message());  // a fresh example each time
    }
    const auto invalid = AurenError::invalidInput("Invalid archive root, name, or locale.");
    // A name of nothing but white space counts as empty, although blanks around other text are
    // kept.
    EXPECT_EQ(errorOf([&] { createIn(root.path(), sessionID, " \n "); }), invalid);
    EXPECT_EQ(errorOf([&] {
                  SessionArchive::create(root.path(), {.name = "x",
                                                       .source = AudioSource::system,
                                                       .locale = "",
                                                       .backend = SpeechBackend::speech,
                                                       .id = sessionID,
                                                       .env = testsupport::testEnv()});
              }),
              invalid);
    EXPECT_EQ(errorOf([&] { createIn(fs::path(), sessionID); }), invalid);
    // Checked once for all the refusals above: none of them may leave a folder in the root.
    EXPECT_TRUE(namesIn(root.path()).empty());
}

TEST(SessionArchive, ACreateThatCannotFinishLeavesNoFolderBehind) {
    const auto invalid = AurenError::invalidInput("Invalid archive root, name, or locale.");
    // The first two fail on the text itself: the byte E9 opens a three-byte UTF-8 sequence that
    // never follows, and FF occurs nowhere in UTF-8. The other two fail in the file work, one
    // through an error code handed to a call and one through a real obstacle on disk.
    const struct {
        std::string what;
        std::string name, locale;
        AtomicFile::Hooks hooks;
        std::optional<AurenError> error;  // none: any error
    } cases[] = {
        {"a name that is not UTF-8", "caf\xe9", "en-US", {}, invalid},
        {"a locale that is not UTF-8", "Standup", "en-\xff", {}, invalid},
        {"the manifest cannot be written", "Standup", "en-US",
         {.failCall = [](const std::string& call) { return call == "create manifest.json" ? EIO : 0; }},
         AurenError::io("Cannot create a temporary file for manifest.json: Input/output error.")},
        {"a folder of the session cannot be made", "Standup", "en-US",
         {.beforeFolderCreate =
              [](const fs::path& folder) {
                  // A plain file under the folder's name makes the creation fail. It also lies
                  // inside the half-made session, so the cleanup has to remove an entry that
                  // create did not make itself.
                  if (folder.filename() == "transcripts") writeFile(folder, "in the way");
              }},
         std::nullopt},
    };
    for (const auto& c : cases) {
        TemporaryFolder root;
        std::optional<AurenError> error;
        {
            // The hooks belong to this environment alone. The second create below uses the plain
            // test environment and so meets no fault.
            const SystemEnv env = envWithHooks(c.hooks);
            error = errorOf([&] {
                SessionArchive::create(root.path(), {.name = c.name,
                                                     .source = AudioSource::microphone,
                                                     .locale = c.locale,
                                                     .backend = SpeechBackend::speech,
                                                     .id = sessionID,
                                                     .env = env});
            });
        }
        ASSERT_TRUE(error.has_value()) << c.what;
        if (c.error) EXPECT_EQ(error, c.error) << c.what;
        // The root must be empty again, not just free of a readable session: a leftover folder
        // would make the next create with this ID fail as already existing.
        EXPECT_TRUE(namesIn(root.path()).empty()) << c.what;
        // The ID is free again.
        EXPECT_NO_THROW(createIn(root.path())) << c.what;
    }
}

TEST(SessionArchive, ACreateKeepsTheFolderOfAWriterThatTookItsLockFirst) {
    TemporaryFolder root;
    const fs::path session = root / (sessionID + ".auren");
    std::optional<UniqueFD> other;
    const SystemEnv env = envWithHooks({.beforeFolderCreate = [&](const fs::path& folder) {
        // The moment before "audio" is made is when the session folder exists but create does not
        // hold its lock yet. The test of `other` makes the rival take the lock just once.
        if (other || folder != session / "audio") return;
        const UniqueFD opened = SessionLockFile::openSessionFolder(session, testsupport::testEnv());
        // The rival's lock lives in `other`, outside the hook, so it is still held when create
        // tries to take it.
        other = SessionLockFile::acquire(".writer.lock", opened.get(), 0s, testsupport::testEnv());
    }});
    EXPECT_EQ(errorOf([&] { createIn(root.path(), env); }), activeWriter);
    ASSERT_TRUE(other.has_value());
    // The cleanup after a failed create must not run here, because the folder now belongs to the
    // writer holding the lock. That "mic" exists also shows that the folders are made first and
    // the lock is taken after them.
    EXPECT_TRUE(fs::is_directory(session / "audio" / "mic"));
}

TEST(SessionArchive, CreatingTheSameIDTwiceLeavesTheFirstUntouched) {
    TemporaryFolder root;
    const auto archive = createIn(root.path());
    const std::string before = readFile(archive->directory() / "manifest.json");
    // The first archive still holds its lock, yet the error speaks of the ID and not of an active
    // writer: the existing folder is noticed before any lock is tried.
    EXPECT_EQ(errorOf([&] { createIn(root.path()); }),
              AurenError::invalidInput("A session with ID " + sessionID + " already exists."));
    EXPECT_EQ(readFile(archive->directory() / "manifest.json"), before);
    // The first writer must still be able to write, so the failed attempt cost it neither its lock
    // nor its folder.
    EXPECT_NO_THROW(archive->setStatus("processing"));
}

TEST(SessionArchive, OneWriterAcrossProcessesAndObjects) {
    TemporaryFolder root;
    auto archive = createIn(root.path());
    const auto session = archive->directory();
    EXPECT_TRUE(writerLockBusyForFlockTool(session));

    // The probe tries for the writer lock in its own process, prints one line with the outcome and
    // exits with 1 when refused or 0 when it got the lock.
    ChildProcess other(probeProgram(), {"writer", session.string()});
    EXPECT_EQ(other.readLine(), activeWriter.message());
    EXPECT_EQ(other.wait(), 1);
    // The same process is refused too. A POSIX record lock belongs to the process and would let
    // this second attempt through, so the lock has to be tied to the open file instead.
    EXPECT_EQ(errorOf([&] { SessionArchive::acquireLock(session, testsupport::testEnv()); }), activeWriter);

    archive.reset();  // the last reference releases the lock
    EXPECT_FALSE(writerLockBusyForFlockTool(session));
    ChildProcess next(probeProgram(), {"writer", session.string()});
    EXPECT_EQ(next.readLine(), "locked");
    EXPECT_EQ(next.wait(), 0);
}

TEST(SessionArchive, WriterLockRetryIsTheCallersOrOneSecond) {
    TemporaryFolder root;
    const auto archive = createIn(root.path());
    EXPECT_EQ(SessionArchive::writerLockRetry, 1s);
    const LockContention contention;
    // A wait of 0 s still means one attempt, and no more than one. The archive above holds the
    // lock throughout, so further attempts could not succeed and would show up in the count.
    EXPECT_EQ(errorOf([&] { SessionArchive::acquireLock(archive->directory(), 0s, contention.env()); }), activeWriter);
    EXPECT_EQ(contention.attempts(), 1);
}

TEST(SessionArchive, RegisterChunkStoresTheComputedLowerCaseHash) {
    TemporaryFolder root;
    const auto archive = createIn(root.path());
    const auto session = archive->directory();
    writeFile(session / "audio/mic/000001.caf", "abc");
    writeFile(session / "audio/mic/000002.caf", "abc");
    writeFile(session / "audio/mic/000003.caf", "abc");

    // A caller may give the digest in capitals: it is compared without regard to case. What gets
    // stored is the computed lower-case text, and a chunk registered without a digest receives the
    // same one.
    std::string upper = abcHash;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    archive->registerChunk(chunk("c1", "000001.caf", upper));
    archive->registerChunk(chunk("c2", "000002.caf"));
    auto listed = SessionArchive::readManifest(session, testsupport::testEnv()).chunks;
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].sha256, abcHash);
    EXPECT_EQ(listed[1].sha256, abcHash);

    // The raw bytes are kept to show that a refused registration does not rewrite the manifest,
    // not even with equal content.
    const std::string before = readFile(session / "manifest.json");
    // The digest given has the right length, so it is refused for not matching the file and not
    // for its form.
    EXPECT_EQ(errorOf([&] { archive->registerChunk(chunk("c3", "000003.caf", std::string(64, '0'))); }),
              AurenError::invalidInput("Audio chunk checksum does not match its file."));
    EXPECT_EQ(readFile(session / "manifest.json"), before);

    const auto invalid = AurenError::invalidInput("Invalid or duplicate audio chunk metadata.");
    // In order: an ID already listed, a path already listed, a path out of the session, and an ID
    // that is not a token. 000003.caf exists and is not listed, so the file is not the cause where
    // it is used.
    for (const auto& bad : {chunk("c1", "000003.caf"), chunk("c3", "000001.caf"), chunk("c3", "../../x.caf"),
                            chunk("c.3", "000003.caf")}) {
        EXPECT_EQ(errorOf([&] { archive->registerChunk(bad); }), invalid) << bad.relativePath;
    }
    // A missing file fails in the checked read and lists nothing.
    EXPECT_TRUE(errorOf([&] { archive->registerChunk(chunk("c4", "000004.caf")); }));
    EXPECT_EQ(readFile(session / "manifest.json"), before);
}

TEST(SessionArchive, CheckedChunksAreListedTogetherOrNotAtAll) {
    // One batch of chunks, what happens between checking and listing it, and the expected error.
    // No error means that the whole batch has to be listed.
    struct Case {
        std::string what;
        std::vector<AudioChunkRecord> chunks;
        std::function<void(SessionArchive&)> meanwhile;  // between the checks and the listing
        std::optional<AurenError> error;
    };
    const auto invalid = AurenError::invalidInput("Invalid or duplicate audio chunk metadata.");
    // Repeats within a batch show only at listing, since each chunk by itself is fine. With c1, c2
    // and c3, where c3 reuses the path of c2, the third is refused and c1 and c2 stay unlisted as
    // well. When c2 is registered in between, the batch of c1 and c2 is refused and c1 is not
    // added.
    const std::vector<Case> cases{
        {"every chunk new", {chunk("c1", "000001.caf"), chunk("c2", "000002.caf"), chunk("c3", "000003.caf")}, {},
         std::nullopt},
        {"a path twice", {chunk("c1", "000001.caf"), chunk("c2", "000002.caf"), chunk("c3", "000002.caf")}, {},
         invalid},
        {"an ID twice", {chunk("c1", "000001.caf"), chunk("c1", "000002.caf")}, {}, invalid},
        {"one listed meanwhile", {chunk("c1", "000001.caf"), chunk("c2", "000002.caf")},
         [](SessionArchive& archive) { archive.registerChunk(chunk("c2", "000002.caf")); }, invalid},
        {"the writer released meanwhile", {chunk("c1", "000001.caf")},
         [](SessionArchive& archive) { archive.releaseLock(); }, closedWriter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryFolder root;
        SystemEnv env;
        const auto archive = createIn(root.path(), env);
        const auto session = archive->directory();
        for (const char* file : {"000001.caf", "000002.caf", "000003.caf"}) {
            writeFile(session / "audio/mic" / file, "abc");
        }
        std::vector<SessionArchive::CheckedChunk> checked;
        // Each check reads its file and computes the digest now, and has to succeed even for the
        // repeats. The later listing then works from these results.
        for (const AudioChunkRecord& record : c.chunks) checked.push_back(archive->checkChunk(record));
        for (const SessionArchive::CheckedChunk& one : checked) EXPECT_EQ(one.record().sha256, abcHash);
        EXPECT_TRUE(SessionArchive::readManifest(session,
                                                 testsupport::testEnv()).chunks.empty());  // checking lists nothing
        if (c.meanwhile) c.meanwhile(*archive);
        // Taken after `meanwhile`, because that step may itself write the manifest, as registering
        // c2 does.
        const std::string before = readFile(session / "manifest.json");
        // A plan made without a step number fails nothing and just records the steps.
        FaultPlan plan;
        {
            const HooksInEnv hooks(env, {.faultPlan = &plan});
            EXPECT_EQ(errorOf([&] { archive->listChunks(checked); }), c.error);
        }
        const auto steps = plan.steps();
        if (c.error) {
            EXPECT_EQ(readFile(session / "manifest.json"), before);
            // A refused batch has to be turned down before any recorded file work starts, so there
            // is no temporary file to clean up.
            EXPECT_TRUE(steps.empty());
        } else {
            std::vector<std::string> listed;
            for (const AudioChunkRecord& record : SessionArchive::readManifest(session,
                                                                               testsupport::testEnv()).chunks) {
                listed.push_back(record.id);
                EXPECT_EQ(record.sha256, abcHash);
            }
            EXPECT_EQ(listed, (std::vector<std::string>{"c1", "c2", "c3"}));
            // Three chunks but one rename: the manifest is replaced once for the whole batch. With
            // one replacement per chunk, an interruption could leave part of the batch listed.
            EXPECT_EQ(std::count(steps.begin(), steps.end(), "rename manifest.json"), 1);
        }
        // In the case that already released the writer this is a second release, which has no
        // effect.
        archive->releaseLock();
    }

    // A check refuses what registerChunk refuses, and lists nothing.
    TemporaryFolder root;
    const auto archive = createIn(root.path());
    writeFile(archive->directory() / "audio/mic/000001.caf", "abc");
    // The three refusals cover the digest, the file and the path. Each happens at the check
    // itself, so no such chunk can reach listChunks.
    EXPECT_EQ(errorOf([&] { archive->checkChunk(chunk("c1", "000001.caf", std::string(64, '0'))); }),
              AurenError::invalidInput("Audio chunk checksum does not match its file."));
    EXPECT_EQ(errorOf([&] { archive->checkChunk(chunk("c2", "000002.caf")); }),
              AurenError::invalidInput("Audio chunk is missing, empty, or not a regular file."));
    EXPECT_EQ(errorOf([&] { archive->checkChunk(chunk("c3", "../../x.caf")); }), invalid);
    EXPECT_TRUE(SessionArchive::readManifest(archive->directory(), testsupport::testEnv()).chunks.empty());
}

TEST(SessionArchive, AChunkWhoseManifestCannotBeWrittenIsNotListedAndCanBeRegisteredAgain) {
    TemporaryFolder root;
    SystemEnv env;
    auto archive = createIn(root.path(), env);
    const auto session = archive->directory();
    for (const char* file : {"000001.caf", "000002.caf", "000003.caf"}) writeFile(session / "audio/mic" / file, "abc");
    archive->registerChunk(chunk("c1", "000001.caf"));

    // The step that publishes the manifest, learned on a registration that succeeds.
    int publish = -1;
    {
        // The trial run has its own folder and environment, so learning the step number does not
        // change the archive under test.
        TemporaryFolder other;
        SystemEnv probeEnv;
        const auto probe = createIn(other.path(), probeEnv);
        writeFile(probe->directory() / "audio/mic/000001.caf", "abc");
        FaultPlan plan;
        const HooksInEnv hooks(probeEnv, {.faultPlan = &plan});
        probe->registerChunk(chunk("c1", "000001.caf"));
        const auto steps = plan.steps();
        for (std::size_t i = 0; i < steps.size(); ++i) {
            // The position in the recorded list is the number a FaultPlan takes for the step to
            // fail. The test for a negative value keeps the first match.
            if (steps[i] == "rename manifest.json" && publish < 0) publish = static_cast<int>(i);
        }
        probe->releaseLock();
    }
    // Without a recorded rename the number would still be -1 and the plan below would have no real
    // step to fail.
    ASSERT_GE(publish, 0);
    {
        // Fails the rename that would put the new manifest in place of the old one. Everything
        // before it succeeds, so the chunk has passed its checks and just the publishing is
        // missing.
        FaultPlan plan{std::optional<int>(publish)};
        const HooksInEnv hooks(env, {.faultPlan = &plan});
        EXPECT_TRUE(errorOf([&] { archive->registerChunk(chunk("c2", "000002.caf")); }));
    }
    // Its ID and path are free again, and nothing of it stayed listed.
    archive->registerChunk(chunk("c2", "000002.caf"));
    // The retry used the same ID and path as the failed attempt. A writer that had kept them in
    // memory as taken would have refused it, or would now list the chunk twice.
    auto listed = SessionArchive::readManifest(session, testsupport::testEnv()).chunks;
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1].id, "c2");

    // A writer over the session refuses what the manifest already lists.
    archive->releaseLock();
    archive.reset();
    // The new object knows the listed chunks only from the manifest on disk, whereas the first one
    // had registered them itself.
    archive = SessionArchive::open(session, testsupport::testEnv());
    const auto invalid = AurenError::invalidInput("Invalid or duplicate audio chunk metadata.");
    // One chunk repeats the ID with an unused path, the next a listed path with an unused ID, so
    // each list is shown to be rebuilt on opening.
    EXPECT_EQ(errorOf([&] { archive->registerChunk(chunk("c2", "000003.caf")); }), invalid);
    EXPECT_EQ(errorOf([&] { archive->registerChunk(chunk("c3", "000002.caf")); }), invalid);
    archive->registerChunk(chunk("c3", "000003.caf"));
    EXPECT_EQ(SessionArchive::readManifest(session, testsupport::testEnv()).chunks.size(), 3u);
}

TEST(SessionArchive, WhatChangesWhileAChunkIsReadIsCheckedAgainBeforeItIsListed) {
    // Each hook runs while the chunk is read, with the archive's lock free.
    struct Case {
        std::string what;
        std::function<void(SessionArchive&)> meanwhile;
        std::optional<AurenError> error;
        std::size_t listed;
    };
    // A journal entry does not touch the chunk list, so the registration carries on. If the same
    // chunk gets listed first, the inner call wins and the outer one is refused, leaving one entry
    // and not two. After a release the writer counts as closed, and the chunk already read is
    // dropped.
    const std::vector<Case> cases{
        {"an event is journaled", [](SessionArchive& archive) { archive.recordEvent("note", {}); }, std::nullopt, 1},
        {"the same chunk is listed",
         [](SessionArchive& archive) { archive.registerChunk(chunk("c1", "000001.caf")); },
         AurenError::invalidInput("Invalid or duplicate audio chunk metadata."), 1},
        {"the writer is released", [](SessionArchive& archive) { archive.releaseLock(); }, closedWriter, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryFolder root;
        const auto archive = createIn(root.path());
        const auto session = archive->directory();
        writeFile(session / "audio/mic/000001.caf", "abc");
        bool once = false;
        archive->setChunkReadHook([&](const fs::path&, ChunkFile::Stage stage) {
            // The stage is tested first, so that a call for another stage does not use up the
            // single run. std::exchange gives the old value and sets the flag before `meanwhile`
            // runs; the nested registerChunk reaches this hook again and would otherwise call
            // itself without end.
            if (stage != ChunkFile::Stage::afterOpen || std::exchange(once, true)) return;
            c.meanwhile(*archive);
        });
        EXPECT_EQ(errorOf([&] { archive->registerChunk(chunk("c1", "000001.caf")); }), c.error);
        // The hook refers to `once` and `c` of this round, so it is taken out as soon as the
        // registration is over.
        archive->setChunkReadHook({});
        // If the hook had not run, the first case would pass without having tested anything.
        EXPECT_TRUE(once);
        const auto listed = SessionArchive::readManifest(session, testsupport::testEnv()).chunks;
        ASSERT_EQ(listed.size(), c.listed);
        if (c.listed > 0) EXPECT_EQ(listed[0].sha256, abcHash);
        archive->releaseLock();
    }
}

TEST(SessionArchive, StatusNameAndFinish) {
    TemporaryFolder root;
    auto archive = createIn(root.path());
    const auto session = archive->directory();
    EXPECT_EQ(errorOf([&] { archive->setStatus(""); }), AurenError::invalidInput("Status is empty."));
    EXPECT_EQ(errorOf([&] { archive->setName(" \t"); }), AurenError::invalidInput("A meeting name cannot be empty."));
    archive->setStatus(ArchiveStatus::processing);
    // Blanks around the text are kept as they are; only a name with nothing else in it is refused.
    archive->setName(" Weekly ");
    auto manifest = SessionArchive::readManifest(session, testsupport::testEnv());
    EXPECT_EQ(manifest.status, "processing");
    EXPECT_EQ(manifest.name, " Weekly ");

    // "recording" is the status that create writes for a running session, so it cannot end one. A
    // refused finish leaves the writer open, as the successful finish below shows.
    for (const char* status : {"", "recording"}) {
        EXPECT_EQ(errorOf([&] { archive->finish(status, false); }),
                  AurenError::invalidInput("Finish requires a final status."));
    }
    // Passing true keeps the lock after finishing. Being closed and holding the lock are separate:
    // the calls below are refused although no other writer can get in yet.
    archive->finish(ArchiveStatus::complete, true);
    EXPECT_EQ(SessionArchive::readManifest(session, testsupport::testEnv()).status, "complete");
    EXPECT_EQ(errorOf([&] { archive->finish(ArchiveStatus::complete, false); }), closedWriter);
    EXPECT_EQ(errorOf([&] { archive->setStatus("x"); }), closedWriter);
    EXPECT_EQ(errorOf([&] { archive->recordEvent("marker", {}); }), closedWriter);
    // The lock was kept until released.
    EXPECT_TRUE(writerLockBusyForFlockTool(session));
    archive->releaseLock();
    EXPECT_FALSE(writerLockBusyForFlockTool(session));
    // A second release must do no harm, since callers may release in more than one place.
    archive->releaseLock();
}

TEST(SessionArchive, FinishWritesTheManifestUnlessThisWriterAlreadyWroteItWithThatStatus) {
    struct Case {
        std::string name;
        // Brings the writer (working in `env`) to the moment before
        // finish("complete"); gives the writer, working in `env`.
        std::function<std::shared_ptr<SessionArchive>(std::shared_ptr<SessionArchive>, const fs::path& session,
                                                      std::shared_ptr<ProcessingLease>& lease, SystemEnv& env)>
            prepare;
        // Whether finish has to replace the manifest, and how many chunks it must list afterwards.
        bool writes;
        std::size_t listed;
    };
    // Finish may skip the write only if this very writer wrote the present manifest without error
    // and with the final status. What it merely read from disk, or wrote in a call that failed,
    // does not count, even where the file already says "complete".
    const std::vector<Case> cases{
        {"the status already written",
         [](std::shared_ptr<SessionArchive> archive, const fs::path&, std::shared_ptr<ProcessingLease>&, SystemEnv&) {
             archive->setStatus(ArchiveStatus::complete);
             return archive;
         },
         false, 1},
        {"another status written",
         [](std::shared_ptr<SessionArchive> archive, const fs::path&, std::shared_ptr<ProcessingLease>&, SystemEnv&) {
             archive->setStatus(ArchiveStatus::processing);
             return archive;
         },
         true, 1},
        {"a manifest read from disk",
         [](std::shared_ptr<SessionArchive> archive, const fs::path& session, std::shared_ptr<ProcessingLease>& lease,
            SystemEnv& env) {
             // This finish gives up the lock, so that a second writer can open the session. The
             // file then already says "complete", but the new writer has not written it.
             archive->finish(ArchiveStatus::complete, false);
             lease = SessionArchive::acquireProcessingLease(session, 1s, testsupport::testEnv());
             return SessionArchive::openForMaintenance(session, *lease, SessionArchive::writerLockRetry, env);
         },
         true, 1},
        {"a chunk listing that failed once its manifest was in place",
         [](std::shared_ptr<SessionArchive> archive, const fs::path& session, std::shared_ptr<ProcessingLease>&,
            SystemEnv& env) {
             // The status is set first, so that the failed registration is the only reason left
             // for finish to write.
             archive->setStatus(ArchiveStatus::complete);
             writeFile(session / "audio/mic/000002.caf", "abc");
             // The step after the manifest's rename (the flush of the session
             // folder), learned on a registration that succeeds.
             FaultPlan probe;
             {
                 TemporaryFolder other;
                 SystemEnv probeEnv;
                 const auto probed = createIn(other.path(), probeEnv);
                 writeFile(probed->directory() / "audio/mic/000002.caf", "abc");
                 const HooksInEnv hooks(probeEnv, {.faultPlan = &probe});
                 probed->registerChunk(chunk("c2", "000002.caf"));
                 probed->releaseLock();
             }
             const auto steps = probe.steps();
             const auto rename = std::find(steps.begin(), steps.end(), "rename manifest.json");
             // Makes sure that there is a step after the rename and that it concerns a folder;
             // otherwise the number worked out next would fail something else.
             EXPECT_NE(rename + 1, steps.end());
             EXPECT_TRUE((rename + 1)->ends_with("/"));
             // One past the rename: if the rename were step 5, step 6 would fail. The new manifest
             // is then already in place while the caller is told of an error.
             FaultPlan plan{std::optional<int>(static_cast<int>(rename - steps.begin()) + 1)};
             const HooksInEnv hooks(env, {.faultPlan = &plan});
             EXPECT_TRUE(errorOf([&] { archive->registerChunk(chunk("c2", "000002.caf")); }));
             // The disk now lists two chunks, although the registration failed. The expected count
             // for this case is 1, so finish has to write the manifest again, without c2.
             EXPECT_EQ(SessionArchive::readManifest(session, testsupport::testEnv()).chunks.size(), 2u);
             return archive;
         },
         true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder root;
        SystemEnv env;
        auto archive = createIn(root.path(), env);
        const auto session = archive->directory();
        writeFile(session / "audio/mic/000001.caf", "abc");
        archive->registerChunk(chunk("c1", "000001.caf"));
        // Declared out here so that a lease taken by `prepare` stays held until finish has run.
        std::shared_ptr<ProcessingLease> lease;
        // `prepare` may return a different writer from the one it was given, as the maintenance
        // case does, so the result replaces `archive`.
        archive = c.prepare(std::move(archive), session, lease, env);
        const std::string before = readFile(session / "manifest.json");

        FaultPlan plan;
        {
            const HooksInEnv hooks(env, {.faultPlan = &plan});
            archive->finish(ArchiveStatus::complete, false);
        }
        const auto steps = plan.steps();
        // The rename is the step that replaces the manifest, so counting it tells a skipped write
        // from one that wrote equal bytes.
        EXPECT_EQ(std::count(steps.begin(), steps.end(), "rename manifest.json"), c.writes ? 1 : 0);
        if (!c.writes) EXPECT_EQ(readFile(session / "manifest.json"), before);
        const auto manifest = SessionArchive::readManifest(session, testsupport::testEnv());
        EXPECT_EQ(manifest.status, ArchiveStatus::complete);
        EXPECT_EQ(manifest.chunks.size(), c.listed);
        // The lock is given up and the writer closed in both kinds of case, also when there was
        // nothing to write.
        EXPECT_FALSE(writerLockBusyForFlockTool(session));
        EXPECT_EQ(errorOf([&] { archive->setStatus("x"); }), closedWriter);
    }
}

TEST(SessionArchive, FinishReleasesTheLockUnlessKept) {
    TemporaryFolder root;
    auto archive = createIn(root.path());
    archive->finish(ArchiveStatus::audioOnly, false);
    // The archive object still exists here, so it is finish that gave up the lock and not the end
    // of the object.
    EXPECT_FALSE(writerLockBusyForFlockTool(archive->directory()));
    EXPECT_NO_THROW(SessionArchive::acquireLock(archive->directory(), testsupport::testEnv()));
}

TEST(SessionArchive, CreateInAFolderTheCallerMade) {
    TemporaryFolder root;
    const auto directory = root / (sessionID + ".auren");
    fs::create_directory(directory);
    // Stands for a caller that made the folder and holds it open. The descriptor stays bound to
    // this folder whatever its path names later.
    const UniqueFD fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // No ID is given: create takes it from the name of the folder, as the check below shows.
    const SessionArchive::NewSession import{.name = "Import",
                                            .source = AudioSource::system,
                                            .locale = "fr-FR",
                                            .backend = SpeechBackend::speech,
                                            .env = testsupport::testEnv()};
    auto archive = SessionArchive::create(fd.get(), directory, import);
    EXPECT_EQ(archive->id(), sessionID);
    EXPECT_EQ(SessionArchive::readManifest(directory, testsupport::testEnv()).status, "recording");
    // The folder was made with default permissions, so create must narrow them itself.
    EXPECT_EQ(permissionsOf(directory), 0700u);
    EXPECT_EQ(::fcntl(fd.get(), F_GETFD) >= 0, true);  // the caller's descriptor stays open
    archive.reset();

    const auto replaced = AurenError::io("The folder for the new session was moved or replaced while it was being made.");
    const auto other = root / "0B8F2D5E-3C1A-4F6B-9D7E-2A4C6E8F0A1B.auren";
    fs::create_directory(other);
    // The descriptor is for the first folder but the path names another, existing one. Create has
    // to compare the two; otherwise it could write into one folder and report the other.
    EXPECT_EQ(errorOf([&] { SessionArchive::create(fd.get(), other, import); }), replaced);
    // This name is not a session ID followed by .auren, so it is refused as bad input before the
    // missing folder is noticed.
    EXPECT_EQ(errorOf([&] { SessionArchive::create(fd.get(), root / "Gone-0B8F2D5E.auren", import); }),
              AurenError::invalidInput("Invalid archive folder, name, or locale."));
}

// A power loss at any instant of writing and registering an audio chunk
// leaves a manifest that reads, and every chunk it lists with the bytes its
// digest names; once registerChunk has returned, the chunk is listed.
TEST(SessionArchive, APowerLossNeverLeavesAListedChunkUnverifiable) {
    TemporaryFolder root;
    SystemEnv env;
    const auto archive = createIn(root.path(), env);
    const fs::path session = archive->directory();
    const std::string path = recovery::chunkPath(1);
    PowerLossHarness harness(root.path());
    harness.run([&](const SystemEnv& harnessEnv) {
        // The archive was made with `env`, while the harness brings its own environment. Handing
        // over its hooks lets the harness see the writing of the chunk and of the manifest as one
        // sequence, which is needed to cut the power between the two.
        const HooksInEnv hooks(env, *harnessEnv.files.hooks);
        UniqueFD file = AtomicFile::createForWriting(session / path, true, harnessEnv);
        ASSERT_TRUE(recovery::writeCAF(file.get(), recovery::chunkRate, 1, recovery::chunkFrames, 1));
        // No digest is given, so the one in the manifest is computed from the file. The images
        // below are held against that value.
        archive->registerChunk({"chunk-1", "mic", path, 0, 0.1, recovery::chunkRate, 1, recovery::chunkFrames, {}});
    });
    archive->releaseLock();

    // The paths in an image are relative to the root, so they start with the name of the session
    // folder.
    const std::string folder = session.filename().string() + "/";
    for (const auto& image : harness.images()) {
        const auto manifestBytes = image.find(folder + "manifest.json");
        // The manifest existed before the harness started, so it must be in each image: replacing
        // it may show the old or the new one, but never none.
        ASSERT_NE(manifestBytes, image.end());
        // A file without content counts as empty text here, which does not decode, so a manifest
        // that lost its bytes fails the next check.
        const auto manifest = AurenJSON::decodeIfValid<SessionManifest>(manifestBytes->second.value_or(""));
        ASSERT_TRUE(manifest);
        for (const auto& listed : manifest->chunks) {
            const auto bytes = image.find(folder + listed.relativePath);
            // A chunk file that is missing or incomplete is acceptable as long as no manifest
            // lists it. This is why the chunk's bytes have to reach the disk before the manifest
            // that names it.
            ASSERT_NE(bytes, image.end()) << listed.relativePath;
            EXPECT_EQ(SHA256::hex(bytes->second.value_or("")), listed.sha256) << listed.relativePath;
        }
    }
    // The last image is the state after registerChunk returned. Without this check, a manifest
    // that never listed the chunk would pass the whole loop above.
    const auto last = AurenJSON::decode<SessionManifest>(*harness.images().back().at(folder + "manifest.json"));
    ASSERT_EQ(last.chunks.size(), 1u);
    EXPECT_EQ(last.chunks[0].relativePath, path);
}

}  // namespace SessionArchiveTests
}  // namespace auren
