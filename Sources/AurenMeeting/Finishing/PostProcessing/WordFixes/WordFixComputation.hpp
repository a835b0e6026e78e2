#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenCore/Vocabulary/CorrectionList.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/WordFixDependencies.hpp"
#include "AurenMeeting/Model/SessionModel/WordFixes.hpp"
#include "AurenStorage/Session/Screen/ScreenContextRecord.hpp"

namespace auren {

namespace WordFixStage {

// What fixing a transcript's misheard words gave.
struct Computed {
    Transcript transcript;      // a new revision fixed from the input
    WordFixes::Counts counts;   // fixes of the new revision, those it already carried too
    std::int64_t asked = 0;     // questions sent to the model, late and failed ones too
    std::int64_t timedOut = 0;  // of those, the ones the model did not answer in time
    std::vector<std::string> notes;          // sentences for the user
    std::optional<std::string> unavailable;  // why the last unavailable model could not be asked
    bool termChecksComplete = true;          // every word-list place was settled by an answer
};

// At most this many word-list places are put to the model in one call.
inline constexpr std::size_t maximumQuestions = 500;
// This many late answers in a row stop the questions.
inline constexpr std::int64_t timeoutsInARowToStop = 3;
// The screen text sent with one question, in characters.
inline constexpr std::int64_t screenEvidenceCharacters = 800;

// What a fix works from besides the transcript and the model: the
// meeting's title, the user's corrections and word-list terms, the revision
// whose review reverts and terms are kept (none: no such revision), and the
// meeting's screen text (none: no screen text), and the environment whose
// wall clock dates the fixed revision.
struct FixSources {
    const std::string& title;
    const CorrectionList& corrections;
    const CorrectionList& terms;
    const std::optional<Transcript>& preservingTermsFrom;
    const std::optional<ScreenContextRecord>& screenContext;
    std::reference_wrapper<const SystemEnv> env;
};

// Fixes the misheard words of `transcript`: keeps the review reverts of
// `preservingTermsFrom` marked, applies the user's corrections everywhere
// unasked, puts the word-list terms that `preservingTermsFrom` had at the
// same place back unasked, and asks the model of each segment's language (or
// the transcript's locale), one place at a time and at most 500 places,
// whether the speaker said the written words or the term. A spot already
// fixed is never offered a term. `progress` is told the fraction of questions
// asked before each question. Blocks while the model answers; one question at
// a time. Throws CancellationError when `stop` is requested, before a place,
// after an answer or after the terms are applied; nothing else.
Computed fix(const Transcript& transcript, const FixSources& sources, const WordFixDependencies& dependencies,
             const std::function<void(double)>& progress, std::stop_token stop = {});

// The sentence about `count` (> 0) places the model did not answer in time,
// which stay as written; the first of a computation's notes.
std::string timedOutNote(std::int64_t count);

// The text split at white space and joined with single spaces, lower-cased.
std::string normalized(std::string_view text);

}  // namespace WordFixStage

}  // namespace auren
