#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Vocabulary/CorrectionList.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenStorage/UserStores/CorrectionsFile.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/SessionFolders.hpp"
#include "Support/TestEnv.hpp"
#include "ToolTestSupport.hpp"

namespace auren::testsupport {

// Transcript R1 (en-US): "teh cat sat" on the microphone, a word every 0.3 s.
inline Transcript misheardTranscript() {
    Transcript transcript = helloTranscript(0.2, 1.1);
    TranscriptSegment& segment = transcript.segments.at(0);
    segment.text = "teh cat sat";
    segment.words = {TimedWord{"teh", 0.2, 0.5, 0, 3, 0.9}, TimedWord{"cat", 0.5, 0.8, 4, 3, 0.9},
                     TimedWord{"sat", 0.8, 1.1, 8, 3, 0.9}};
    return transcript;
}

// A finished call of two seconds whose microphone heard "teh cat sat", in a
// sessions folder of its own whose support folder's corrections say
// "teh → the"; no speaker models. Being recorded by another process when
// `recording`. What the session pass commands (fix-words, languages) run on.
class SessionPassMeeting {
    SessionFolders folders_;
    std::unique_ptr<LockHolderProcess> writer_;

public:
    explicit SessionPassMeeting(bool recording = false) {
        MeetingRequest request;
        request.seconds = 2;
        request.transcript = misheardTranscript();
        const BuiltSession built = folders_.finished(request);
        session = built.folder;
        id = built.id;
        CorrectionsFile::save(CorrectionList(std::vector<Correction>{{"teh", "the"}}),
                              folders_.support() / "corrections.json", testEnv());
        if (recording) writer_ = SessionFolders::childWriter(session);
    }

    // `murmel session <command> <path> <options>` with the meeting's folders.
    ToolRun run(const std::string& command, const std::string& path, const std::vector<std::string>& options) const {
        std::vector<std::string> arguments{"session", command, path};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return runMurmel(arguments, folders_.environment());
    }
    std::string currentText() const {
        return SessionFiles::currentTranscript(session, testEnv()).value().segments.at(0).text;
    }
    // Every file of the session but the lock files, with its content.
    std::map<std::string, std::string> files() const { return sessionFiles(session); }

    std::filesystem::path session;
    std::string id;
};

}  // namespace auren::testsupport
