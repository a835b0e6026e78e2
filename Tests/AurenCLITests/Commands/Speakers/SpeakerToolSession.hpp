#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/People/SpeakerProfile.hpp"
#include "AurenMeeting/Workspace/Speakers/LoadedSpeakers.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"
#include "Support/LabelledSession.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "ToolTestSupport.hpp"

namespace auren::testsupport {

// A labelled meeting (LabelledSession), its recording finished, alone in
// its sessions folder, with scratch support, data, configuration, state and
// cache folders; the `speakers` commands of the real tool run on it.
class SpeakerToolSession {
public:
    explicit SpeakerToolSession(const Transcript& transcript = threeSegmentTranscript(labelledSessionMade))
        : meeting(transcript) {
        meeting.close();
    }

    std::filesystem::path sessions() const { return meeting.session().parent_path(); }
    std::filesystem::path support() const { return scratch_ / "Support"; }
    std::map<std::string, std::string> environment() const {
        return {{"AUREN_DATA_DIR", sessions().string()},   {"AUREN_SUPPORT_DIR", support().string()},
                {"XDG_DATA_HOME", (scratch_ / "data").string()}, {"XDG_CONFIG_HOME", (scratch_ / "config").string()},
                {"XDG_STATE_HOME", (scratch_ / "state").string()}, {"XDG_CACHE_HOME", (scratch_ / "cache").string()},
                {"HOME", (scratch_ / "home").string()}};
    }

    // murmel speakers <command> <session folder> <arguments>...
    ToolRun speakers(const std::string& command, const std::vector<std::string>& arguments = {}) const {
        std::vector<std::string> all{"speakers", command, meeting.session().string()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return runMurmel(all, environment());
    }

    // The people store of the support folder, with `people` in it and
    // recognition allowed.
    void people(std::vector<SpeakerProfile> people) const {
        store().update([&](SpeakerProfileDatabase& database) {
            database.rememberVoices = true;
            database.profiles = std::move(people);
        });
    }
    SpeakerProfileStore store() const { return SpeakerProfileStore(support() / "Speakers", testsupport::testEnv()); }

    // The labels as the commands load them now.
    LoadedSpeakers load() const { return LoadedSpeakers::load(meeting.session(), store(), testsupport::testEnv()); }

    // The edit journal's bytes; empty when there is none.
    std::string journalBytes() const { return readFile(SessionPaths::edits(meeting.session())); }

    LabelledSession meeting;

private:
    TemporaryFolder scratch_;
};

}  // namespace auren::testsupport
