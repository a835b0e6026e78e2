/*
 * Runs SessionArchive against real temporary folders and checks how a transcript save publishes
 * its revision, its exports and the current pointer, with a marker file, current.pending, present
 * while a save is under way. The builders at the top return the same values for the same
 * arguments, so a test can rebuild the expected transcript and compare bytes. The failure tests
 * first save t0, then install hooks into the SystemEnv the archive was created with, run a second
 * save, and look at what is on disk. That order matters: hooks installed earlier would also act on
 * the first save. Final state is mostly read through testEnv(), apart from the environment
 * carrying the faults.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <exception>
#include <fstream>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/TranscriptPointer.hpp"
#include "Support/HooksInEnv.hpp"
#include "Support/PowerLossHarness.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SessionArchiveTranscriptsTests {

using namespace auren::testsupport;
using namespace std::chrono;
using namespace std::chrono_literals;

// One fixed ID is enough because each test creates its archive under a temporary root of its own,
// so two sessions never meet in one folder.
const std::string sessionID = "6B1F0A3E-2C4D-4E5F-8A9B-0C1D2E3F4A5B";
// Expected both when a completed save is repeated and when an unfinished one is repeated with a
// different transcript or under a marker that names another ID.
const auto alreadyExists = AurenError::invalidInput("Transcript revision already exists.");

// A session in `root` whose writer works in `env`.
std::shared_ptr<SessionArchive> createIn(const fs::path& root, const SystemEnv& env = SystemEnv::host()) {
    // The title matters to the export checks: they call legacyExports with "Weekly" too, and the
    // title becomes the Markdown heading. A test that injects faults must pass its own env here,
    // because it later installs hooks into that object and expects this archive to meet them.
    return SessionArchive::create(
        root, {.name = "Weekly", .locale = "en-US", .backend = SpeechBackend::speech, .id = sessionID, .env = env});
}

TranscriptSegment segment(double start, double end, std::string text, std::optional<std::string> track = "mic",
                          std::optional<std::string> speaker = std::nullopt) {
    TranscriptSegment value;
    // The ID is the start cut to whole seconds, so a start of 5 gives "s5" and two segments
    // starting within the same second share an ID. Converting NaN or infinity to int is undefined
    // behaviour, hence the fixed ID for a start that is not finite.
    value.id = std::isfinite(start) ? "s" + std::to_string(static_cast<int>(start)) : std::string("s-nan");
    value.start = start;
    value.end = end;
    value.text = std::move(text);
    value.track = std::move(track);
    value.speakerID = std::move(speaker);
    return value;
}

// The defaults are fixed rather than taken from the clock, so transcript("t1") encodes to the same
// JSON each time it is called. The date matters where a session has no pointer, since the newest
// revision is then the current one.
Transcript transcript(const std::string& id, Date createdAt = sys_days{2024y / 3 / 1} + 10h,
                      std::vector<TranscriptSegment> segments = {segment(0, 1.5, "Hello")}) {
    Transcript value;
    value.id = id;
    value.createdAt = createdAt;
    value.source = "live";
    value.locale = "en-US";
    value.segments = std::move(segments);
    return value;
}

std::string exportOf(const fs::path& session, const std::string& ext) {
    return readFile(SessionPaths::exportFile(ext, session));
}

// Follows one writer from an empty session to a closed one: a save without exports, a save with
// them, a repeat, refused IDs, and calls made after the lock is released.
TEST(SessionArchiveTranscripts, SaveWritesTheRevisionThenMovesThePointer) {
    TemporaryFolder root;
    const auto archive = createIn(root.path());
    const auto session = archive->directory();
    EXPECT_EQ(SessionArchive::currentTranscriptID(session, testsupport::testEnv()), std::nullopt);

    archive->saveTranscript(transcript("t1"), false);
    EXPECT_EQ(SessionArchive::currentTranscriptID(session, testsupport::testEnv()), "t1");
    // The stored file must be exactly the encoded transcript, so a change to the encoding call on
    // either side shows up here.
    EXPECT_EQ(readFile(session / "transcripts/t1.json"), AurenJSON::encode(transcript("t1"), true));
    // The whole listing is compared, which also proves that no marker or temporary file stays
    // behind.
    EXPECT_EQ(namesIn(session / "transcripts"), (std::vector<std::string>{"current.json", "t1.json"}));
    // With false as the second argument the save moves the pointer but writes no export.
    EXPECT_EQ(namesIn(session / "exports"), std::vector<std::string>{});
    // Mode 0600 lets the owner read and write and gives nobody else access; it holds for the
    // pointer as well as the revision.
    EXPECT_EQ(permissionsOf(session / "transcripts/current.json"), 0600u);
    EXPECT_EQ(permissionsOf(session / "transcripts/t1.json"), 0600u);

    archive->saveTranscript(transcript("t2"), true);
    EXPECT_EQ(SessionArchive::currentTranscriptID(session, testsupport::testEnv()), "t2");
    const auto exports = SessionArchive::legacyExports(transcript("t2"), "Weekly");
    EXPECT_EQ(exportOf(session, "txt"), exports.at("txt"));
    EXPECT_EQ(exportOf(session, "md"), exports.at("md"));

    // Saving it again changes nothing.
    const std::string pointer = readFile(session / "transcripts/current.json");
    // A finished revision is refused even when its content is identical. The pointer's bytes are
    // compared before and after, so the refusal must leave them as they were.
    EXPECT_EQ(errorOf([&] { archive->saveTranscript(transcript("t2"), true); }), alreadyExists);
    EXPECT_EQ(readFile(session / "transcripts/current.json"), pointer);

    // A revision is stored as its ID plus ".json", so the ID "current" would land on the pointer
    // file, and the other spellings would do the same on a file system that ignores case. "a b"
    // shows that a space is refused as well. Both ways of saving must apply the same check.
    for (const char* id : {"Current", "CURRENT", "current", "a b"}) {
        EXPECT_EQ(errorOf([&] { archive->saveTranscript(transcript(id), false); }),
                  AurenError::invalidInput("Invalid transcript ID."));
        EXPECT_EQ(errorOf([&] { archive->saveTranscriptRevision(transcript(id)); }),
                  AurenError::invalidInput("Invalid transcript ID."));
    }
    // Releasing the lock closes the writer for good in this test, so this has to come after the
    // other saves. The ID t3 is valid and unused, which leaves the closed writer as the reason for
    // the refusal.
    archive->releaseLock();
    const auto closed = AurenError::invalidInput("Archive writer is closed.");
    EXPECT_EQ(errorOf([&] { archive->saveTranscript(transcript("t3"), false); }), closed);
    EXPECT_EQ(errorOf([&] { archive->saveTranscriptRevision(transcript("t3")); }), closed);
}

// Cuts the save off at every durability step in turn (a flush, a rename, an
// unlink failing) and repeats it: it always ends with the new revision
// current, the exports matching it and no marker left.
TEST(SessionArchiveTranscripts, ASaveCutOffAtAnyStepCompletesWhenRepeated) {
    // Differs from t0 in text, end time, track and speaker, so an export left over from t0 cannot
    // pass for the new one.
    const Transcript next = transcript("t1", sys_days{2024y / 3 / 1} + 11h, {segment(0, 2, "Next", "system", "S1")});
    std::size_t steps = 0;
    {
        TemporaryFolder root;
        SystemEnv env;
        const auto archive = createIn(root.path(), env);
        archive->saveTranscript(transcript("t0"), true);
        // A plan given no step to fail just records the steps, which tells the loop below how many
        // places there are to cut the save off.
        FaultPlan counting;
        // Installed after t0 is saved, so the count covers the second save alone. The loop must
        // set up the same way, or its step numbers would not line up with this count.
        const HooksInEnv hooks(env, {.faultPlan = &counting});
        archive->saveTranscript(next, true);
        steps = counting.steps().size();
    }
    // Without this, hooks that never reached the save would give zero steps and the loop would
    // pass without testing anything.
    ASSERT_GT(steps, 8u);

    for (std::size_t step = 0; step < steps; ++step) {
        TemporaryFolder root;
        SystemEnv env;
        const auto archive = createIn(root.path(), env);
        const auto session = archive->directory();
        archive->saveTranscript(transcript("t0"), true);
        bool cutOff = false;
        {
            // Fails just the one step with this index; the steps before it go through as in the
            // counting run.
            FaultPlan plan(std::set<int>{static_cast<int>(step)});
            const HooksInEnv hooks(env, {.faultPlan = &plan});
            LogCapture quiet;
            try {
                archive->saveTranscript(next, true);
            } catch (const AurenError&) {
                // Stays false when the save ended without an error, either because it got through
                // or because the failed step did not make it throw.
                cutOff = true;
            }
            // Until the pointer moves, readers keep seeing a complete revision.
            const auto current = SessionArchive::currentTranscriptID(session, env);
            ASSERT_TRUE(current == "t0" || current == "t1") << step;
        }
        // Runs after the inner block has ended, so the fault is no longer installed. If the first
        // attempt threw, this one must succeed; if it did not throw, a refusal is accepted, but
        // only with the "already exists" error.
        const auto repeat = errorOf([&] { archive->saveTranscript(next, true); });
        if (repeat) {
            // Only a save that had completed refuses the repeat.
            EXPECT_FALSE(cutOff) << "step " << step << ": " << repeat->what();
            EXPECT_EQ(repeat, alreadyExists) << step;
        }

        EXPECT_EQ(SessionArchive::currentTranscriptID(session, testsupport::testEnv()), "t1") << step;
        // The exact listing doubles as the check that the repeat removed current.pending.
        EXPECT_EQ(namesIn(session / "transcripts"), (std::vector<std::string>{"current.json", "t0.json", "t1.json"}))
            << step;
        EXPECT_EQ(readFile(session / "transcripts/t1.json"), AurenJSON::encode(next, true)) << step;
        // The exports must belong to the new transcript even if the first attempt stopped between
        // the text file and the Markdown file.
        const auto exports = SessionArchive::legacyExports(next, "Weekly");
        EXPECT_EQ(exportOf(session, "txt"), exports.at("txt")) << step;
        EXPECT_EQ(exportOf(session, "md"), exports.at("md")) << step;
        EXPECT_FALSE(hasTemporaryFile(session / "exports")) << step;
        EXPECT_FALSE(hasTemporaryFile(session / "transcripts")) << step;
    }
}

// Fails each call of each file of a save in turn (its temporary file cannot
// be made or written, or it cannot be published): the save stops at that
// file with its error, every file before it published and none after it,
// and no temporary file is left.
TEST(SessionArchiveTranscripts, AFileThatCannotBeWrittenStopsTheSaveThereAndLeavesNoTemporaryFile) {
    const Transcript next = transcript("t1", sys_days{2024y / 3 / 1} + 11h, {segment(0, 2, "Next", "system", "S1")});
    const auto oldExports = SessionArchive::legacyExports(transcript("t0"), "Weekly");
    const auto newExports = SessionArchive::legacyExports(next, "Weekly");
    // The files in the order the save publishes them.
    const std::vector<std::string> files{"current.pending", "t1.json", "transcript.txt", "transcript.md",
                                         "current.json"};
    const std::vector<std::pair<std::string, std::string>> calls{
        {"create", "Cannot create a temporary file for {file}: No space left on device."},
        {"write", "Cannot write {file}: No space left on device."},
        {"rename", "Cannot publish {file}: No space left on device."},
    };
    // Each pair of file and call gets a fresh session, so the leftovers of one failure cannot help
    // or hinder the next: five files with three calls make fifteen runs.
    for (std::size_t failing = 0; failing < files.size(); ++failing) {
        for (const auto& [call, message] : calls) {
            // Must match the name the hook receives exactly, for example "rename t1.json".
            const std::string failed = call + " " + files[failing];
            SCOPED_TRACE(failed);
            TemporaryFolder root;
            SystemEnv env;
            const auto archive = createIn(root.path(), env);
            const auto session = archive->directory();
            archive->saveTranscript(transcript("t0"), true);
            const std::string oldPointer = readFile(session / "transcripts/current.json");

            std::optional<AurenError> error;
            {
                // Inside this block "failing" means the hooks; after the block the name is the
                // loop index again, which is what the published lambda below uses.
                AtomicFile::Hooks failing;
                // A nonzero result makes the named call fail with that errno, and 0 lets the call
                // go ahead. ENOSPC is where "No space left on device" in the expected messages
                // comes from.
                failing.failCall = [&](const std::string& made) { return made == failed ? ENOSPC : 0; };
                const HooksInEnv hooks(env, failing);
                LogCapture quiet;
                error = errorOf([&] { archive->saveTranscript(next, true); });
            }
            ASSERT_TRUE(error);
            std::string expected = message;
            // The placeholder is six characters long, hence the 6. For "write" on t1.json the
            // result is "Cannot write t1.json: No space left on device."
            if (const auto at = expected.find("{file}"); at != std::string::npos) expected.replace(at, 6, files[failing]);
            EXPECT_EQ(error->message(), expected);

            // A file counts as published if it comes before the failing one in the save's order.
            // When transcript.txt fails, at index 2, current.pending and t1.json are published,
            // while transcript.txt, transcript.md and current.json are not.
            const auto published = [&](const std::string& file) {
                const auto at = std::find(files.begin(), files.end(), file) - files.begin();
                return static_cast<std::size_t>(at) < failing;
            };
            // The marker stays once it is published, since the save stops before removing it. The
            // repeat needs it to finish a revision that is already on disk.
            EXPECT_EQ(entryExists(session / "transcripts/current.pending"), published("current.pending"));
            EXPECT_EQ(entryExists(session / "transcripts/t1.json"), published("t1.json"));
            if (published("t1.json")) EXPECT_EQ(readFile(session / "transcripts/t1.json"), AurenJSON::encode(next, true));
            EXPECT_EQ(exportOf(session, "txt"), (published("transcript.txt") ? newExports : oldExports).at("txt"));
            EXPECT_EQ(exportOf(session, "md"), (published("transcript.md") ? newExports : oldExports).at("md"));
            // The pointer is last in the order, so whichever file fails it still holds its old
            // bytes and t0 stays current.
            EXPECT_EQ(readFile(session / "transcripts/current.json"), oldPointer);
            EXPECT_EQ(SessionArchive::currentTranscriptID(session, testsupport::testEnv()), "t0");
            EXPECT_FALSE(hasTemporaryFile(session / "transcripts"));
            EXPECT_FALSE(hasTemporaryFile(session / "exports"));

            // The hooks are gone by now, so the same save must finish from whatever the failure
            // left, be it nothing at all or everything but the pointer.
            archive->saveTranscript(next, true);
            EXPECT_EQ(SessionArchive::currentTranscriptID(session, testsupport::testEnv()), "t1");
            EXPECT_FALSE(entryExists(session / "transcripts/current.pending"));
        }
    }
}

// Lays out what a power loss left of a session as a session folder of its own.
fs::path sessionLeftBy(const PowerLossImage& image, const fs::path& root, const std::string& name) {
    const fs::path folder = root / name;
    fs::create_directories(folder);
    for (const auto& [relative, bytes] : image) {
        // An entry without bytes stands for a folder, so folders that held no files at that
        // instant are restored too.
        if (!bytes) {
            fs::create_directories(folder / relative);
            continue;
        }
        // Creates the parent here so that a file can be restored whether or not its folder has an
        // entry of its own.
        fs::create_directories((folder / relative).parent_path());
        // Binary mode keeps line endings as they are. The stream is a temporary, so it is flushed
        // and closed at the end of the statement, before a test reads the file.
        std::ofstream(folder / relative, std::ios::binary) << *bytes;
    }
    return folder;
}

// A power loss at any instant of a save: the session that comes back up has
// either the old or the new transcript current, and its revision complete.
TEST(SessionArchiveTranscripts, APowerLossDuringASaveLeavesTheOldOrTheNewTranscriptCurrent) {
    const Transcript next = transcript("t1", sys_days{2024y / 3 / 1} + 11h, {segment(0, 2, "Next", "system", "S1")});
    // The complete bytes expected for each ID, so a revision that is current but cut short fails
    // the comparison.
    const std::map<std::string, std::string> revisions{{"t0", AurenJSON::encode(transcript("t0"), true)},
                                                       {"t1", AurenJSON::encode(next, true)}};
    for (const bool withExports : {false, true}) {
        SCOPED_TRACE(withExports ? "with the legacy exports" : "without the legacy exports");
        TemporaryFolder root;
        SystemEnv env;
        const auto archive = createIn(root.path(), env);
        const auto session = archive->directory();
        archive->saveTranscript(transcript("t0"), withExports);
        // Created after t0 is saved, so each image should already hold a current transcript; the
        // checks below accept t0 or t1 but not an empty session.
        PowerLossHarness harness(session);
        harness.run([&](const SystemEnv& harnessEnv) {
            // The archive already works in env, so the harness's hooks have to be carried over
            // into env for the harness to observe the save.
            const HooksInEnv hooks(env, *harnessEnv.files.hooks);
            archive->saveTranscript(next, withExports);
        });
        const auto& images = harness.images();
        // Guards against a harness that recorded next to nothing, which would leave the loop with
        // little to check.
        ASSERT_GT(images.size(), 5u);

        TemporaryFolder restored;
        std::set<std::string> seen;
        for (std::size_t instant = 0; instant < images.size(); ++instant) {
            SCOPED_TRACE("instant " + std::to_string(instant));
            const auto folder = sessionLeftBy(images[instant], restored / std::to_string(instant),
                                              session.filename().string());
            std::optional<std::string> current;
            // The lambda passes the ID out through current, while errorOf reports a throw. Reading
            // a restored session must not fail at any instant.
            ASSERT_FALSE(errorOf([&] { current = SessionArchive::currentTranscriptID(folder,
                                                                                     testsupport::testEnv()); }));
            ASSERT_TRUE(current == "t0" || current == "t1");
            EXPECT_EQ(readFile(folder / "transcripts" / (*current + ".json")), revisions.at(*current));
            seen.insert(*current);
        }
        // Both IDs must turn up. Seeing one alone would mean the images missed the moment when the
        // pointer moved.
        EXPECT_EQ(seen, (std::set<std::string>{"t0", "t1"}));
        const auto& last = images.back();
        EXPECT_FALSE(last.contains("transcripts/current.pending"));
        // The last image must match the live pointer and hold no marker: once the save returns,
        // its result survives a power loss.
        EXPECT_EQ(last.at("transcripts/current.json"), readFile(session / "transcripts/current.json"));
    }
}

// A save followed by a status: the status is set once the save is complete,
// and each one's failure is told where the two calls in turn would tell it.
TEST(SessionArchiveTranscripts, ASaveThenStatusSetsTheStatusOnlyAfterACompleteSave) {
    // The two errors travel differently. saveTranscriptThenStatus throws when the save fails, but
    // returns the status's failure as an exception_ptr, because the transcript is already saved by
    // then and the caller has to be able to tell the two apart.
    struct Case {
        const char* name;
        std::string status;
        std::string failedCall;              // empty: none
        std::optional<std::string> thrown;   // the save's error
        std::optional<std::string> handed;   // the status's error
    };
    const std::vector<Case> cases{
        {"both", "recovered", "", std::nullopt, std::nullopt},
        {"the manifest cannot be made", "recovered", "create manifest.json", std::nullopt,
         "Cannot create a temporary file for manifest.json: No space left on device."},
        {"the manifest cannot be published", "recovered", "rename manifest.json", std::nullopt,
         "Cannot publish manifest.json: No space left on device."},
        {"the revision cannot be made", "recovered", "create t1.json",
         "Cannot create a temporary file for t1.json: No space left on device.", std::nullopt},
        {"the pointer cannot be published", "recovered", "rename current.json",
         "Cannot publish current.json: No space left on device.", std::nullopt},
        {"no status", "", "", std::nullopt, "Status is empty."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder root;
        SystemEnv env;
        const auto archive = createIn(root.path(), env);
        const auto session = archive->directory();
        archive->saveTranscript(transcript("t0"), false);
        // Kept as bytes, so that a status which was not set can be shown to have left the manifest
        // exactly as it was.
        const std::string manifest = readFile(session / "manifest.json");

        std::exception_ptr handed;
        std::optional<AurenError> thrown;
        {
            AtomicFile::Hooks failing;
            failing.failCall = [&](const std::string& call) { return call == c.failedCall ? ENOSPC : 0; };
            const HooksInEnv hooks(env, failing);
            LogCapture quiet;
            thrown = errorOf([&] { handed = archive->saveTranscriptThenStatus(transcript("t1"), c.status); });
        }
        EXPECT_EQ(thrown ? std::optional(thrown->message()) : std::nullopt, c.thrown);
        // An exception_ptr cannot be inspected directly, so it is rethrown inside errorOf to get
        // at its message. A null pointer throws nothing and yields no error.
        const auto handedError = errorOf([&] {
            if (handed) std::rethrow_exception(handed);
        });
        EXPECT_EQ(handedError ? std::optional(handedError->message()) : std::nullopt, c.handed);
        // A returned status error still means t1 is current; only a thrown save error leaves t0.
        EXPECT_EQ(SessionArchive::currentTranscriptID(session, testsupport::testEnv()), c.thrown ? "t0" : "t1");
        // True only when neither part failed, which is the case named "both".
        const bool set = !c.thrown && !c.handed;
        EXPECT_EQ(AurenJSON::decode<SessionManifest>(readFile(session / "manifest.json")).status,
                  set ? "recovered" : AurenJSON::decode<SessionManifest>(manifest).status);
        if (!set) EXPECT_EQ(readFile(session / "manifest.json"), manifest);
        EXPECT_FALSE(hasTemporaryFile(session));
        EXPECT_FALSE(hasTemporaryFile(session / "transcripts"));
        // The writer goes on from the manifest on disk.
        archive->finish("recovered", false);
        EXPECT_EQ(AurenJSON::decode<SessionManifest>(readFile(session / "manifest.json")).status, "recovered");
    }
}

// A power loss at any instant of a save followed by a status: the status is
// never durable before the new transcript is current.
TEST(SessionArchiveTranscripts, APowerLossNeverLeavesTheStatusOfASaveThatDidNotComplete) {
    TemporaryFolder root;
    SystemEnv env;
    const auto archive = createIn(root.path(), env);
    const auto session = archive->directory();
    archive->saveTranscript(transcript("t0"), false);
    PowerLossHarness harness(session);
    std::exception_ptr handed;
    harness.run([&](const SystemEnv& harnessEnv) {
        const HooksInEnv hooks(env, *harnessEnv.files.hooks);
        handed = archive->saveTranscriptThenStatus(transcript("t1"), "recovered");
    });
    // A null pointer means the status was set, so the images cover a run in which both parts
    // succeeded.
    EXPECT_FALSE(handed);
    const auto& images = harness.images();
    ASSERT_GT(images.size(), 5u);
    TemporaryFolder restored;
    bool sawSet = false;
    for (std::size_t instant = 0; instant < images.size(); ++instant) {
        SCOPED_TRACE("instant " + std::to_string(instant));
        const auto& image = images[instant];
        // Tests for the entry before reading it, so a missing manifest ends the test with a clear
        // failure instead of an exception from at().
        ASSERT_TRUE(image.contains("manifest.json") && image.at("manifest.json"));
        const bool set = AurenJSON::decode<SessionManifest>(*image.at("manifest.json")).status == "recovered";
        // Instants before the status is set say nothing about this rule, and the power-loss test
        // for plain saves covers the state of the pointer.
        if (!set) continue;
        sawSet = true;
        const auto folder = sessionLeftBy(image, restored / std::to_string(instant), session.filename().string());
        EXPECT_EQ(SessionArchive::currentTranscriptID(folder, testsupport::testEnv()), "t1");
        // The marker must be gone before the status is durable, so "recovered" never stands beside
        // a save that still looks unfinished.
        EXPECT_FALSE(image.contains("transcripts/current.pending"));
    }
    // Without this the loop could skip every image and still pass.
    EXPECT_TRUE(sawSet);
}

// An existing revision may be saved again only if the marker names its ID and the file holds the
// same transcript. Each condition is broken in turn, then both are met.
TEST(SessionArchiveTranscripts, ARepeatMustMatchTheRevisionAndTheMarker) {
    TemporaryFolder root;
    const auto archive = createIn(root.path());
    const auto session = archive->directory();
    archive->saveTranscript(transcript("t0"), false);
    // A save cut off after its revision: marker and revision, pointer unmoved.
    AtomicFile::write(AurenJSON::encode(TranscriptPointer{1, "t1", {}}, true), session / "transcripts/current.pending",
                      0600, testsupport::testEnv());
    // Stores the unchanged t1, so the first attempt below differs from it in the segment text
    // alone.
    AtomicFile::create(AurenJSON::encode(transcript("t1"), true), session / "transcripts/t1.json", 0600,
                       testsupport::testEnv());

    Transcript changed = transcript("t1");
    changed.segments[0].text = "Changed";
    EXPECT_EQ(errorOf([&] { archive->saveTranscript(changed, false); }), alreadyExists);
    // The refusal must keep the marker and the pointer, or the matching repeat at the end could no
    // longer finish the save.
    EXPECT_TRUE(entryExists(session / "transcripts/current.pending"));
    EXPECT_EQ(SessionArchive::currentTranscriptID(session, testsupport::testEnv()), "t0");

    // A marker naming another revision does not allow the repeat either.
    AtomicFile::write(AurenJSON::encode(TranscriptPointer{1, "t9", {}}, true), session / "transcripts/current.pending",
                      0600, testsupport::testEnv());
    EXPECT_EQ(errorOf([&] { archive->saveTranscript(transcript("t1"), false); }), alreadyExists);

    AtomicFile::write(AurenJSON::encode(TranscriptPointer{1, "t1", {}}, true), session / "transcripts/current.pending",
                      0600, testsupport::testEnv());
    // Marker and revision now both match, so the save picks up where it was cut off: it moves the
    // pointer and removes the marker.
    archive->saveTranscript(transcript("t1"), false);
    EXPECT_EQ(SessionArchive::currentTranscriptID(session, testsupport::testEnv()), "t1");
    EXPECT_FALSE(entryExists(session / "transcripts/current.pending"));
}

// The same call is made twice against a damaged pointer. The first time t1.json does not exist and
// the save replaces the pointer; the second time it does, and the save stops with an error about
// the pointer, not with "already exists".
TEST(SessionArchiveTranscripts, ADamagedPointerIsReplacedByANewSaveButStopsARepeat) {
    TemporaryFolder root;
    const auto archive = createIn(root.path());
    const auto session = archive->directory();
    writeFile(session / "transcripts/current.json", "{ damaged");
    archive->saveTranscript(transcript("t1"), false);
    EXPECT_EQ(SessionArchive::currentTranscriptID(session, testsupport::testEnv()), "t1");

    writeFile(session / "transcripts/current.json", "{ damaged");
    const auto error = errorOf([&] { archive->saveTranscript(transcript("t1"), false); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AurenError::Kind::invalidInput);
    // Only the opening of the message is compared, so its ending can change without breaking this
    // test.
    EXPECT_TRUE(std::string(error->what()).starts_with("transcripts/current.json is damaged or was not written by Murmel"))
        << error->what();
}

// saveTranscriptRevision adds a revision beside the current one, so it needs a current transcript
// first and is refused in an empty session.
TEST(SessionArchiveTranscripts, KeepingARevisionNeverMovesThePointer) {
    TemporaryFolder root;
    const auto archive = createIn(root.path());
    const auto session = archive->directory();
    EXPECT_EQ(errorOf([&] { archive->saveTranscriptRevision(transcript("k1")); }),
              AurenError::invalidInput("This session has no current transcript to keep another revision beside."));

    archive->saveTranscript(transcript("t1"), false);
    const std::string pointer = readFile(session / "transcripts/current.json");
    // Dated 2025, later than t1. If the date decided, k1 would become current; the pointer has to
    // win.
    archive->saveTranscriptRevision(transcript("k1", sys_days{2025y / 1 / 1}));
    EXPECT_EQ(readFile(session / "transcripts/current.json"), pointer);
    EXPECT_EQ(SessionArchive::currentTranscriptID(session, testsupport::testEnv()), "t1");
    // This k1 has the default date, so it differs from the stored one. The name alone is enough
    // for the refusal.
    EXPECT_EQ(errorOf([&] { archive->saveTranscriptRevision(transcript("k1")); }),
              AurenError::invalidInput("k1.json already exists and is never replaced."));
}

// The files are written directly, so the session has revisions but no pointer and its current one
// follows from the dates. Adding c, dated 12:00, would make c current; b, dated 11:00, must
// therefore be written into the pointer as part of the call.
TEST(SessionArchiveTranscripts, ALegacySessionPinsItsNewestRevisionBeforeKeepingAnother) {
    TemporaryFolder root;
    const auto archive = createIn(root.path());
    const auto session = archive->directory();
    writeFile(session / "transcripts/a.json", AurenJSON::encode(transcript("a", sys_days{2024y / 3 / 1} + 10h), true));
    writeFile(session / "transcripts/b.json", AurenJSON::encode(transcript("b", sys_days{2024y / 3 / 1} + 11h), true));
    archive->saveTranscriptRevision(transcript("c", sys_days{2024y / 3 / 1} + 12h));
    // Reads the pointer file itself, because currentTranscriptID could also give an answer without
    // one by picking the newest revision.
    const auto pointer = TranscriptPointer::read(session / "transcripts/current.json", "current.json", testsupport::testEnv());
    ASSERT_TRUE(pointer);
    EXPECT_EQ(pointer->transcriptID, "b");
    EXPECT_EQ(SessionArchive::currentTranscriptID(session, testsupport::testEnv()), "b");
    EXPECT_TRUE(entryExists(session / "transcripts/c.json"));
}

TEST(SessionArchiveTranscripts, WithoutAPointerTheNewestReadableRevisionCounts) {
    TemporaryFolder root;
    const auto archive = createIn(root.path());
    const auto session = archive->directory();
    // Both real candidates share this date, so the tie has to be settled by ID. b1 wins, the later
    // of the two whether or not case counts.
    const Date same = sys_days{2024y / 3 / 1} + 9h;
    writeFile(session / "transcripts/A1.json", AurenJSON::encode(transcript("A1", same), true));
    writeFile(session / "transcripts/b1.json", AurenJSON::encode(transcript("b1", same), true));
    // Never candidates: another ID inside, not a revision name, not readable.
    writeFile(session / "transcripts/x.json", AurenJSON::encode(transcript("y", same + 5h), true));
    writeFile(session / "transcripts/notes.txt", "later");
    writeFile(session / "transcripts/z.json", "{ damaged");
    // Dated later than the rest, so it would be chosen if its reserved name were accepted.
    writeFile(session / "transcripts/Current.json", AurenJSON::encode(transcript("Current", same + 9h), true));

    LogCapture log;
    EXPECT_EQ(SessionArchive::currentTranscriptID(session, testsupport::testEnv()), "b1");
    // The count is 2, for A1 and b1: files that are not candidates are left out of it as well as
    // out of the choice.
    EXPECT_EQ(log.messages("storage"),
              std::vector<std::string>{"Archive has 2 transcripts and no current pointer; using the newest"});

    // A session without a transcripts folder has no current transcript, and that is not an error.
    fs::remove_all(session / "transcripts");
    EXPECT_EQ(SessionArchive::currentTranscriptID(session, testsupport::testEnv()), std::nullopt);
    EXPECT_EQ(SessionArchive::legacyCurrentTranscriptID(session, testsupport::testEnv()), std::nullopt);
}

TEST(SessionArchiveTranscripts, ThePointerNeverNamesAMissingRevision) {
    TemporaryFolder root;
    const auto archive = createIn(root.path());
    const auto session = archive->directory();
    archive->saveTranscript(transcript("abc"), false);
    fs::rename(session / "transcripts/abc.json", root / "abc.json");
    // The link leads to a complete, valid revision, so following it would succeed. The test
    // requires a symbolic link to count as missing.
    fs::create_symlink(root / "abc.json", session / "transcripts/abc.json");
    EXPECT_EQ(errorOf([&] { SessionArchive::currentTranscriptID(session, testsupport::testEnv()); }),
              AurenError::incomplete("transcripts/current.json names a transcript revision that is missing."));

    // A plain file and a path that does not exist give the same error when passed as the session
    // folder.
    writeFile(root / "plain", "");
    const auto notFolder = AurenError::invalidInput("The session folder is missing or is not a regular folder.");
    EXPECT_EQ(errorOf([&] { SessionArchive::currentTranscriptID(root / "plain", testsupport::testEnv()); }), notFolder);
    EXPECT_EQ(errorOf([&] { SessionArchive::currentTranscriptID(root / "missing",
                                                                testsupport::testEnv()); }), notFolder);
}

TEST(SessionArchiveTranscripts, LegacyExportsAreByteForByte) {
    const auto exports = SessionArchive::legacyExports(transcript("t1"), "Weekly");
    EXPECT_EQ(exports.at("txt"), "Hello\n");
    // The three escaped bytes are an en dash in UTF-8. The literal is split after them because a
    // hex escape takes in every hex digit that follows, so the zeros of the time would become part
    // of it.
    EXPECT_EQ(exports.at("md"), "# Weekly\n\n### [00:00:00.000\xE2\x80\x93" "00:00:01.500] Source: mic\n\nHello\n\n");

    TranscriptSegment removed = segment(5, 6, "gone");
    // Setting the field is enough, even with a default value: the segment "gone" must appear in
    // neither export.
    removed.removed = TranscriptRemovedWords{};
    // Covers the awkward times. 3723.25 seconds is one hour, two minutes and 3.25 seconds, so it
    // prints as 01:02:03.250, while a negative or NaN start prints as question marks. The first
    // segment has no track and is shown as "unknown source".
    const Transcript mixed = transcript(
        "t2", {}, {segment(-1, 3723.25, "One", std::nullopt, "S1"), removed,
                   segment(std::numeric_limits<double>::quiet_NaN(), 7, "Two", "system")});
    // Segment texts are joined by one space, with no extra gap where the removed segment stood,
    // and the file ends in a newline.
    EXPECT_EQ(SessionArchive::legacyExports(mixed, "Plan").at("txt"), "One Two\n");
    EXPECT_EQ(SessionArchive::legacyExports(mixed, "Plan").at("md"),
              "# Plan\n\n"
              "### [??:??:??.???\xE2\x80\x93" "01:02:03.250] Source: unknown source\n\n"
              "Speaker label (not verified identity): S1\n\nOne\n\n"
              "### [??:??:??.???\xE2\x80\x93" "00:00:07.000] Source: system\n\nTwo\n\n");
    // The explicit empty list overrides the default "Hello" segment. With nothing to print, the
    // Markdown keeps its heading and the text file is a single newline.
    const auto empty = SessionArchive::legacyExports(transcript("t3", {}, {}), "Empty");
    EXPECT_EQ(empty.at("md"), "# Empty\n\n");
    EXPECT_EQ(empty.at("txt"), "\n");
}

}  // namespace SessionArchiveTranscriptsTests
}  // namespace auren
