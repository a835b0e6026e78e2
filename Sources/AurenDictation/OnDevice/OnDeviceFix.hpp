#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/Concurrency/ModelRace.hpp"
#include "AurenCore/TextRepair/LocalModelSpeed.hpp"
#include "AurenCore/TextRepair/SpokenCodeFormatter.hpp"
#include "AurenCore/TextRepair/TranscriptFixer.hpp"
#include "AurenCore/Vocabulary/CorrectionList.hpp"
#include "AurenDictation/OnDevice/OnDeviceModel.hpp"

namespace auren {

class WorkerPool;

// The dictation's fixes of misheard words, its spoken code and plain
// questions bound to the local model, the time budget of one dictated chunk,
// and why the model cannot serve. A model that cannot serve is a lower-case
// reason for the caller to put after a prefix of its own, never an error.
// Each function takes the model holder, by default the process's.
namespace OnDeviceFix {

// The time of one dictated chunk, for the spoken code and the fix together.
inline constexpr std::chrono::milliseconds chunkTimeout{1500};

// The languages the fix has been tried with, by language code.
inline const std::vector<std::string> triedLanguages{"en", "fr"};

// Why the local model cannot be used at all: "install it with murmel setup
// --tidy-model" when it is not installed, "the model is still downloading"
// while it downloads, "the local model is not available" once its load
// failed in this process; none when it can.
std::optional<std::string> unavailableReason(const OnDeviceModel& model = *OnDeviceModel::shared());

// Why the model cannot fix dictation in `language` (an identifier such as
// "de-DE"): the general reason, else none for a language the fix has been
// tried with, else "not yet tried with <name> dictation", the name in the
// language of the user's locale (`environment`), or the identifier as passed
// in when the locale data has no name for it.
std::optional<std::string> unavailableReason(std::string_view language,
                                             const OnDeviceModel& model = *OnDeviceModel::shared(),
                                             const Environment& environment = processEnvironment());

// Starts loading the model on `pool` and returns at once.
void prewarm(const std::shared_ptr<OnDeviceModel>& model, WorkerPool& pool);
void prewarm();

// The fixer of misheard words over the model: a reference budget of a
// quarter of the model's context, 0.25 s to prepare its lexicon, no time of
// its own for the heard-as questions. It does not check that the model can
// serve: callers ask `unavailableReason(language)` first.
TranscriptFixer fixer(CorrectionList corrections, std::vector<std::string> wordList, std::vector<Correction> heardAs,
                      std::chrono::nanoseconds timeout, std::optional<std::string> language,
                      std::shared_ptr<OnDeviceModel> model = OnDeviceModel::shared());

// The question-and-answer function over the model: the instructions as the
// system message, the prompt as the user's, each call starting from the
// instructions alone and answered greedily. It loads the model on its first
// call when no one has, and throws when the model cannot be had.
ModelFunction answerer(std::shared_ptr<OnDeviceModel> model = OnDeviceModel::shared());

// The time one question of `answerer` needs at `speed`: its prompt's tokens
// in the model's chat form and its answer budget (QwenTidy::budget), by
// LocalModelTimeLimit. It loads the model on its first call when no one has
// (outside any race); a model that cannot be had needs no time.
ModelTimeLimit answerTimeLimit(LocalModelSpeed speed, std::shared_ptr<OnDeviceModel> model = OnDeviceModel::shared());

// The spoken-code formatter for `language`, with the model when the model
// can fix dictation in that language, else with the rules alone.
SpokenCodeFormatter spokenCode(CorrectionList corrections, const std::string& language, bool backticks,
                               std::chrono::nanoseconds timeout,
                               std::shared_ptr<OnDeviceModel> model = OnDeviceModel::shared(),
                               const Environment& environment = processEnvironment());

}  // namespace OnDeviceFix

}  // namespace auren
