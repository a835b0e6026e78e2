#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/Dictation/DictationRecord.hpp"
#include "AurenCore/DictationText/DictationRerunReport.hpp"
#include "AurenCore/DictationText/DictationTextPipeline.hpp"
#include "AurenCore/Transcript/SpeechBackend.hpp"
#include "AurenCore/Vocabulary/CorrectionList.hpp"
#include "AurenDictation/Live/LiveDictationServices.hpp"
#include "AurenDictation/OnDevice/OnDeviceModel.hpp"

namespace auren {

// A kept dictation recognized again from its audio with today's settings and
// compared with what the history kept (the tool's `history rerun` and the
// app's history pane), and the record that keeps the new result.
namespace DictationRerun {

// Today's text settings of a rerun.
struct PipelineRequest {
    std::string language;  // the dictation language identifier
    bool removeFillers = true;
    CorrectionList corrections{};
    std::vector<std::string> wordList{};  // the word list's terms
    std::vector<Correction> heardAs{};    // the word list's heard-as pairs; the fixer's only
    std::vector<std::string> names{};     // people's names
    bool aiFix = false;
    bool spokenCode = true;
    bool backticks = true;
    // The local model the fixer and formatter run on, and the locale its
    // reasons name languages in.
    std::shared_ptr<OnDeviceModel> model = OnDeviceModel::shared();
    Environment environment = processEnvironment();
};

// A pipeline for reruns and why the model fix takes no part in it, when
// the fix is on but the model cannot serve.
struct Pipeline {
    DictationTextPipeline pipeline;
    std::optional<std::string> aiNote;
};

// With the fix on: the model's reason for the language as "unavailable:
// <reason>" and no fixer, or else the model prewarmed and the fixer over it
// (1.5 s a chunk). With spoken code on: the formatter with `backticks`
// (1.5 s), over the model only when the model can fix the language. Each
// chunk is timed by the boot clock of `env`. Never fails.
Pipeline pipeline(PipelineRequest request, const SystemEnv& env);

// How kept audio is recognized: the recognizer (none: the one whose locale
// list knows the locale, else the speech recognizer) and the machine's
// services, whose live session hears only the speech of the clip as a
// dictation's does.
struct Recognition {
    std::optional<SpeechBackend> backend;
    LiveDictationServices machine{};
};

// The texts of the segments recognized in `audio` (read in pieces of 0.1 s)
// for `locale` with `vocabulary` as contextual strings, in the order of
// their starts (equal starts in the recognizer's order), empty ones
// included. Throws the audio reader's and the session's errors, and
// CancellationError once `token` is stopped; a session made is cancelled
// before any error leaves.
std::vector<std::string> recognize(const std::filesystem::path& audio, const std::string& locale,
                                   const std::vector<std::string>& vocabulary, const Recognition& recognition = {},
                                   std::stop_token token = {});

// `record` rerun from `audio`: recognized in today's language, run through
// a copy of today's pipeline (its spoken code without backticks when the
// dictation went to a terminal) and compared with the record. The caller's
// pipeline is not changed. Throws as `recognize`, and CancellationError when
// `token` is stopped while the pipeline ran.
DictationRerunReport run(const DictationRecord& record, const std::filesystem::path& audio, const Pipeline& today,
                         const Recognition& recognition = {}, std::stop_token token = {});

// The record that keeps a rerun's result in place of `record`: today's
// language, written and heard text (the written one when nothing was heard)
// and fixes, no unwritten part and the words counted anew; the rest, and the
// schema version, as the record had them.
DictationRecord updated(const DictationRecord& record, const DictationRerunReport& report);

}  // namespace DictationRerun

}  // namespace auren
