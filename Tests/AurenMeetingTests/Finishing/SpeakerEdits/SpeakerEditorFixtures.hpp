#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Base/SHA256.hpp"
#include "AurenMeeting/Model/SessionModel/EchoMaskStore.hpp"
#include "AurenMeeting/Finishing/SpeakerEdits/SpeakerEditor.hpp"
#include "AurenSpeakers/Echo/EchoAnalysis.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"
#include "LiveSessionTestSupport.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

// The labelled meeting and the people store the speaker editor's tests share.
namespace auren::testsupport {

inline const Date editorMade = dateFromUnixSeconds(1'700'000'000);

// A recorded session labelled by run-1 over transcript R1: one segment of six
// words, turns T1, T2, T3 of two words each, by speakers S1, S2, S3.
class EditorSession {
public:
    EditorSession() {
        Transcript transcript;
        transcript.id = "R1";
        transcript.createdAt = editorMade;
        transcript.locale = "en-US";
        transcript.segments.push_back(segment("seg-1", 0, 6, "one two three four five six"));
        fixture_.archive()->saveTranscript(transcript, false);
        label("run-1");
    }

    const std::filesystem::path& session() const { return fixture_.session(); }
    const std::string& id() const { return fixture_.id(); }
    // Finishes the recording: the session has no active writer from now on.
    void close() { fixture_.close(); }
    std::filesystem::path journal() const { return SessionPaths::edits(session()); }
    std::string journalBytes() const { return readFile(journal()); }
    std::vector<SpeakerEdit> edits() const {
        return SessionSpeakerStore::readEdits(session(), testsupport::testEnv()).edits;
    }

    // Stores the run (same speakers and turns under another id) and points the head at it.
    void label(const std::string& runID) {
        DiarizationRun run;
        run.id = runID;
        run.sessionID = fixture_.id();
        run.createdAt = editorMade;
        run.transcriptID = "R1";
        for (int n = 1; n <= 3; ++n) {
            SessionSpeaker speaker;
            speaker.id = "S" + std::to_string(n);
            speaker.ordinal = n;
            speaker.clusterIDs = {"c" + std::to_string(n)};
            run.speakers.push_back(speaker);
            const std::int64_t first = 2 * (n - 1);
            run.turns.push_back(speakerTurn("T" + std::to_string(n), "mic", static_cast<double>(first),
                                            static_cast<double>(first + 2), speaker.id, speaker.clusterIDs[0],
                                            {{"seg-1", first, first + 2}}));
        }
        SessionSpeakerStore::writeRun(run, session(), testsupport::testEnv());
        SessionSpeakerStore::writeHead(SpeakerHead{1, runID, editorMade}, session(), testsupport::testEnv());
    }

    // The labels as a window loading the meeting now would show them.
    SpeakerProjection view() const {
        const auto head = SessionSpeakerStore::readHead(session(), testsupport::testEnv());
        const auto files = SpeakerEditor::readRun(head->runID, session(), testsupport::testEnv());
        const auto manifest = SessionArchive::readManifest(session(), testsupport::testEnv());
        return SpeakerProjection::make(files.run, files.transcript, edits(), std::nullopt, {},
                                       EchoMaskStore::usable(session(), manifest, testsupport::testEnv()), true);
    }

    // Saves an echo result: a mask of three frames with the given classes, or "no echo".
    void saveEcho(std::optional<std::vector<std::uint8_t>> classes) const {
        const auto manifest = SessionArchive::readManifest(session(), testsupport::testEnv());
        EchoMaskRecord record;
        record.sessionID = manifest.id;
        record.analysisVersion = EchoAnalysis::version;
        record.audio = EchoMaskStore::audioKey(manifest);
        record.createdAt = editorMade;
        record.verdict = classes ? EchoAnalysis::Verdict::echo : EchoAnalysis::Verdict::noEcho;
        std::optional<AcousticEchoMask> mask;
        if (classes) {
            mask = AcousticEchoMask::make(*classes, {-2, 5, 0});
            const auto bytes = mask->bytes();
            const std::string raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            record.frames = EchoMaskRecord::Frames{mask->frameCount(), 0.016, 0.032, SHA256::hex(raw), 2, 1};
        }
        EchoMaskStore::write(record, mask, session(), testsupport::testEnv());
    }

    std::optional<SpeakerEditor::Saved> save(const std::vector<SpeakerEditAction>& actions,
                                             const SpeakerProjection& view, bool skipIfUnchanged = false,
                                             const SpeakerEditor::SaveOptions& options = {.env = testsupport::testEnv()},
                                             const std::string& source = "app") const {
        return SpeakerEditor::save(actions, view, session(), source, options, skipIfUnchanged);
    }
    // Saves on a freshly loaded view and returns the saved edits' ids.
    std::vector<std::string> saveNow(const std::vector<SpeakerEditAction>& actions) const {
        std::vector<std::string> ids;
        const auto saved = save(actions, view());
        for (const auto& edit : saved->edits) ids.push_back(edit.id);
        return ids;
    }

private:
    LiveSessionFixture fixture_;
};

// A people store in its own folder holding P1 "Ann" (provisional) and P2 "Bo".
struct PeopleFolder {
    TemporaryFolder root;
    SpeakerProfileStore store{root.path() / "Speakers", testsupport::testEnv()};

    PeopleFolder() {
        store.update([](SpeakerProfileDatabase& database) {
            database.profiles.emplace_back("P1", "Ann", editorMade, editorMade, false, std::nullopt, true,
                                           std::vector<VoiceprintSample>{}, true);
            database.profiles.emplace_back("P2", "Bo", editorMade, editorMade, false, std::nullopt, true,
                                           std::vector<VoiceprintSample>{}, true);
        });
    }
    const SpeakerProfile& person(const std::string& id) const {
        static SpeakerProfileDatabase database;
        database = store.load();
        return *std::find_if(database.profiles.begin(), database.profiles.end(),
                             [&](const SpeakerProfile& p) { return p.id == id; });
    }
};

}  // namespace auren::testsupport
