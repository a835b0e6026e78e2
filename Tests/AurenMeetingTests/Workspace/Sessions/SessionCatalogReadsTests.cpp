/*
 * Checks that catalog rows are built without opening files they do not need, and that the saving
 * changes nothing they show. The tests lay out sessions in a temporary folder and read them
 * through SessionCatalog. In the first two, an environment with hooks notes the name of each file
 * read, while a second reading through the plain environment gives the rows to compare with. The
 * last test compares listings made by several threads with those of one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Session/MeetingInfo.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerLabelsSummary.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionCatalog.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"
#include "ControlTestSupport.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/TestEnv.hpp"
#include "Workspace/Sessions/SessionCatalogTestSupport.hpp"

// What a row leaves unread: the files it is known not to need, and never a
// cell that it shows.
namespace auren {
namespace SessionCatalogReadsTests {

using namespace testsupport;

// The files a reading of rows reads, by name, through the file hooks of the
// environment it is given.
class ReadFiles {
public:
    // The hook keeps a pointer to this object, so neither the environment nor a copy of it may be
    // used once the object is gone. Returning 0 lets the call go ahead, so the hook watches
    // without changing the outcome.
    ReadFiles()
        : env_(envWithHooks(FileHooks{.failCall =
                                          [this](const std::string& call) {
                                              const std::lock_guard lock(mutex_);
                                              // A call such as "read R1.json" is kept as
                                              // "R1.json"; calls of other kinds are passed over.
                                              if (call.starts_with("read ")) names_.insert(call.substr(5));
                                              return 0;
                                          }},
                            testEnv())) {}

    const SystemEnv& env() const { return env_; }
    bool read(const std::string& name) const {
        const std::lock_guard lock(mutex_);
        return names_.contains(name);
    }

private:
    mutable std::mutex mutex_;
    std::set<std::string> names_;
    // Declared last, so the mutex and the set that its hook uses are built before it.
    SystemEnv env_;
};

// The session labelled with run L1 on R1, the labels' summary kept.
void catalogReadsLabelled(const CatalogSession& s) {
    s.label("L1");
    SpeakerLabelsSummary::publish(SessionSpeakerStore::readRun("L1", s.session(), testEnv()), nullptr, s.session(),
                                  testEnv());
}

void catalogReadsMeeting(const CatalogSession& s, std::vector<std::string> languages) {
    MeetingInfo meeting = MeetingInfo::inferred(s.id(), AudioSource::microphone, CatalogSession::made);
    meeting.languages = std::move(languages);
    AtomicFile::writeJSON(meeting, SessionPaths::meetingInfo(s.session()), 0600, testEnv());
}

// The revision R2 made current after the labelling.
void catalogReadsNewerRevision(const CatalogSession& s) {
    // The labels' summary is left as drawn from R1, so it no longer matches the current revision
    // and cannot stand in for it.
    Transcript transcript;
    transcript.id = "R2";
    transcript.createdAt = CatalogSession::made;
    transcript.locale = "en-US";
    transcript.segments.push_back(segment("seg-1", 0, 3, "one two four"));
    writeFile(SessionPaths::transcript("R2", s.session()), AurenJSON::encode(transcript, true));
    // The pointer is what names R2 as current. It is written after the transcript, so it names a
    // file that is already there.
    writeFile(SessionPaths::transcriptPointer(s.session()),
              AurenJSON::encode(nlohmann::json{{"schemaVersion", 1}, {"transcriptID", "R2"},
                                               {"updatedAt", "2024-03-05T14:07:09Z"}},
                                true));
}

// The current revision is read only when the labels' summary was not drawn
// from it, or when the meeting's languages may leave language work; the row
// names it either way.
TEST(SessionCatalogReads, TheCurrentRevisionIsReadUnlessTheLabelsSummaryWasDrawnFromIt) {
    // The row has to name the transcript in current whether or not that file is opened; with "R1"
    // and false it must do so without reading R1.json.
    struct Case {
        std::string name;
        std::function<void(const CatalogSession&)> prepare;
        std::string current;
        bool read;
    };
    const std::vector<Case> cases{
        {"labelled, the summary kept", catalogReadsLabelled, "R1", false},
        {"labelled, one language listed",
         [](const CatalogSession& s) {
             catalogReadsLabelled(s);
             catalogReadsMeeting(s, {"en-US"});
         },
         "R1", false},
        {"labelled by a version that kept no summary", [](const CatalogSession& s) { s.label("L1"); }, "R1", true},
        {"not labelled", [](const CatalogSession&) {}, "R1", true},
        {"two languages listed",
         [](const CatalogSession& s) {
             catalogReadsLabelled(s);
             catalogReadsMeeting(s, {"en-US", "fr-CA"});
         },
         "R1", true},
        {"a revision made since the labels",
         [](const CatalogSession& s) {
             catalogReadsLabelled(s);
             catalogReadsNewerRevision(s);
         },
         "R2", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder root;
        const CatalogSession s(root.path());
        c.prepare(s);
        // Made anew for each case, after the session is prepared, so the names in it come from the
        // one summary call below.
        const ReadFiles files;
        const SessionSummary row = SessionCatalog::summary(s.session(), currentDate(), files.env());
        EXPECT_EQ(row.transcriptID, c.current);
        EXPECT_EQ(row.transcriptProblem, std::nullopt);
        EXPECT_EQ(files.read(c.current + ".json"), c.read);
        EXPECT_EQ(row, SessionCatalog::summary(s.session(), currentDate(), testEnv())) << "the same row";
    }
}

// A table's rows show what whole rows show and leave the rest absent: the
// summary, the exports record, the speaker edits and the current transcript,
// which is read only where it decides the state.
TEST(SessionCatalogReads, ATableListingLeavesOutWhatATableDoesNotShow) {
    TemporaryFolder root;
    const CatalogSession labelled(root.path(), "Labelled");
    catalogReadsLabelled(labelled);
    // A lone brace is not valid JSON. Whole rows may report these files as problems, while the
    // table's rows must come out with those fields blank and the files unopened.
    writeFile(SessionPaths::edits(labelled.session()), "{");
    writeFile(SessionPaths::summary(labelled.session()), "{");
    writeFile(SessionPaths::generatedExports(labelled.session()), "{");
    const CatalogSession plain(root.path(), "Plain");
    finishedSession(root.path(), "AUDIO-ONLY", "Recorded", 1'700'000'500, "audioOnly", 2);
    finishedSession(root.path(), "CUT-SHORT", "Cut", 1'700'000'600, "transcriptionIncomplete");

    // Listed through the plain environment, so the reads made for whole rows do not land in the
    // names checked at the end.
    const auto whole = SessionCatalog::list(root.path(), currentDate(), testEnv());
    const ReadFiles files;
    const auto table = SessionCatalog::list({.root = root.path(),
                                             .now = currentDate(),
                                             .env = files.env(),
                                             .detail = SessionCatalog::RowDetail::table});
    ASSERT_EQ(table.size(), whole.size());
    ASSERT_EQ(whole.size(), 4u);
    for (std::size_t index = 0; index < whole.size(); ++index) {
        SCOPED_TRACE(whole[index].name);
        // The fields cleared here are the full list of what a table may leave out. Any other field
        // that differs fails the comparison, so a new field that tables skip has to be cleared
        // here too.
        SessionSummary shown = whole[index];
        shown.generatedSummary.reset();
        shown.summaryProblem.reset();
        shown.exportsProblem.reset();
        shown.hasSpeakerEdits = false;
        shown.transcriptID.reset();
        shown.transcriptProblem.reset();
        shown.transcriptRefused = false;
        shown.languageWork.reset();
        EXPECT_EQ(table[index], shown);
    }
    // Guards against an empty proof: if the whole row had no speaker edits or transcript either,
    // clearing those fields above would show nothing about the table.
    const auto wholeLabelled = std::find_if(whole.begin(), whole.end(), [](const auto& row) { return row.name == "Labelled"; });
    ASSERT_NE(wholeLabelled, whole.end());
    EXPECT_TRUE(wholeLabelled->hasSpeakerEdits) << "the whole rows read what the table leaves";
    EXPECT_EQ(wholeLabelled->transcriptID, "R1");
    // Names are gathered over the whole listing, so a single row that opens one of these files is
    // enough to fail.
    for (const char* name : {"summary.json", ".generated.json", "edits.jsonl", "R1.json", "current.json"}) {
        EXPECT_FALSE(files.read(name)) << name;
    }
}

// Rows read side by side, a run of folders to each thread, come out as the
// rows of one thread do, in the listing's order.
TEST(SessionCatalogReads, RowsReadSideBySideComeOutAsOnOneThread) {
    TemporaryFolder root;
    const CatalogSession labelled(root.path(), "Labelled");
    catalogReadsLabelled(labelled);
    const CatalogSession plain(root.path(), "Plain");
    // The start times repeat every four meetings, so 0, 4 and 8 share one and the order among
    // equals is tested as well. Every third meeting is audio only and every fifth has a broken
    // manifest, so the rows given to different threads are not all alike; 0 and 15 are both. With
    // the two sessions above this makes 32 rows.
    for (int index = 0; index < 30; ++index) {
        const std::string id = "MEETING-" + std::to_string(100 + index);
        const auto folder = finishedSession(root.path(), id, "Meeting " + std::to_string(index),
                                            1'700'000'000 + (index % 4) * 60, index % 3 == 0 ? "audioOnly" : "complete");
        if (index % 5 == 0) writeFile(SessionPaths::manifest(folder), "{");
    }
    const auto single = SessionCatalog::list(root.path(), currentDate(), testEnv());
    ASSERT_EQ(single.size(), 32u);
    for (const auto detail : {SessionCatalog::RowDetail::whole, SessionCatalog::RowDetail::table}) {
        SessionCatalog::ListRequest request{.root = root.path(), .now = currentDate(), .env = testEnv()};
        request.detail = detail;
        // Taken before threads is set, so this is the request's default reading and the reference
        // for the threaded one. For whole rows it must also equal the listing made through the
        // shorter call.
        const auto oneThread = SessionCatalog::list(request);
        request.threads = 8;
        // A small run, so that even 32 rows are enough to be shared among threads.
        request.rowsPerThread = 3;
        EXPECT_EQ(SessionCatalog::list(request), oneThread);
        if (detail == SessionCatalog::RowDetail::whole) EXPECT_EQ(oneThread, single);
    }
}

}  // namespace SessionCatalogReadsTests
}  // namespace auren
