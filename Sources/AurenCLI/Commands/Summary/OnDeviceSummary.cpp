/*
 * Turns a loaded local model into the record of functions that the meeting summariser calls.
 * Choosing a model checks its install status, then the language, then loads the file and hands it
 * to bound(), which builds the notes, summary and time-limit functions around one shared model.
 * Each notes or summary call goes through ask(), which has answerText() size the grammar to the
 * room left by the prompt and generate, then reads and cleans the result. The time limits rebuild
 * the same messages and count, so the estimate matches the call it is for.
 */
#include "AurenCLI/Commands/Summary/OnDeviceSummary.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "AurenCLI/Commands/Summary/OnDeviceSummarySchema.hpp"
#include "AurenCore/Dictation/DictationLanguage.hpp"
#include "AurenCore/TextRepair/TidyModel.hpp"
#include "AurenCore/TextRepair/TidyModelRecord.hpp"
#include "AurenLlama/Tidy/QwenTidy.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummarizer.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummaryModelError.hpp"

namespace auren::OnDeviceSummary {

namespace {

using SessionSummarizeCommand::ModelChoice;

// The locale the user reads names in: the first preferred language, else
// English.
std::string namingLocale(const Environment& environment) {
    const auto preferred = DictationLanguage::preferredLanguages(environment);
    if (preferred.empty()) return "en";
    return DictationLanguage::identifier(preferred.front());
}

// The tokens `model` reads for `prompt`, as it decodes them.
std::int64_t promptTokenCount(const LlamaModel& model, const LlamaModel::Prompt& prompt) {
    // The three pieces are counted separately, with the flag off for the content alone. Both
    // answerText() and timeLimit() derive the answer's room from this sum, so a count that strayed
    // from the real decoding would skew both.
    return static_cast<std::int64_t>(model.tokenize(prompt.before, true).size() +
                                     model.tokenize(prompt.content, false).size() +
                                     model.tokenize(prompt.after, true).size());
}

// The answer of `model` to `prompt` as generated, held to the form
// `formFor` gives for the context the prompt leaves.
template <class FormFor>
RawAnswer answerText(LlamaModel& model, const std::string& instructions, const std::string& prompt,
                     std::stop_token token, const std::string& schema, const FormFor& formFor) {
    const Turn messages = turn(instructions, prompt, schema);
    auto chat = model.chat(messages.system, messages.user);
    if (!chat) chat = QwenTidy::chat(messages.system, messages.user);
    // Measured against the whole loaded context, not the smaller size a small model's requests are
    // planned for: with 8,192 tokens loaded and a prompt of 1,200, the room is 6,992 even if the
    // record says 1,536. The result can be zero or negative, and it is formFor that reports, by
    // returning nothing, that no answer fits.
    const std::int64_t room = static_cast<std::int64_t>(model.contextTokens()) - promptTokenCount(model, *chat);
    const std::optional<OnDeviceSummarySchema::AnswerForm> form = formFor(room);
    if (!form) throw MeetingSummaryModelError::contextExceeded();
    // Only generation is inside the try, so errors from building the chat or counting its tokens
    // leave without passing through mapped().
    try {
        // All the room: an answer whose characters take more than a token
        // each still ends its object.
        return RawAnswer{model.generate(*chat, [room](std::int64_t) { return room; },
                                        std::move(token), form->grammar),
                         form->itemCharacters};
    } catch (...) {
        std::rethrow_exception(mapped(std::current_exception()));
    }
}

// The answer read by `read`, its texts that the grammar stopped cut at a
// word, without the notes' part labels it copied, and without the texts
// that copy the instructions or the answer's description: they say nothing
// of the meeting, and the summariser's cleaning must not keep them.
template <class FormFor, class Read>
auto ask(LlamaModel& model, const std::string& instructions, const std::string& prompt, std::stop_token token,
         const std::string& schema, const FormFor& formFor, const Read& read) {
    const RawAnswer raw = answerText(model, instructions, prompt, std::move(token), schema, formFor);
    // The order matters: itemCharacters describes the texts as generated, so the cut comes before
    // label removal changes their lengths, and echoes are looked for last, once a copied label can
    // no longer disguise one. The text compared against is put together just as turn() builds the
    // system message; change both together.
    return OnDeviceSummarySchema::withoutEchoes(
        OnDeviceSummarySchema::withoutPartLabels(OnDeviceSummarySchema::cutAtWords(read(raw.text), raw.itemCharacters)),
        instructions + "\n" + schema);
}

}  // namespace

std::int64_t summaryContextTokens(std::int64_t loadedContextTokens, std::uint64_t parameters) {
    // With 8,192 tokens loaded, a model of 3 billion weights gets 1,536 and one of exactly 4
    // billion keeps 8,192. A small model loaded with only 1,024 stays at 1,024, since the limit
    // never raises the size.
    if (parameters >= smallModelParameters) return loadedContextTokens;
    return std::min(loadedContextTokens, smallModelSummaryContextTokens);
}

Turn turn(const std::string& instructions, const std::string& prompt, const std::string& schema) {
    return Turn{instructions + "\n" + schema, prompt};
}

Source Source::installed() {
    const auto root = TidyModel::root();
    const auto record = TidyModelRecord::read(root);
    LlamaModel::Settings settings;
    // The settings hold a pointer, so the host's thread budget must outlive their use.
    settings.budget = &SystemEnv::host().threadBudget();
    // The status is a function rather than a value, so it is looked up when a model is chosen and
    // not when the source is built. It captures its own copy of the root. Without an install
    // record the speed is empty, and bound() then sets no time limits.
    return Source{[root] { return TidyModel::status(root, SystemEnv::host()); }, TidyModel::installedFile(root), processEnvironment(),
                  std::move(settings), record ? record->speed : std::nullopt};
}

ModelChoice model(const std::string& language, const Source& source) {
    // A source with no status function counts as not installed; calling an empty std::function
    // would throw.
    switch (source.status ? source.status() : DeepModelStatus::notInstalled) {
        case DeepModelStatus::notInstalled: return ModelChoice::unavailable("install it with murmel setup --tidy-model");
        case DeepModelStatus::downloading: return ModelChoice::unavailable("the model is still downloading");
        case DeepModelStatus::installed: break;
    }
    if (!TidyModel::supportsLanguage(DictationLanguage::languageCode(language))) {
        return ModelChoice::unavailable("the local model does not support " +
                                        DictationLanguage::name(language, namingLocale(source.environment)));
    }
    try {
        // An unknown trained length is taken as the maximum. A model trained with 2,048 tokens
        // gets 2,048 and one trained with 32,768 gets 8,192, so the narrowing to 32 bits below
        // cannot lose anything at the upper end.
        const std::int64_t trained = LlamaModel::trainedContextLength(source.file).value_or(maximumContextTokens);
        const auto context = static_cast<std::uint32_t>(std::min<std::int64_t>(trained, maximumContextTokens));
        return ModelChoice::available(
            bound(std::make_shared<LlamaModel>(source.file, context, source.settings), language, source.speed));
    } catch (...) {
        return ModelChoice::unavailable("the local model is not available");
    }
}

ModelChoice model(const std::string& language) {
    try {
        return model(language, Source::installed());
    } catch (...) {
        // No support folder to find the model in.
        return ModelChoice::unavailable("the local model is not available");
    }
}

MeetingSummaryModel bound(std::shared_ptr<LlamaModel> model, const std::string& language,
                          std::optional<LocalModelSpeed> speed) {
    MeetingSummaryModel record;
    record.name = std::string(MeetingSummaryModel::localOnDevice);
    // This sizes the requests only; the model keeps its full loaded context, which leaves a small
    // model extra room for its answer.
    record.contextTokens =
        summaryContextTokens(static_cast<std::int64_t>(model->contextTokens()), model->parameterCount());
    if (speed) {
        const std::string named = answerLanguage(language);
        // Each limit is paired with the schema and form that its own function uses; mixing them up
        // would time a different prompt and answer cap from the ones that run.
        record.notesTimeLimit =
            timeLimit(model, *speed, OnDeviceSummarySchema::notesSchemaText(named), OnDeviceSummarySchema::notesForm);
        record.summaryTimeLimit = timeLimit(model, *speed, OnDeviceSummarySchema::summarySchemaText(named),
                                            OnDeviceSummarySchema::summaryForm);
    }
    record.notes = notes(model, language);
    // The last use of the model, so it can be moved. The functions built above took copies of the
    // pointer, and together they keep the model alive as long as the record's functions exist.
    record.summary = summary(std::move(model), language);
    return record;
}

std::string answerLanguage(const std::string& language) {
    return language.empty() ? std::string() : MeetingSummarizer::languageName(language);
}

MeetingSummaryModel::NotesFunction notes(std::shared_ptr<LlamaModel> model, const std::string& language) {
    // The schema text is built once, when the function is made, and reused for each call.
    return [model = std::move(model), schema = OnDeviceSummarySchema::notesSchemaText(answerLanguage(language))](
               const std::string& instructions, const std::string& prompt, std::stop_token token) {
        return ask(*model, instructions, prompt, std::move(token), schema, OnDeviceSummarySchema::notesForm,
                   OnDeviceSummarySchema::readNotes);
    };
}

MeetingSummaryModel::SummaryFunction summary(std::shared_ptr<LlamaModel> model, const std::string& language) {
    return [model = std::move(model), schema = OnDeviceSummarySchema::summarySchemaText(answerLanguage(language))](
               const std::string& instructions, const std::string& prompt, std::stop_token token) {
        return ask(*model, instructions, prompt, std::move(token), schema, OnDeviceSummarySchema::summaryForm,
                   OnDeviceSummarySchema::readSummary);
    };
}

MeetingSummaryModel::TimeLimitFunction timeLimit(std::shared_ptr<LlamaModel> model, LocalModelSpeed speed,
                                                 std::string schema, AnswerFormFunction formFor) {
    return [model = std::move(model), speed, schema = std::move(schema), formFor = std::move(formFor)](
               const std::string& instructions, const std::string& prompt) {
        // These steps mirror answerText(), including the fallback chat form. A change to how the
        // messages are built there has to be made here too, or the limit is worked out for a
        // different prompt.
        const Turn messages = turn(instructions, prompt, schema);
        auto chat = model->chat(messages.system, messages.user);
        if (!chat) chat = QwenTidy::chat(messages.system, messages.user);
        const std::int64_t promptTokens = promptTokenCount(*model, *chat);
        // The answer's cap for the room the prompt leaves; a prompt too long
        // for the context fails before it decodes, in no time of its own.
        const std::optional<OnDeviceSummarySchema::AnswerForm> form =
            formFor(static_cast<std::int64_t>(model->contextTokens()) - promptTokens);
        return LocalModelTimeLimit::of(std::chrono::nanoseconds(0), speed, promptTokens,
                                       form ? form->answerTokens : 0);
    };
}

RawAnswer summaryText(LlamaModel& model, const std::string& instructions, const std::string& prompt,
                      std::stop_token token, const std::string& language) {
    return answerText(model, instructions, prompt, std::move(token),
                      OnDeviceSummarySchema::summarySchemaText(answerLanguage(language)),
                      OnDeviceSummarySchema::summaryForm);
}

std::exception_ptr mapped(std::exception_ptr error) {
    try {
        // Rethrowing is how the type behind the pointer is found. The pointer must not be null, as
        // std::rethrow_exception requires.
        std::rethrow_exception(error);
    } catch (const LlamaFailure& failure) {
        // Any other kind of failure leaves the handler and reaches the final return, which hands
        // back the original pointer with its exception type intact.
        if (failure.kind() == LlamaFailure::Kind::tooLong) {
            return std::make_exception_ptr(MeetingSummaryModelError::contextExceeded());
        }
    } catch (...) {
    }
    return error;
}

}  // namespace auren::OnDeviceSummary
