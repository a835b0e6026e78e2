#pragma once

#include <functional>
#include <map>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageDetectionDependencies.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageRecords.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Common/StageRecorder.hpp"

namespace auren::LanguageStage {

// What running the passes gave: each language's pass, or why it has none.
// Keys are the identifiers exactly as passed in.
struct Passes {
    std::map<std::string, Transcript> sources;
    std::map<std::string, std::string> failures;

    bool operator==(const Passes&) const = default;
};

// What every pass runs from: the session's request, the dependencies it
// transcribes with and the vocabulary its speech sessions are given.
struct PassInputs {
    const Request& request;
    const LanguageDetectionDependencies& dependencies;
    std::vector<std::string> vocabulary = {};
};

// Transcribes the whole meeting once per language, one after the other, with
// progress ("Transcribing the meeting in <name>…", stage languages) in the
// recorder's journal. A language whose pass fails, or has no words when
// `expectsWords`, gets its message in `failures` and the others go on; every
// other pass goes into `sources` and is saved for later runs (a failed save
// is logged and the pass still counts). Throws only CancellationError, when
// `stop` is requested; nothing of the run is returned then, though the passes
// saved before stay saved.
Passes transcribe(const std::vector<std::string>& languages, const PassInputs& inputs, StageRecorder& recorder,
                  bool expectsWords, std::stop_token stop = {});

// One pass: every track of `tracks` replayed from its start through new
// speech sessions in `language` (each counted for `progress`, which may be
// called from any thread), the final segments sorted by start, then track.
// Each replay decodes its audio to the end however long the speech takes
// (the dependencies' limits are not applied to it). The replay's errors pass
// through, CancellationError included; the segments of earlier tracks are
// then dropped.
Transcript transcription(const std::string& language, const std::vector<std::string>& tracks,
                         const PassInputs& inputs, const std::function<void(double)>& progress,
                         std::stop_token stop = {});

// "Transcribing the meeting in <name>…"
std::string passProgressMessage(const std::string& language);

}  // namespace auren::LanguageStage
