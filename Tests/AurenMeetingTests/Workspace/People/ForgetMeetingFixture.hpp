#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Session/AudioSource.hpp"
#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"
#include "Workspace/People/PeopleStoreFixture.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

// Real meetings under a sessions root and a real people store beside them,
// for the tests of forgetting voices and scrubbing meetings.
namespace auren::ForgetMeetingFixture {

namespace fs = std::filesystem;

inline const Date kMade = dateFromUnixSeconds(1'700'000'000);

// A folder holding "Sessions" (the sessions root) and "Speakers" (the people store).
class World {
public:
    World() : World(fs::path()) {}
    // The people store and the meetings in `folder` instead of a fresh one.
    explicit World(const fs::path& folder)
        : base_(folder.empty() ? root_.path() : folder), store_(base_ / "Speakers", testsupport::testEnv()) {
        fs::create_directories(sessions());
    }

    fs::path sessions() const { return base_ / "Sessions"; }
    const SpeakerProfileStore& store() const noexcept { return store_; }
    // The same people store, its file steps and lock taken in `env`.
    SpeakerProfileStore store(const SystemEnv& env) const { return SpeakerProfileStore(store_.directory(), env); }
    fs::path path(const std::string& name) const { return base_ / name; }

    void savePeople(const std::vector<SpeakerProfile>& people) const {
        store_.update([&](SpeakerProfileDatabase& database) { database.profiles = people; });
    }
    SpeakerProfileDatabase people() const { return store_.load(); }

    // A finished meeting labelled by run-1 over transcript R1: one segment of
    // six words; turns T1, T2, T3 of two words each, by speakers S1, S2, S3
    // of clusters c1, c2, c3. Its voice data holds the three centroids and an
    // embedding for each turn.
    fs::path meeting() const {
        const auto archive = SessionArchive::create(sessions(), {.name = "Standup",
                                                                 .source = AudioSource::microphoneAndSystem,
                                                                 .locale = "en-US",
                                                                 .backend = SpeechBackend::speech,
                                                                 .env = testsupport::testEnv()});
        Transcript transcript;
        transcript.id = "R1";
        transcript.createdAt = kMade;
        transcript.locale = "en-US";
        transcript.segments.push_back(testsupport::segment("seg-1", 0, 6, "one two three four five six"));
        archive->saveTranscript(transcript, false);
        archive->finish("complete", false);
        const fs::path folder = archive->directory();

        DiarizationRun run;
        run.id = "run-1";
        run.sessionID = archive->id();
        run.createdAt = kMade;
        run.transcriptID = "R1";
        SessionVoiceData voice;
        voice.runID = "run-1";
        voice.sessionID = archive->id();
        voice.createdAt = kMade;
        voice.embeddingModel = PeopleStoreFixture::kModel;
        for (int n = 1; n <= 3; ++n) {
            const std::string number = std::to_string(n);
            SessionSpeaker speaker;
            speaker.id = "S" + number;
            speaker.ordinal = n;
            speaker.clusterIDs = {"c" + number};
            run.speakers.push_back(speaker);
            const std::int64_t first = 2 * (n - 1);
            run.turns.push_back(testsupport::speakerTurn("T" + number, "mic", static_cast<double>(first),
                                                         static_cast<double>(first + 2), speaker.id,
                                                         speaker.clusterIDs[0], {{"seg-1", first, first + 2}}));
            voice.centroids.emplace("c" + number, FloatVector{std::vector<float>{static_cast<float>(n), 0.5F}});
            voice.turnEmbeddings.push_back(
                TurnEmbedding{"T" + number, 2.0, FloatVector{std::vector<float>{static_cast<float>(n), 1.0F}}});
        }
        SessionSpeakerStore::writeRun(run, folder, testsupport::testEnv());
        SessionSpeakerStore::writeHead(SpeakerHead{1, "run-1", kMade}, folder, testsupport::testEnv());
        SessionSpeakerStore::writeVoiceData(voice, folder, {.env = testsupport::testEnv()});
        return folder;
    }

private:
    testsupport::TemporaryFolder root_;  // unused when a folder is given
    fs::path base_;
    SpeakerProfileStore store_;
};

inline std::string sessionIDOf(const fs::path& folder) {
    return SessionPaths::stem(folder.filename().string());
}

// Appends the actions as one batch of edits of run-1, with ids `<prefix>1`, `<prefix>2`, ...
inline void edit(const fs::path& folder, const std::vector<SpeakerEditAction>& actions,
                 const std::string& prefix = "E") {
    std::vector<SpeakerEdit> edits;
    for (const auto& action : actions) {
        SpeakerEdit made;
        made.id = prefix + std::to_string(edits.size() + 1);
        made.baseRunID = "run-1";
        made.at = kMade;
        made.source = "cli";
        made.action = action;
        edits.push_back(std::move(made));
    }
    SessionSpeakerStore::appendEdits(edits, folder, testsupport::testEnv());
}

inline SpeakerEditAction link(std::string speaker, std::string person) {
    return {SpeakerEditAction::LinkProfile{std::move(speaker), std::move(person)}};
}

// Saves run-1's recognition result: each speaker matched, likely, to a person.
inline void recognise(const fs::path& folder, const std::vector<std::pair<std::string, std::string>>& matches) {
    RecognitionResult result;
    result.runID = "run-1";
    result.createdAt = kMade;
    result.embeddingModel = PeopleStoreFixture::kModel;
    for (const auto& [speaker, person] : matches) {
        SpeakerMatch match;
        match.speakerID = speaker;
        match.profileID = person;
        match.profileName = person;
        match.distance = 0.1;
        match.tier = RecognitionTier::likely;
        result.matches.push_back(match);
    }
    SessionSpeakerStore::writeRecognition(result, folder, testsupport::testEnv());
}

// The centroid ids and turn embedding ids of run-1's voice data; nothing without it.
struct VoiceKeys {
    std::vector<std::string> centroids;
    std::vector<std::string> turns;
    bool operator==(const VoiceKeys&) const = default;
};
inline std::optional<VoiceKeys> voiceKeys(const fs::path& folder) {
    if (!fs::exists(SessionPaths::voiceDirectory(folder))) return std::nullopt;
    const auto data = SessionSpeakerStore::readVoiceData("run-1", folder, testsupport::testEnv());
    if (!data) return std::nullopt;
    VoiceKeys keys;
    for (const auto& [cluster, vector] : data->centroids) keys.centroids.push_back(cluster);
    for (const auto& embedding : data->turnEmbeddings) keys.turns.push_back(embedding.turnID);
    return keys;
}
inline void PrintTo(const VoiceKeys& keys, std::ostream* out) {
    *out << "centroids";
    for (const auto& cluster : keys.centroids) *out << ' ' << cluster;
    *out << ", turns";
    for (const auto& turn : keys.turns) *out << ' ' << turn;
}
inline const VoiceKeys allVoiceKeys{{"c1", "c2", "c3"}, {"T1", "T2", "T3"}};

// The people run-1's recognition result still names, in order; nothing without it.
inline std::optional<std::vector<std::string>> recognisedPeople(const fs::path& folder) {
    if (!fs::exists(SessionPaths::recognitionDirectory(folder))) return std::nullopt;
    const auto result = SessionSpeakerStore::readRecognition("run-1", folder, testsupport::testEnv());
    if (!result) return std::nullopt;
    std::vector<std::string> people;
    for (const auto& match : result->matches) people.push_back(match.profileID);
    return people;
}

// Writes the meeting's exports with the given names, recognition applied.
inline void writeExports(const fs::path& folder, const std::map<std::string, std::string>& names) {
    (void)SessionExports::regenerate(folder, names, true, {.summaries = {}, .env = testsupport::testEnv()});
}
inline std::string plainExport(const fs::path& folder) {
    return testsupport::readFile(SessionPaths::exportFile("txt", folder));
}

// The states of the journal's lines, in order.
inline std::vector<std::string> journalStates(const SpeakerProfileStore& store) {
    std::vector<std::string> states;
    for (const auto& record : store.forgetRecords()) states.push_back(record.state);
    return states;
}

// The error `body` throws; nothing when it returns.
inline std::optional<AurenError> auErrorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const AurenError& error) {
        return error;
    }
    return std::nullopt;
}

// The inode of a file, to tell whether it was replaced.
inline ino_t inodeOf(const fs::path& file) {
    struct stat status {};
    return ::stat(file.c_str(), &status) == 0 ? status.st_ino : 0;
}

}  // namespace auren::ForgetMeetingFixture
