#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Common/StageRecorder.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/WordFixComputation.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/WordFixDependencies.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptPublisher.hpp"
#include "AurenMeeting/Model/SessionModel/WordFixes.hpp"
#include "AurenStorage/Session/ArchiveEvent.hpp"
#include "AurenStorage/Session/ProcessingLease.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"

namespace auren {

// The "wordFixes" stage of a meeting's post-processing: the current
// transcript's words fixed afresh from its unfixed base with the user's
// corrections and the word list, published as a new revision with a
// "wordsFixed" event while the speaker labels are kept where they can be.
namespace WordFixStage {

// One run of the stage. `lease` is the processing lease the pipeline holds;
// it must outlive the run.
struct Request {
    std::filesystem::path session;
    SessionManifest manifest;  // its id and name are read
    Transcript transcript;     // the session's current transcript
    ProcessingLease* lease = nullptr;
    bool requested = false;  // asked for explicitly (`session fix-words`)
    bool force = false;      // `--force`
    // The word-fixed transcript the live-correction stage kept from before
    // it moved the transcript onto a new base; its term fixes are carried.
    std::optional<Transcript> priorFixed{};
    // Called once, when set, by the publication decision under the locks,
    // after every check passed and just before the change is handed to the
    // publisher. None in production.
    std::function<void()> whilePublishing{};
    // The wall clock that dates the carried speaker head.
    std::reference_wrapper<const SystemEnv> env;
    // Called before each write step of the stage's publications
    // (TranscriptPublisher::Steps::beforeStep). None in production.
    TranscriptPublisher::BeforeStep beforePublishStep{};
};

// What the pipeline continues with.
struct Outcome {
    Transcript transcript;              // the published one, or the request's
    std::optional<std::string> note{};     // a line about what was fixed
    std::optional<std::string> problem{};  // makes the post-processing partial
    bool labelsPreserved = false;          // labels carried onto `transcript`
    bool speakerHeadIncomplete = false;    // saved, but the head is not published
};

// Runs the stage: reports progress (stage "wordFixes") through the
// recorder's journal, records at most one stage outcome and returns what the
// pipeline continues with. Every expected situation — vocabulary that cannot
// be loaded, an unreadable base, edited labels, an unavailable model, a kept
// or incomplete publication — ends as an outcome; only CancellationError
// (when `stop` is requested, before anything is written) and the errors of
// the fixing step are thrown, and neither is recorded. Blocks while the model
// answers.
Outcome run(const Request& request, const WordFixDependencies& dependencies, StageRecorder& recorder,
            std::stop_token stop = {});

// "3 misheard words: 2 by corrections, 1 word-list term"; "1 misheard word:
// 1 by corrections"; "0 misheard words".
std::string summary(const WordFixes::Counts& counts);
// "Fixed 1 misheard word." or "Fixed <n> misheard words.".
std::string note(const WordFixes::Counts& counts);

// The transcript ids from `transcriptID` back through the bases that the
// newest "wordsFixed", "liveHintsApplied" or "transcriptEdited" event naming
// each one gives (`events` oldest first). Ends at a missing, empty or
// repeated base, so a cycle cannot loop.
std::vector<std::string> correctionChain(const std::string& transcriptID, const std::vector<ArchiveEvent>& events);
// The last id of the correction chain: the revision the fixes and edits
// started from; `transcriptID` itself when no event links it to a base.
std::string unfixedID(const std::string& transcriptID, const std::vector<ArchiveEvent>& events);

}  // namespace WordFixStage

}  // namespace auren
