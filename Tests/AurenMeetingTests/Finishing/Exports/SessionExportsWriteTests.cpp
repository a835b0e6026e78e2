/*
 * Checks writing the export files of a whole session: rendering the current transcript, keeping
 * hand-edited files, and stopping or failing at each step. A write first stores a record with the
 * new digests as pending, then replaces transcript.md, transcript.json and transcript.txt in that
 * order, then stores the final record. That order lets a later write recognise whatever a stopped
 * one left behind. ExportSession provides a session at revision R1, and ExportRewrite adds a
 * finished write and a newer revision R2. The last part covers questions about the state of the
 * files and a sweep of faults over the whole write.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/SHA256.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONEncodingError.hpp"
#include "AurenCore/Session/MeetingInfo.hpp"
#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingSummaryKey.hpp"
#include "AurenSpeakers/Export/TranscriptExporter.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"
#include "LiveSessionTestSupport.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/FaultSweep.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/PowerLossHarness.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SessionExportsWriteTests {

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::errorOf;
using testsupport::permissionsOf;
using testsupport::readFile;
using testsupport::writeFile;

// Copies of edited files carry the time in their names, so the tests need a known instant to
// predict them. Transcripts and speaker data use the same value as their creation time.
const Date copyTime = dateFromUnixSeconds(1'700'000'000);

// Revisions differ in their id and in the words of one segment, so a search for the words in an
// export file tells which revision it shows. The segment is seg-1 in each of them, the id the
// speaker turns refer to.
Transcript revision(const std::string& id, const std::string& text) {
    Transcript t;
    t.id = id;
    t.createdAt = copyTime;
    t.locale = "en-US";
    t.segments.push_back(testsupport::segment("seg-1", 0, 3, text));
    return t;
}

// The host's environment with its wall clock stopped at copyTime.
SystemEnv copyClock() {
    // The other services stay as the defaults, so files are really written to disk.
    SystemEnv env;
    env.wallNow = [] { return copyTime; };
    return env;
}

// A session made by the archive with transcript R1, people read from an
// empty support folder, and the copy clock fixed in the services its writes
// are given.
class ExportSession : public ::testing::Test {
protected:
    // Members are built in the order they are declared. The folder must exist before the
    // environment variable can name it, and the variable is set before the session fixture is
    // made, so nothing reads the real support folder of the person running the tests.
    testsupport::TemporaryFolder support;
    testsupport::EnvironmentScope supportDir{"AUREN_SUPPORT_DIR", support.path().string()};
    testsupport::LiveSessionFixture fixture;
    const SystemEnv env = copyClock();
    // The services keep a reference to env, which one test checks by its address, so env is
    // declared first and outlives them.
    SessionExports::Services services{.summaries = {}, .env = env};

    // The transcript is saved but nothing is exported yet, so each test chooses the state of
    // exports/ before its first write.
    void SetUp() override { publish(revision("R1", "one two three")); }

    const fs::path& session() const { return fixture.session(); }
    fs::path exportFile(const std::string& ext) const { return SessionPaths::exportFile(ext, session()); }
    fs::path recordFile() const { return SessionPaths::generatedExports(session()); }
    void publish(const Transcript& t) { fixture.archive()->saveTranscript(t, false); }

    // Uses an empty map of people's names. With the empty support folder the own name comes out as
    // "Me", which is why other tests pass "Me" when they render or compare by hand.
    ExportWriteResult write() { return SessionExports::regenerate(session(), {}, true, services); }

    // Replaces an export file the program made read-only.
    void edit(const std::string& ext, const std::string& bytes) {
        // A file with mode 0400 cannot be opened for writing by an ordinary user, but removing it
        // needs permission on the folder alone.
        fs::remove(exportFile(ext));
        writeFile(exportFile(ext), bytes);
    }
    // Decodes the file directly, without the checks of readRecordChecked, so a test sees exactly
    // what was stored.
    SessionExports::GeneratedRecord record() const {
        return AurenJSON::decode<SessionExports::GeneratedRecord>(readFile(recordFile()));
    }
    // Every entry of exports/ with its bytes (folders as "<folder>").
    std::map<std::string, std::string> exportsListing() const {
        // Comparing two of these maps finds an added, removed or changed entry, the record
        // included, so one equality can show that a write touched nothing.
        std::map<std::string, std::string> listing;
        for (const auto& entry : fs::directory_iterator(SessionPaths::exports(session()))) {
            listing[entry.path().filename().string()] =
                entry.is_directory() ? "<folder>" : readFile(entry.path());
        }
        return listing;
    }
    fs::path copyNamed(const std::string& suffix) const {
        // The first copy gets the bare stamp, such as edited-<stamp>.md. Later ones put a number
        // before the extension, so the suffix passed here is then "-2.md".
        return SessionPaths::exports(session()) / ("edited-" + SessionExports::copyStamp(copyTime) + suffix);
    }
};

TEST_F(ExportSession, FirstWriteMakesPrivateFilesAndRecordAndASecondChangesNothing) {
    const ExportWriteResult first = write();
    // The result lists the files in the order they are written, the same order the stopped writes
    // below depend on.
    EXPECT_EQ(first.written, (std::vector<fs::path>{exportFile("md"), exportFile("json"), exportFile("txt")}));
    EXPECT_TRUE(first.movedAside.empty());
    EXPECT_FALSE(first.includesSummary);
    EXPECT_EQ(permissionsOf(SessionPaths::exports(session())), 0700u);
    EXPECT_EQ(permissionsOf(recordFile()), 0600u);
    std::map<std::string, std::string> digests;
    for (const std::string ext : {"md", "json", "txt"}) {
        EXPECT_EQ(permissionsOf(exportFile(ext)), 0400u) << ext;
        // The digest is computed from the bytes on disk, so the record is checked against the
        // files and not against a second rendering.
        digests["transcript." + ext] = SHA256::hex(readFile(exportFile(ext)));
    }
    EXPECT_NE(readFile(exportFile("txt")).find("one two three"), std::string::npos);
    const auto firstRecord = record();
    EXPECT_EQ(firstRecord.files, digests);
    // A finished write clears pending. A record that still had it would say that a write is under
    // way.
    EXPECT_FALSE(firstRecord.pending);
    EXPECT_FALSE(firstRecord.echoMask);

    const auto before = exportsListing();
    // The second write finds the files named in the record and takes none of them for an edit. The
    // listing also covers the record, so its bytes must come out the same as well.
    const ExportWriteResult second = write();
    EXPECT_TRUE(second.movedAside.empty());
    EXPECT_EQ(exportsListing(), before);
}

TEST_F(ExportSession, EditedFilesAreKeptOnceAndAnEditEqualToTheRenderingIsNot) {
    write();
    const std::string rendered = readFile(exportFile("md"));
    // The digest of this text is not in the record, which is what marks the file as edited by
    // hand.
    edit("md", "# My notes\n");
    const ExportWriteResult result = write();
    ASSERT_EQ(result.movedAside, std::vector<fs::path>{copyNamed(".md")});
    EXPECT_EQ(readFile(copyNamed(".md")), "# My notes\n");
    // The copy belongs to the user and can be changed, so it has mode 0600 and not the 0400 of a
    // generated file.
    EXPECT_EQ(permissionsOf(copyNamed(".md")), 0600u);
    EXPECT_EQ(readFile(exportFile("md")), rendered);

    // Another edit kept within the same second takes the next name.
    edit("md", "# Second notes\n");
    // The clock stands still and the first copy already holds the bare name, so this one moves on
    // to "-2".
    EXPECT_EQ(write().movedAside, std::vector<fs::path>{copyNamed("-2.md")});
    EXPECT_EQ(readFile(copyNamed("-2.md")), "# Second notes\n");

    // Bytes the program would write anyway are no edit.
    edit("md", rendered);
    // The file was replaced by hand, but its bytes are the same as the program's own, so there is
    // nothing to keep.
    EXPECT_TRUE(write().movedAside.empty());
}

TEST_F(ExportSession, CopyNamesStopAtAFolderAndAfterAThousand) {
    fs::create_directories(SessionPaths::exports(session()));
    // A folder at the first name ends the search with an error, and the check below shows that
    // "-2" was not tried. An existing file makes the search go on to the next number.
    fs::create_directory(copyNamed(".txt"));
    EXPECT_TRUE(errorOf([&] { SessionExports::moveAside("x", ExportFormat::txt, session(), env); }));
    EXPECT_FALSE(fs::exists(copyNamed("-2.txt")));

    writeFile(copyNamed(".md"), "taken");
    // The bare name and the numbers 2 to 1000 make a thousand taken names. The search gives up
    // there with an error and overwrites none of them.
    for (int n = 2; n <= 1000; ++n) writeFile(copyNamed("-" + std::to_string(n) + ".md"), "taken");
    const auto error = errorOf([&] { SessionExports::moveAside("x", ExportFormat::md, session(), env); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AurenError::Kind::io);
    EXPECT_EQ(error->message(), "Cannot find a free name to keep the edited transcript.md.");
}

TEST_F(ExportSession, CopyStampIsDateAndTime) {
    // The shape alone is checked, eight digits, a hyphen and six digits, so the test holds in any
    // time zone.
    EXPECT_TRUE(std::regex_match(SessionExports::copyStamp(copyTime), std::regex("[0-9]{8}-[0-9]{6}")));
}

TEST_F(ExportSession, ARecordFromANewerVersionBlocksTheWrite) {
    fs::create_directories(SessionPaths::exports(session()));
    // This file is unknown to any record, so a write that went ahead would move it aside and
    // replace it. The unchanged listing shows that the record is read before files are touched.
    writeFile(exportFile("md"), "# hand made\n");
    writeFile(recordFile(), R"({"schemaVersion":2,"files":{}})");
    const auto before = exportsListing();
    const auto error = errorOf([&] { write(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(),
              "exports/.generated.json was written by a newer version of Murmel; update Murmel to read it.");
    EXPECT_EQ(exportsListing(), before);
}

TEST_F(ExportSession, WithoutAUsableRecordOlderOutputIsRecognisedAndEverythingElseKept) {
    // These are the texts in the older form for the same transcript and meeting name. Without a
    // usable record, a file that equals one of them is recognised by its content as the program's
    // own.
    const auto legacy = SessionArchive::legacyExports(revision("R1", "one two three"),
                                                      SessionArchive::readManifest(session(),
                                                                                   testsupport::testEnv()).name);
    struct Case {
        const char* what;
        std::optional<std::string> record;
        bool logged;
    };
    const std::vector<Case> cases = {
        {"no record", std::nullopt, false},
        {"damaged record", std::string(R"({"schemaVersion":1,"files":{"transcript.md":")") +
                               std::string(64, 'A') + "\"}}",
         true},
        {"version 0", std::string(R"({"schemaVersion":0,"files":{}})"), true},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty folder. A copy left by the case before would hold the
        // bare name, and the expected copy would then be numbered.
        fs::remove_all(SessionPaths::exports(session()));
        fs::create_directories(SessionPaths::exports(session()));
        writeFile(exportFile("md"), legacy.at("md"));
        writeFile(exportFile("txt"), legacy.at("txt"));
        // This is not what the program would have written for the transcript, so it must be kept
        // as a copy while the other two files are replaced.
        writeFile(exportFile("json"), "{}");
        if (c.record) writeFile(recordFile(), *c.record);
        LogCapture capture;
        const ExportWriteResult result = write();
        EXPECT_EQ(result.movedAside, std::vector<fs::path>{copyNamed(".json")}) << c.what;
        EXPECT_EQ(readFile(copyNamed(".json")), "{}") << c.what;
        // Each case logs one message. A record that is present but unusable adds a second, while a
        // missing record is normal and adds none.
        EXPECT_EQ(capture.messages("postprocess").size(), c.logged ? 2u : 1u) << c.what;
        EXPECT_TRUE(record().isValid()) << c.what;
    }
}

TEST_F(ExportSession, FilesOfAnInterruptedWriteAreReplacedWithoutCopies) {
    write();
    const std::string oldMarkdown = readFile(exportFile("md"));
    publish(revision("R2", "four five six"));
    // Rendered while R2 is the current transcript and with the own name "Me", to get the bytes a
    // real write to R2 would have produced.
    const auto newItems = SessionExports::renderAll(SessionExports::prepareDocument(
        session(), {}, true, std::string("Me"), std::optional<MeetingSummaryRecord>{}, {.summaries = {}, .env = testsupport::testEnv()}).document);
    // A write to R2 stopped after replacing transcript.md; then R3 arrives.
    SessionExports::GeneratedRecord interrupted;
    // The final map keeps R1's digests and pending gets R2's, as the record stands in the middle
    // of a write.
    interrupted.files = record().files;
    interrupted.pending = SessionExports::digestsByName(newItems);
    // The first item is the Markdown text. The folder now mixes revisions: transcript.md shows R2,
    // while the JSON and text files still show R1.
    edit("md", newItems.front().second);
    fs::remove(recordFile());
    writeFile(recordFile(), AurenJSON::encode(interrupted, true));
    publish(revision("R3", "seven eight"));
    EXPECT_NE(readFile(exportFile("md")), oldMarkdown);
    // By now R3 is current, so no file equals the new rendering. They are recognised by the record
    // alone: transcript.md through pending, the other two through files.
    EXPECT_TRUE(write().movedAside.empty());
    EXPECT_NE(readFile(exportFile("txt")).find("seven eight"), std::string::npos);
}

TEST_F(ExportSession, ALinkAtAnExportFileFailsTheWriteBeforeAnythingIsReplaced) {
    write();
    // A write that got through would move this edit aside. Finding it in place afterwards shows
    // that the write failed before it changed anything.
    edit("txt", "hand edit");
    const std::string recordBefore = readFile(recordFile());
    fs::remove(exportFile("md"));
    writeFile(session() / "elsewhere.md", "outside");
    // Following the link would overwrite a file outside exports/, so elsewhere.md is checked for
    // its old content below.
    fs::create_symlink(session() / "elsewhere.md", exportFile("md"));
    // With a new revision each file would have to change, so a partial write could not go
    // unnoticed.
    publish(revision("R2", "four five six"));
    EXPECT_TRUE(errorOf([&] { write(); }));
    EXPECT_EQ(readFile(exportFile("txt")), "hand edit");
    EXPECT_EQ(readFile(session() / "elsewhere.md"), "outside");
    EXPECT_EQ(readFile(recordFile()), recordBefore);
}

// The second write of each test below replaces R1's files with R2's.
class ExportRewrite : public ExportSession {
protected:
    void SetUp() override {
        ExportSession::SetUp();
        // Exports R1 before R2 is published, so the tests start with complete old files, a final
        // record and a newer transcript waiting.
        write();
        for (const std::string ext : {"md", "json", "txt"}) before[ext] = readFile(exportFile(ext));
        recordBefore = readFile(recordFile());
        publish(revision("R2", "four five six"));
    }

    // Calls regenerateLocked directly because the check can be passed there. The speaker lock is
    // taken here, around the call, and the own name matches the one write() uses, so the
    // renderings are the same.
    ExportWriteResult writeWith(const SessionExports::WriteCheck& check) {
        return SessionArchive::withSpeakerLock(session(), std::chrono::seconds(2), testsupport::testEnv(), [&] {
            return SessionExports::regenerateLocked(
                session(), {.selfName = std::string("Me"), .check = check, .services = services});
        });
    }
    // The formats whose file holds R2's words.
    std::vector<std::string> rewritten() const {
        std::vector<std::string> formats;
        for (const std::string ext : {"md", "json", "txt"}) {
            const std::string now = readFile(exportFile(ext));
            // The comparison is with R1's whole bytes, so any difference counts as rewritten, not
            // just the new words.
            if (now != before.at(ext)) formats.push_back(ext);
        }
        return formats;
    }

    // Back to R1's files and record.
    void restore() {
        // The archive itself stays at R2, so the next write again has three files to replace.
        for (const std::string ext : {"md", "json", "txt"}) edit(ext, before.at(ext));
        fs::remove(recordFile());
        writeFile(recordFile(), recordBefore);
    }
    // After a write that stopped: the formats given were replaced, the
    // others not; the record is in progress or as it was; no temporary file.
    void expectStopped(const std::vector<std::string>& replaced, bool recordInProgress) {
        // The list is in writing order, so a file replaced out of turn fails here as well as a
        // missing one.
        EXPECT_EQ(rewritten(), replaced);
        if (recordInProgress) {
            // A pending map alone shows the in-progress state. Without it the record must still be
            // R1's, byte for byte.
            EXPECT_TRUE(record().pending);
        } else {
            EXPECT_EQ(readFile(recordFile()), recordBefore);
        }
        EXPECT_FALSE(testsupport::hasTemporaryFile(SessionPaths::exports(session())));
    }

    // R1's files by extension and its record, captured once in SetUp and used both to compare and
    // to restore.
    std::map<std::string, std::string> before;
    std::string recordBefore;
};

TEST_F(ExportRewrite, AStoppedWriteKeepsWhatItReplacedAndLeavesNoTemporaryFile) {
    // The check runs before anything is touched, before the in-progress
    // record, before each file and before the final record.
    struct Case {
        int stopAt;
        std::vector<std::string> replaced;
        bool recordInProgress;
    };
    // Stopping at call 4 comes after the in-progress record and transcript.md were written and
    // before transcript.json, so md alone is replaced. At call 6 the three files are new, but the
    // record is still pending because the final one was not stored.
    const std::vector<Case> cases{
        {1, {}, false},
        {2, {}, false},
        {3, {}, true},
        {4, {"md"}, true},
        {5, {"md", "json"}, true},
        {6, {"md", "json", "txt"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("stopped at call " + std::to_string(c.stopAt));
        restore();

        int calls = 0;
        const auto error = errorOf([&] {
            writeWith([&] {
                // The exception is the way a check stops the write. It passes through
                // regenerateLocked unchanged, so the caller sees this very message.
                if (++calls == c.stopAt) throw AurenError::io("stopped");
            });
        });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(), "stopped");
        expectStopped(c.replaced, c.recordInProgress);
    }

    // There is no restore before this run. It starts from the last case, with new files and a
    // pending record, and must still ask the check six times and finish with a final record.
    int calls = 0;
    const ExportWriteResult done = writeWith([&] { ++calls; });
    EXPECT_EQ(calls, 6);
    EXPECT_EQ(done.written.size(), 3u);
    EXPECT_FALSE(record().pending);
}

TEST_F(ExportRewrite, AFileThatCannotBeWrittenStopsTheWriteAtItsTurnWithItsOwnError) {
    struct Case {
        std::string file;  // whose temporary file cannot be made
        std::vector<std::string> replaced;
        bool recordInProgress;
    };
    // The in-progress record is the first thing written, so failing to create .generated.json
    // leaves the old files and the old record. Failing on transcript.json comes after the record
    // and transcript.md, so md alone is new.
    const std::vector<Case> cases{
        {".generated.json", {}, false},
        {"transcript.md", {}, true},
        {"transcript.json", {"md"}, true},
        {"transcript.txt", {"md", "json"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        restore();

        AtomicFile::Hooks hooks;
        // The hook gets each file step as a text such as "create transcript.md". Returning ENOSPC
        // makes that step fail with this error, and 0 lets it go on.
        hooks.failCall = [&](const std::string& call) { return call == "create " + c.file ? ENOSPC : 0; };
        // The hooks are added to the fixture's own env, so the clock stays stopped at copyTime.
        const SystemEnv hooked = testsupport::envWithHooks(hooks, env);
        const auto error = errorOf([&] {
            SessionExports::regenerate(session(), {}, true, {.summaries = services.summaries, .env = hooked});
        });
        ASSERT_TRUE(error);
        // The message names the final file and not the temporary one, and ends with the system's
        // text for ENOSPC.
        EXPECT_EQ(error->message(), "Cannot create a temporary file for " + c.file + ": No space left on device.");
        expectStopped(c.replaced, c.recordInProgress);
    }
}

TEST_F(ExportRewrite, APowerLossLeavesOnlyFilesTheRecordKnows) {
    testsupport::PowerLossHarness harness(SessionPaths::exports(session()));
    harness.run([&](const SystemEnv& watched) {
        // The harness's file hooks are put into the fixture's environment, so the write is watched
        // while its clock stays stopped.
        SystemEnv hooked = env;
        hooked.files.hooks = watched.files.hooks;
        SessionExports::regenerate(session(), {}, true, {.summaries = services.summaries, .env = hooked});
    });
    const auto& images = harness.images();
    // More than one image is needed for the loop to look at states from the middle of the write.
    ASSERT_GT(images.size(), 1u);
    for (std::size_t instant = 0; instant < images.size(); ++instant) {
        SCOPED_TRACE("instant " + std::to_string(instant));
        const auto& image = images[instant];
        // Old files and a record were there before the write started, so at each instant the name
        // must exist and also have its content.
        ASSERT_TRUE(image.contains(".generated.json") && image.at(".generated.json"));
        const auto stored = AurenJSON::decode<SessionExports::GeneratedRecord>(*image.at(".generated.json"));
        for (const std::string ext : {"md", "json", "txt"}) {
            const std::string name = "transcript." + ext;
            ASSERT_TRUE(image.contains(name) && image.at(name)) << name;
            const std::string digest = SHA256::hex(*image.at(name));
            // A final record names exactly the bytes there; while a write is
            // under way, the old or the new ones.
            const bool known = stored.files.at(name) == digest ||
                               (stored.pending && stored.pending->at(name) == digest);
            // Files are replaced after the pending digests are stored and before the final record
            // is. If either step reached the disk out of order, some instant would show a file
            // that neither map knows.
            EXPECT_TRUE(known) << name;
        }
    }
    // The last image must equal the files as they are now, which means that a finished write is
    // already durable when regenerate returns.
    const auto& last = images.back();
    for (const std::string ext : {"md", "json", "txt"}) {
        EXPECT_EQ(*last.at("transcript." + ext), readFile(exportFile(ext))) << ext;
    }
    EXPECT_NE(readFile(exportFile("txt")).find("four five six"), std::string::npos);
}

TEST_F(ExportSession, ABusySpeakerLockReadsNothing) {
    // The lock is held by a separate process until the holder goes out of scope, as when a second
    // program is saving speaker labels.
    const testsupport::LockHolderProcess holder(session() / ".speakers.lock");
    const auto error = errorOf([&] { write(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "Speaker labels are being saved by another Murmel window or command; try again.");
    // The write gives up before it makes any file or record, so a busy session looks the same as
    // one that was never exported.
    EXPECT_FALSE(SessionExports::hasTranscriptFiles(session()));
    EXPECT_FALSE(fs::exists(recordFile()));
}

TEST_F(ExportSession, HeadingAndSummaryFollowTheNameAndTheSummaryRecord) {
    MeetingSummaryRecord summary{.transcriptID = "R1",
                                 .title = "Budget review",
                                 .summary = "We agreed.",
                                 .points = {"Point"},
                                 .actions = {"Act"}};
    summary.model = "llama";
    // An empty digest is set on purpose: an absent one would never match the key, while "" equals
    // the digest the bound key function returns.
    summary.namesDigest = "";
    // The key is bound to match any names, so that only the name and the
    // record decide here.
    std::optional<Date> judgedAt;
    const SystemEnv* readWith = nullptr;
    // The first function supplies the summary record and notes the clock value and environment it
    // was given. The second builds the key from the document's own transcript id. The first
    // captures by reference, so later changes to summary take effect at the next write.
    services.summaries = {
        [&](const fs::path&, const std::string&, Date now, const SystemEnv& env) {
            judgedAt = now;
            readWith = &env;
            return std::optional<MeetingSummaryRecord>(summary);
        },
        [](const ExportDocument& document, const std::string&) {
            return SessionExports::SummaryKey{document.transcript.id, ""};
        }};
    // Rewrites meeting.json from the manifest with just the source of the name changed, so the
    // name stays the same while its right to the heading changes.
    const auto nameFrom = [&](const MeetingNameSource& source) {
        const auto manifest = SessionArchive::readManifest(session(), testsupport::testEnv());
        MeetingInfo info = MeetingInfo::inferred(manifest.id, manifest.source, manifest.createdAt);
        info.nameSource = source;
        writeFile(session() / "meeting.json", AurenJSON::encode(info, true));
    };
    nameFrom(MeetingNameSource::defaultName);
    const auto firstLine = [&] {
        const std::string md = readFile(exportFile("md"));
        return md.substr(0, md.find('\n'));
    };
    EXPECT_TRUE(write().includesSummary);
    EXPECT_EQ(firstLine(), "# Budget review");
    EXPECT_EQ(judgedAt, copyTime) << "the summary is judged on the services' clock";
    // The addresses are compared, which shows that the reader was given the very environment of
    // the services and not a copy.
    EXPECT_EQ(readWith, &services.env.get()) << "and read through the services' file steps";

    nameFrom(MeetingNameSource::user);
    // The user's name takes the heading back, but the summary itself is still in the files.
    EXPECT_TRUE(write().includesSummary);
    EXPECT_EQ(firstLine(), "# Standup");

    nameFrom(MeetingNameSource::defaultName);
    // The source is the default again, so the empty title is the reason that the meeting name is
    // shown.
    summary.title = "";
    write();
    EXPECT_EQ(firstLine(), "# Standup");

    summary.title = "Budget review";
    // The key holds R1, the current transcript, so a record for R0 drops out as a whole: no
    // summary, and no title for the heading.
    summary.transcriptID = "R0";
    EXPECT_FALSE(write().includesSummary);
    EXPECT_EQ(firstLine(), "# Standup");
}

// Speaker run-1 on R1: one speaker, turns over words 0-2 and 2-3 of seg-1.
void labelFirstRevision(const fs::path& session, const std::string& sessionID) {
    // The run is stored before the head that points to it, so the head names a run that exists.
    SessionSpeakerStore::writeRun(
        testsupport::oneSpeakerRun("run-1", sessionID, copyTime,
                                   {testsupport::speakerTurn("T1", "mic", 0, 2, "S1", "c1", {{"seg-1", 0, 2}}),
                                    testsupport::speakerTurn("T2", "mic", 2, 3, "S1", "c1", {{"seg-1", 2, 3}})}),
        session, testsupport::testEnv());
    SessionSpeakerStore::writeHead(SpeakerHead{1, "run-1", copyTime}, session, testsupport::testEnv());
}

TEST_F(ExportSession, OnAWorkerThreadTheStoredSummaryIsExportedWhileItsNamesAreCurrent) {
    // S1, linked to p1, speaks every turn; the prompt never shows the own name.
    DiarizationRun run =
        testsupport::oneSpeakerRun("run-1", fixture.id(), copyTime,
                                   {testsupport::speakerTurn("T1", "mic", 0, 2, "S1", "c1", {{"seg-1", 0, 2}}),
                                    testsupport::speakerTurn("T2", "mic", 2, 3, "S1", "c1", {{"seg-1", 2, 3}})});
    SessionSpeakerStore::writeRun(run, session(), testsupport::testEnv());
    SessionSpeakerStore::writeHead(SpeakerHead{1, "run-1", copyTime}, session(), testsupport::testEnv());
    // The edit ties speaker S1 to profile p1. The name shown for p1 then comes from the map given
    // to regenerate, so the test can rename the person without touching the session.
    SpeakerEdit link;
    link.id = "E1";
    link.baseRunID = "run-1";
    link.at = copyTime;
    link.source = "cli";
    link.action = SpeakerEditAction{SpeakerEditAction::LinkProfile{"S1", "p1"}};
    SessionSpeakerStore::appendEdits({link}, session(), testsupport::testEnv());
    const auto manifest = SessionArchive::readManifest(session(), testsupport::testEnv());
    MeetingInfo info = MeetingInfo::inferred(manifest.id, manifest.source, manifest.createdAt);
    // A default name lets the summary title become the heading, which is how the Markdown check
    // below sees that the summary was used.
    info.nameSource = MeetingNameSource::defaultName;
    writeFile(session() / "meeting.json", AurenJSON::encode(info, true));

    const std::map<std::string, std::string> bob{{"p1", "Bob"}};
    MeetingSummaryRecord summary = MeetingSummaryRecord::made({.sessionID = fixture.id(),
                                                               .transcriptID = "R1",
                                                               .title = "Budget review",
                                                               .summary = "We agreed on the numbers.",
                                                               .points = {"Hire two people"},
                                                               .model = "llama",
                                                               .createdAt = copyTime});
    // The digest is computed for the name map holding "Bob", while the self name given here is
    // "Ann". The exports below do not use that own name and the summary must still match, because
    // it does not appear in the prompt.
    summary.namesDigest = MeetingSummaryKey::loadChecked(session(), bob, true, "Ann",
                                                         testsupport::testEnv()).namesDigest;
    writeFile(SessionPaths::summary(session()), AurenJSON::encode(summary, true));

    // With the program's own summaries the export files read summary.json
    // and key the document themselves.
    const auto regenerateWithOwnSummaries = [&](const std::map<std::string, std::string>& names) {
        // Empty summaries select the built-in reading and keying, unlike the test above, which
        // binds its own functions.
        return SessionExports::regenerate(session(), names, true, {.summaries = {}, .env = testsupport::testEnv()});
    };
    EXPECT_TRUE(regenerateWithOwnSummaries(bob).includesSummary);
    const std::string md = readFile(exportFile("md"));
    EXPECT_EQ(md.substr(0, md.find('\n')), "# Budget review");
    EXPECT_NE(md.find("We agreed on the numbers."), std::string::npos);

    // The same profile now has another name, so the key gets a different digest. The stored
    // summary mentions people by outdated names and is left out of the files.
    EXPECT_FALSE(regenerateWithOwnSummaries({{"p1", "Robert"}}).includesSummary);
    EXPECT_EQ(readFile(exportFile("md")).find("We agreed on the numbers."), std::string::npos);
}

TEST_F(ExportSession, AChangedTranscriptShowsTheNewestWordsWithoutSpeakers) {
    labelFirstRevision(session(), fixture.id());
    const auto speakersOf = [&] {
        // A document without a speakers member reads as an empty array, so the checks work whether
        // the member is absent or empty.
        return AurenJSON::parse(readFile(exportFile("json"))).value("speakers", json::array());
    };
    write();
    // Shows that the labels do reach the files at first. Without this, the empty list after R2
    // could mean that they were never applied.
    EXPECT_FALSE(speakersOf().empty());

    publish(revision("R2", "four five six"));
    const ExportWriteResult result = write();
    ASSERT_TRUE(result.diagnostics);
    EXPECT_TRUE(result.diagnostics->transcriptChanged);
    // The turns point into the words of R1. Placed on R2 they could credit words to the wrong
    // speaker, so the files show the new words with no speakers.
    EXPECT_TRUE(speakersOf().empty());
    EXPECT_NE(readFile(exportFile("txt")).find("four five six"), std::string::npos);
    EXPECT_EQ(readFile(exportFile("txt")).find("one two three"), std::string::npos);
}

TEST_F(ExportSession, ATranscriptWithoutItsSpeakersLeavesOutTheEchoTheMaskFound) {
    // The call's sound on the microphone over [0, 5) s, the user's own
    // speech over [5, 10) s.
    std::vector<std::uint8_t> classes;
    std::vector<std::int8_t> levels;
    // Frames are classed by the time of their centre: one at 4.9 s is echo, one at 5.1 s is local.
    // The loop ends at the first centre at or past 10 s, so both arrays have the same length.
    for (std::int64_t frame = 0; AcousticEchoMask::centre(frame) < 10; ++frame) {
        const bool echo = AcousticEchoMask::centre(frame) < 5;
        classes.push_back(
            static_cast<std::uint8_t>(echo ? AcousticEchoMask::FrameClass::echo : AcousticEchoMask::FrameClass::local));
        levels.push_back(static_cast<std::int8_t>(echo ? 0 : -40));
    }
    // The vectors are moved into the mask, which make returns as a value that has to be
    // dereferenced before it is stored.
    testsupport::storeEchoAnalysis(session(), *AcousticEchoMask::make(std::move(classes), std::move(levels)));
    labelFirstRevision(session(), fixture.id());
    // The final transcript, newer than the labels: the microphone misheard the call.
    Transcript final = revision("R2", "");
    // The misheard words follow the system audio by 0.1 s, from 1.1 s to 2.6 s, inside the echo
    // half. The words at 6.0 s and 6.5 s lie in the local half and must stay.
    final.segments = {
        testsupport::spokenSegment("sys", "system", {{"ship", 1.0}, {"it", 1.5}, {"on", 2.0}, {"friday", 2.5}}),
        testsupport::spokenSegment("heard", "mic", {{"she", 1.1}, {"sips", 1.6}, {"to", 2.1}, {"die", 2.6}}),
        testsupport::spokenSegment("mine", "mic", {{"i", 6.0}, {"agree", 6.5}}),
    };
    publish(final);
    const ExportWriteResult result = write();
    ASSERT_TRUE(result.diagnostics);
    EXPECT_TRUE(result.diagnostics->transcriptChanged);
    // The segment "she sips to die" is gone as a whole, while the user's own words remain under
    // the microphone heading at 00:06.
    EXPECT_EQ(readFile(exportFile("txt")), "System audio  00:01\nship it on friday\n\nMicrophone  00:06\ni agree\n\n");
    // The write stored which mask it used, and the mask is still there unchanged, so the files are
    // up to date with it.
    EXPECT_TRUE(SessionExports::echoMaskIsCurrent(session(), testsupport::testEnv()));
}

TEST_F(ExportSession, WrittenFilesAreTheRenderingsOfTheSameSnapshot) {
    labelFirstRevision(session(), fixture.id());
    // Writes the files and then renders each format again from the same session state. Equal bytes
    // and diagnostics show that writing and rendering on request do not drift apart.
    const auto expectRendered = [&](const char* state) {
        const ExportWriteResult result = write();
        ASSERT_TRUE(result.diagnostics) << state;
        for (const ExportFormat format : {ExportFormat::md, ExportFormat::json, ExportFormat::txt}) {
            const RenderedExport rendered = SessionExports::renderChecked(format, session(), {}, true, {.summaries = {}, .env = testsupport::testEnv()});
            const std::string ext(rawValue(format));
            EXPECT_EQ(readFile(exportFile(ext)), rendered.data) << state << " " << ext;
            EXPECT_EQ(*result.diagnostics, rendered.diagnostics) << state << " " << ext;
        }
    };
    // The first state has labels that fit the transcript. The second has labels made for R1 while
    // R2 is current, the case in which speakers are left out.
    expectRendered("labelled");
    publish(revision("R2", "four five six"));
    expectRendered("the transcript changed after labelling");
}

TEST_F(ExportSession, RenderAllGivesEachFormatAsTheExporterRendersItWithItsDigest) {
    labelFirstRevision(session(), fixture.id());
    ExportDocument document =
        SessionExports::prepareDocument(session(), {}, true, std::string("Me"), std::optional<MeetingSummaryRecord>{},
                                        {.summaries = {}, .env = testsupport::testEnv()})
            .document;
    // The labels must have reached the document, otherwise the formats would be compared without
    // any speaker content.
    ASSERT_TRUE(document.projection);
    const SessionExports::RenderedAll rendered = SessionExports::renderAllWithDigests(document);
    const std::vector<ExportFormat> order = {ExportFormat::md, ExportFormat::json, ExportFormat::txt};
    ASSERT_EQ(rendered.items.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(rendered.items[i].first, order[i]) << i;
        // Each text is compared with a separate call of the exporter, so work shared between the
        // formats must not change a single byte.
        EXPECT_EQ(rendered.items[i].second, TranscriptExporter::render(document, order[i])) << i;
    }
    // The digests made along with the rendering must equal those computed afterwards, because the
    // record is compared with the bytes on disk.
    EXPECT_EQ(rendered.digests, SessionExports::digestsByName(rendered.items));
    EXPECT_EQ(SessionExports::renderAll(document), rendered.items);

    // The JSON writer's error reaches the caller.
    document.metadata.name = "bad \xFF name";
    // The byte 0xFF never occurs in valid UTF-8, so the JSON text cannot be made. The error comes
    // out of both functions although Markdown stands before JSON in the order, so a caller never
    // gets a partial list.
    EXPECT_THROW((void)SessionExports::renderAllWithDigests(document), JSONEncodingError);
    EXPECT_THROW((void)SessionExports::renderAll(document), JSONEncodingError);
}

TEST_F(ExportSession, OlderOutputOfATranscriptChangedAfterLabellingIsRecognised) {
    labelFirstRevision(session(), fixture.id());
    const Transcript changed = revision("R2", "four five six");
    publish(changed);
    // The older form is made from R2, the newest transcript, and not from the R1 that the labels
    // belong to. Recognising these files therefore must not depend on the speaker data.
    const auto legacy =
        SessionArchive::legacyExports(changed, SessionArchive::readManifest(session(), testsupport::testEnv()).name);
    fs::create_directories(SessionPaths::exports(session()));
    writeFile(exportFile("md"), legacy.at("md"));
    writeFile(exportFile("txt"), legacy.at("txt"));
    writeFile(exportFile("json"), "{}");
    // The Markdown and text files match the older form and are replaced without a copy. The "{}"
    // matches nothing and is kept.
    EXPECT_EQ(write().movedAside, std::vector<fs::path>{copyNamed(".json")});
    EXPECT_NE(readFile(exportFile("txt")).find("four five six"), std::string::npos);
}

TEST_F(ExportSession, ThePeopleStoreGivesTheOwnName) {
    std::vector<std::string> ownNames;  // as the summary key is asked
    // The key function is used to listen in: it notes the own name it is given and returns a key
    // that is not checked here.
    services.summaries.key = [&](const ExportDocument& document, const std::string& selfName) {
        ownNames.push_back(selfName);
        return SessionExports::SummaryKey{document.transcript.id, ""};
    };
    // The store sits in the Speakers folder of the temporary support folder, so real profiles are
    // not touched.
    const SpeakerProfileStore people(support.path() / "Speakers", testsupport::testEnv());
    people.update([](SpeakerProfileDatabase& database) {
        SpeakerProfile ann;
        ann.id = "p1";
        ann.displayName = "Ann";
        ann.createdAt = copyTime;
        ann.lastUsedAt = copyTime;
        // This mark is what makes the profile's display name the own name for the exports.
        ann.isSelf = true;
        database.profiles.push_back(ann);
    });
    EXPECT_EQ(SessionExports::regenerate(session(), &people, services).written.size(), 3u);
    // The list holds a single entry, so one write asks for the key once, and with the name from
    // the store.
    EXPECT_EQ(ownNames, std::vector<std::string>{"Ann"});
    // The files match when they are judged with the same own name they were written with.
    EXPECT_TRUE(SessionExports::filesMatchLabels(session(), {}, true, "Ann", testsupport::testEnv()));
}

// ---- the state questions ----

TEST_F(ExportSession, FilesStateFollowsTranscriptWritesAndNames) {
    using State = SessionExports::FilesState;
    const std::string title = "Standup";
    // A transcript exists but no files do, which counts as stale: there is something to export and
    // the files do not show it.
    EXPECT_EQ(SessionExports::filesState(session(), title, std::string("Standup"), testsupport::testEnv()),
              State::stale);
    write();
    EXPECT_EQ(SessionExports::filesState(session(), title, std::string("Standup"), testsupport::testEnv()),
              State::current);
    // Without the optional name that comparison is skipped, and the rest is still enough for
    // current.
    EXPECT_EQ(SessionExports::filesState(session(), title, std::nullopt, testsupport::testEnv()), State::current);
    // Each of the two names is changed in turn while the other stays right, so a mismatch in
    // either one alone makes the files stale.
    EXPECT_EQ(SessionExports::filesState(session(), title, std::string("Renamed"), testsupport::testEnv()),
              State::stale);
    EXPECT_EQ(SessionExports::filesState(session(), "Renamed", std::string("Standup"), testsupport::testEnv()),
              State::stale);

    publish(revision("R2", "four"));
    EXPECT_EQ(SessionExports::filesState(session(), title, std::string("Standup"), testsupport::testEnv()),
              State::stale);
    write();
    EXPECT_EQ(SessionExports::filesState(session(), title, std::string("Standup"), testsupport::testEnv()),
              State::current);
    // One missing file is enough, even though the record and the two other files are still right.
    fs::remove(exportFile("txt"));
    EXPECT_EQ(SessionExports::filesState(session(), title, std::string("Standup"), testsupport::testEnv()),
              State::stale);
}

TEST(SessionExportsState, NoFilesAndNoTranscriptIsNone) {
    testsupport::LiveSessionFixture fixture;
    // With neither a transcript nor files there is nothing to bring up to date, so the answer is
    // none and not stale.
    EXPECT_EQ(SessionExports::filesState(fixture.session(), "Standup", std::nullopt, testsupport::testEnv()),
              SessionExports::FilesState::none);
    EXPECT_TRUE(SessionExports::echoMaskIsCurrent(fixture.session(), testsupport::testEnv()));
}

TEST_F(ExportSession, EchoMaskIsCurrent) {
    // With no files written yet, nothing can have been made with an outdated mask, so the answer
    // is yes.
    EXPECT_TRUE(SessionExports::echoMaskIsCurrent(session(), testsupport::testEnv()));
    write();
    EXPECT_TRUE(SessionExports::echoMaskIsCurrent(session(), testsupport::testEnv()));
    // A record naming a mask that is no longer usable.
    auto stored = record();
    // The session has no mask of this name, so the files were made with one that cannot be used
    // now. The files state turns stale for the same reason.
    stored.echoMask = "gone";
    writeFile(recordFile(), AurenJSON::encode(stored, true));
    EXPECT_FALSE(SessionExports::echoMaskIsCurrent(session(), testsupport::testEnv()));
    EXPECT_EQ(SessionExports::filesState(session(), "Standup", std::nullopt, testsupport::testEnv()),
              SessionExports::FilesState::stale);
    fs::remove(recordFile());
    // The transcript files are still there, but nothing tells which mask they were made with, so
    // the answer is no. The first check of this test had neither files nor record.
    EXPECT_FALSE(SessionExports::echoMaskIsCurrent(session(), testsupport::testEnv()));
}

TEST_F(ExportSession, FilesMatchLabels) {
    // Without files there is nothing that could match, so the answer is no and not an error.
    EXPECT_FALSE(SessionExports::filesMatchLabels(session(), {}, true, "Me", testsupport::testEnv()));
    write();
    EXPECT_TRUE(SessionExports::filesMatchLabels(session(), {}, true, "Me", testsupport::testEnv()));
    // The labels have not changed, but the content of one file has, so the question covers the
    // bytes on disk too.
    edit("json", "{}");
    EXPECT_FALSE(SessionExports::filesMatchLabels(session(), {}, true, "Me", testsupport::testEnv()));
}

// A finished session whose export files show R1 and whose current
// transcript is R2.
void makeStaleExports(const fs::path& root) {
    const auto archive = SessionArchive::create(root, {.name = "Standup",
                                                       .source = AudioSource::microphoneAndSystem,
                                                       .locale = "en-US",
                                                       .backend = SpeechBackend::speech,
                                                       .env = testsupport::testEnv()});
    archive->saveTranscript(revision("R1", "one two three"), false);
    // Exporting between the two saves is what makes the files stale. With the order changed, the
    // sweep would have nothing to rewrite.
    SessionExports::regenerate(archive->directory(), {}, true, {.summaries = {}, .env = testsupport::testEnv()});
    archive->saveTranscript(revision("R2", "four five six"), false);
    archive->finish("complete", false);
}

// What a reader of the export files sees: the entries of exports/ (no
// temporary file), whether a write is under way and whose words they show.
// Every file must be one the record knows.
std::string exportsView(const fs::path& root) {
    // The session folder gets its name when it is created, so it is found as the one folder under
    // the root.
    const fs::path session = testsupport::FaultSweep::onlyFolderIn(root);
    std::string view;
    for (const auto& name : testsupport::namesIn(SessionPaths::exports(session))) {
        // A killed write may leave temporary files behind. They are skipped here so that they do
        // not make a separate state for each fault; their removal is asked of the sweep by its own
        // option.
        if (!name.ends_with(".tmp")) view += name + " ";
    }
    const auto read = SessionExports::readRecordChecked(session, testsupport::testEnv());
    // Throwing marks the state as unacceptable: a record that is damaged or missing at any step
    // would let the next write take generated files for edits.
    if (read.damaged || !read.record) throw std::runtime_error("no usable record");
    const SessionExports::GeneratedRecord& record = *read.record;
    std::string words;
    for (const std::string ext : {"md", "json", "txt"}) {
        const std::string name = "transcript." + ext;
        const std::string bytes = readFile(SessionPaths::exportFile(ext, session));
        const std::string digest = SHA256::hex(bytes);
        // Accepts a digest from either map, so while a write is under way the old and the new
        // bytes both pass.
        if (!record.isGenerated(name, digest)) throw std::runtime_error(name + " is not a file the record knows");
        // Once pending is gone, each file must have exactly its final digest.
        if (!record.pending && record.files.at(name) != digest) throw std::runtime_error(name + " is not the final one");
        // The text file alone gives the revision. The JSON and Markdown files are already tied to
        // the record by their digests.
        if (ext == "txt") words = bytes.find("four five six") != std::string::npos ? "R2" : "R1";
    }
    // While a write is under way the revision is left out, so each mix of old and new files gives
    // the same text. That is why the sweep can list a single state in between.
    return view + (record.pending ? "under way" : "showing " + words);
}

// A fault at every step of rewriting the export files leaves the old files,
// or a write under way whose files the record knows, or the new files; the
// next write finishes it without keeping any of them as hand-edited, and
// removes what the killed write left behind.
TEST(SessionExportsFaultSweep, AFaultAtAnyStepLeavesFilesTheRecordKnowsAndTheNextWriteFinishes) {
    testsupport::TemporaryFolder support;
    // Points the program at an empty support folder for the whole sweep, so names from the user's
    // own store cannot change the files.
    const testsupport::EnvironmentScope supportDir{"AUREN_SUPPORT_DIR", support.path().string()};
    const auto counts = testsupport::FaultSweep::run({
        .name = "exports",
        .prepare = makeStaleExports,
        .operate = [](const fs::path& root, const SystemEnv& env) {
            // The environment comes from the sweep, which injects its faults through it, so
            // regenerate has to do its file work with this one and not with a default.
            SessionExports::regenerate(testsupport::FaultSweep::onlyFolderIn(root), {}, true, {.env = env});
        },
        .state = exportsView,
        .between = {".generated.json transcript.json transcript.md transcript.txt under way"},
        .repeatRemovesTemporaryFiles = true,
    });
    // Lower bounds on the faults tried. If the write stopped using the hooked file steps, the
    // sweep would pass without testing anything, and these counts would fail.
    EXPECT_GE(counts.errors, 8);
    EXPECT_GE(counts.powerLossPoints, 3);
}

}  // namespace SessionExportsWriteTests
}  // namespace auren
