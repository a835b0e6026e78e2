#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AurenCLI/Commands/Summary/OnDeviceSummarySchema.hpp"
#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/TextRepair/DeepModelStatus.hpp"
#include "AurenCore/TextRepair/LocalModelSpeed.hpp"
#include "AurenLlama/Engine/LlamaModel.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionSummarizeCommandRun.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummaryModel.hpp"

namespace auren {

// Meeting summaries on the local model: the summariser's model record bound
// to the Tidy Up model on llama.cpp, chosen for a meeting's language, with
// each answer held to its JSON object by a grammar (OnDeviceSummarySchema).
//
// Every call is answered as from an empty context (the model reads again
// only what its prompt does not share with the last one: LlamaModel): the
// instructions and the answer's description as the system message, the caller's prompt alone as
// the user's message (turn()), in the model file's chat form (ChatML where
// it names none), the answer decoded greedily within the token cap its
// grammar needs for the context the prompt leaves (notesForm, summaryForm);
// a prompt that leaves no room for the shortest answer is
// MeetingSummaryModelError::contextExceeded, before anything is decoded.
// An answer loses the labels of the notes' parts it copies
// (OnDeviceSummarySchema::withoutPartLabels), and then a text that copies
// the instructions or the answer's description is dropped
// (OnDeviceSummarySchema::withoutEchoes).
namespace OnDeviceSummary {

// The most tokens of context a model is given, fewer when it was trained
// with fewer.
inline constexpr std::uint32_t maximumContextTokens = 8192;

// A model of fewer weights than this is small: from a long request it
// summarises the first topic only (SmolLM2-1.7B on a 1,714-token meeting of
// six topics), while from parts of about a thousand tokens it takes notes
// on each.
inline constexpr std::uint64_t smallModelParameters = 4'000'000'000;
// The context a small model's requests are sized for. SmolLM2-1.7B's
// summary of a ten-minute meeting of six subjects and twelve tasks, told of
// 1,024 to 2,048 tokens, named the most of both told of 1,536 (4 subjects
// and 5 tasks, from three parts; 2 and 0 from 2,048, 3 and 2 from 1,280,
// 2 and 1 from 1,024, where it also condensed), and a meeting of 2.5
// minutes still fits one request.
inline constexpr std::int64_t smallModelSummaryContextTokens = 1536;

// The context the summariser sizes its requests for (the record's
// contextTokens): a small model's at most smallModelSummaryContextTokens,
// so that a meeting longer than it summarises well goes through parts and
// condensing; a larger model's the whole loaded context.
std::int64_t summaryContextTokens(std::int64_t loadedContextTokens, std::uint64_t parameters);

// Where the model comes from and the locale a language is named in.
struct Source {
    std::function<DeepModelStatus()> status;  // read once per choice
    std::filesystem::path file;               // the GGUF loaded when installed
    Environment environment;                  // the user's locale (LANGUAGE, LC_ALL, ...)
    LlamaModel::Settings settings;            // decoding threads
    // The model's speed on this computer as its install measured it; none:
    // each call gets the summariser's own limit.
    std::optional<LocalModelSpeed> speed;

    // The Tidy Up model of `setup --tidy-model` (with its recorded speed)
    // and the process's locale.
    static Source installed();
};

// The model for a meeting in `language` (an identifier such as "en-CA"), or
// why there is none: "install it with murmel setup --tidy-model" (not
// installed), "the model is still downloading" (another process holds the
// install lock), "the local model does not support " and the language's
// name in the user's locale (the identifier as given when the locale data
// cannot name it), or "the local model is not available" (the file does not
// load). The language is judged before the file is read. An available model
// is one LlamaModel of min(trained context, maximumContextTokens) tokens,
// named "apple-on-device". Never throws.
SessionSummarizeCommand::ModelChoice model(const std::string& language, const Source& source);
SessionSummarizeCommand::ModelChoice model(const std::string& language);

// The two messages of one call. The meeting comes last, right before the
// answer: a small model that read the answer's description last copies it
// into the answer rather than writing of the meeting.
struct Turn {
    std::string system;  // the instructions, then the answer's description
    std::string user;    // the caller's prompt
};
Turn turn(const std::string& instructions, const std::string& prompt, const std::string& schema);

// The record over a loaded model for a meeting in `language`: the context
// its requests are sized for (summaryContextTokens) and the two functions
// below; with a `speed`, the time limits of its calls
// (timeLimit).
MeetingSummaryModel bound(std::shared_ptr<LlamaModel> model, const std::string& language = {},
                          std::optional<LocalModelSpeed> speed = std::nullopt);

// The time one call needs at `speed`: its prompt's tokens in the model's
// chat form (`turn` with `schema`) and the token cap of the answer's form
// (`formFor`) for the context the prompt leaves, by LocalModelTimeLimit (no
// time of its own below that).
using AnswerFormFunction = std::function<std::optional<OnDeviceSummarySchema::AnswerForm>(std::int64_t roomTokens)>;
MeetingSummaryModel::TimeLimitFunction timeLimit(std::shared_ptr<LlamaModel> model, LocalModelSpeed speed,
                                                 std::string schema, AnswerFormFunction formFor);

// The notes on one part, and the title and summary, asked of `model`, the
// answer's description ending by naming the language the texts are written
// in (answerLanguage), where one is given. Both may be called from any
// thread; calls run one at a time on the model.
MeetingSummaryModel::NotesFunction notes(std::shared_ptr<LlamaModel> model, const std::string& language = {});
MeetingSummaryModel::SummaryFunction summary(std::shared_ptr<LlamaModel> model, const std::string& language = {});

// The English name of the language an answer is written in ("fr-CA" gives
// "French"), as the summariser's instructions name it; empty for none.
std::string answerLanguage(const std::string& language);

// The summary function's answer as the model generated it, before it is
// read and its echoes dropped, and the bound its grammar put on each list
// item (in characters); it throws as the summary function does.
struct RawAnswer {
    std::string text;
    std::size_t itemCharacters = 0;
};
RawAnswer summaryText(LlamaModel& model, const std::string& instructions, const std::string& prompt,
                      std::stop_token token, const std::string& language = {});

// The error a call throws for what llama.cpp threw: a prompt and answer
// that do not fit the context become MeetingSummaryModelError::contextExceeded;
// everything else (a cancellation too) is passed on unchanged.
std::exception_ptr mapped(std::exception_ptr error);

}  // namespace OnDeviceSummary

}  // namespace auren
