#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/People/SpeakerProfile.hpp"
#include "AurenMeeting/Live/Launch/MaintenanceLauncher.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/VoiceSampleExtractor.hpp"
#include "AurenMeeting/Workspace/Review/Voices/MeetingVoiceCache.hpp"
#include "AurenMeeting/Workspace/Review/Exports/ReviewExportScheduler.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewFailedWordEdit.hpp"
#include "AurenMeeting/Workspace/Review/Queue/ReviewOperation.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewReading.hpp"
#include "AurenMeeting/Workspace/Review/Voices/ReviewVoiceAnalysis.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"
#include "AurenSpeakers/Recognition/MeetingVoiceMatches.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren {

// Everything a review holds, in one record. The letters say what each
// group is for: services (S), what the window shows (V), word edits and
// closing (W), saved state and caches (C), voice analysis (A), voice
// samples (L: the problem shown). The test and host hooks are the
// session's Hooks, given with its services; what the parts own is theirs:
// the word checks its wordCheckReads(), the turns' texts and words its
// turnCaches(), the owed voice samples and their sync its sampleSync(),
// the voice pass and what it worked out its voiceAnalyser(), the head a
// word change owes its wordEdits(), the corrections learned at close its
// correctionLearning(), the undo stack its undoStack(), and the edit
// queue with its versions, ids, word moves, holds and closing its
// editQueue().
// "Fixed" fields are set by make and never change; "settable" ones the
// window may assign (through the session's setters), which has no other
// effect. Values given are those right after opening.
struct ReviewSessionState {
    // ---- Services (S) ----
    std::filesystem::path session;                // 1, fixed: the session folder
    std::optional<SpeakerProfileStore> profiles;  // 2, fixed: none means no people, learning or sample sync
    std::shared_ptr<MaintenanceLauncher> maintenance;  // 3, fixed: none means no relabelling from here
    // 4, fixed: the extractor voice learning uses: baseExtractor behind
    // voiceCache; none without a base extractor.
    std::shared_ptr<VoiceSampleExtractor> extractor;
    std::shared_ptr<VoiceSampleExtractor> baseExtractor;  // 5, fixed: uncached; the voice pass calls it
    std::shared_ptr<ReviewExportScheduler> exports;       // 6, fixed: the debounced export rewrite
    bool analyseVoices = false;                           // 8, fixed: whether voice passes run at all
    std::shared_ptr<MeetingVoiceCache> voiceCache;        // 9, fixed: shared by the pass and `extractor`
    // Fixed: the full name of the account, which a speaker marked as the
    // user gets while no person is the user; never empty after make.
    std::function<std::optional<std::string>()> fullName;
    // Fixed: the services' environment, whose wall clock dates what the
    // review saves (lastSavedAt, word changes, fix reverts, dry runs and
    // word checks).
    std::reference_wrapper<const SystemEnv> env;

    // ---- Shown state (V) ----
    SpeakerSessionSnapshot snapshot;  // 10 (C): the read model last adopted
    // 11: what the window shows: savedProjection with the optimistic
    // actions of the edit queue's unreloaded and queued operations
    // applied. Assign it through ReviewSession::show, which empties
    // `checks`.
    std::optional<SpeakerProjection> projection;
    bool showsShortInterjections = false;           // 12, settable
    std::function<void()> onChange;                 // 13, settable: after every change of what is shown
    std::function<void(bool)> onRelabelChange;      // 14, settable: true as a relabel starts, false as it ends
    bool learnVoices = false;                       // 15, settable: the loaded rememberVoices
    bool rememberVoices = false;                    // 16: the people store's setting as last read
    std::optional<std::string> activity;            // 17: the queue's status line; none while idle
    std::optional<Date> lastSavedAt;                // 18
    std::vector<std::string> movedAsideExports;     // 19: hand-edited exports moved aside since opening
    std::optional<std::string> reloadProblem;       // 20: why the labels did not reread; read-only meanwhile
    ReviewVoiceAnalysis voiceAnalysis;                    // 21 (A): off
    MeetingVoiceMatches voiceMatches;               // 22 (A): empty
    bool autoMergeVoices = false;                   // 23, settable
    std::function<std::optional<std::string>()> speakerBeingNamed;  // 24, settable
    std::optional<std::string> voiceProblem;        // 25 (L)

    // ---- Word edits and closing (W) ----
    std::vector<std::shared_ptr<ReviewOperation>> closingWordEdits;  // 33: the word edits queued when closing began
    std::optional<ReviewFailedWordEdit> refusedAtClose;              // 34

    // ---- Saved state and caches (C) ----
    std::optional<SpeakerProjection> savedProjection;  // 38: without optimistic actions
    std::vector<SpeakerProfile> people;                // 39: in display order
    std::map<std::string, std::string> profileNames;   // 40: person id -> name
    ReviewReading::SegmentIndex segments;                             // 41: of snapshot's transcript; rebuilt on adopting
    std::set<std::string> knownEditedExports;          // 44: "edited-" exports known so far

    // ---- Voice analysis (A) ----
    std::optional<ReviewReading::Calibration> calibration;          // 62: the loaded calibration
    bool backgroundStopped = false;                  // 69 (A, L): for good

};

}  // namespace auren
