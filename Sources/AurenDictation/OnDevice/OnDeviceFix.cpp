/*
 * Binds the model holder to the pieces that dictation plugs in: the reasons, the fixer, the
 * spoken-code formatter and the time estimate. The functions that answerer and answerTimeLimit
 * return capture the holder and ask it for the model only when called, so building them loads
 * nothing. The fixer and the formatter both put their questions through answerer and so share the
 * holder's one loaded model. Of these two, only spokenCode asks unavailableReason itself.
 */
#include "AurenDictation/OnDevice/OnDeviceFix.hpp"

#include <algorithm>
#include <utility>

#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Dictation/DictationLanguage.hpp"
#include "AurenLlama/Tidy/LocalModelFunction.hpp"
#include "AurenLlama/Tidy/QwenTidy.hpp"

namespace auren::OnDeviceFix {

namespace {

// The locale the user reads names in: the first preferred language, else
// English.
std::string namingLocale(const Environment& environment) {
    const auto preferred = DictationLanguage::preferredLanguages(environment);
    if (preferred.empty()) return "en";
    return DictationLanguage::identifier(preferred.front());
}

}  // namespace

// The install state is asked before the failed load, so a model that is gone from disk after a
// failed load is reported as not installed.
std::optional<std::string> unavailableReason(const OnDeviceModel& model) {
    switch (model.status()) {
    case DeepModelStatus::notInstalled:
        return "install it with murmel setup --tidy-model";
    case DeepModelStatus::downloading:
        return "the model is still downloading";
    case DeepModelStatus::installed:
        break;
    }
    if (model.loadFailed()) return "the local model is not available";
    return std::nullopt;
}

std::optional<std::string> unavailableReason(std::string_view language, const OnDeviceModel& model,
                                             const Environment& environment) {
    // The general reason wins over the language: without an installed model, "de-DE" gets the
    // install hint and not the "not yet tried" text.
    if (auto reason = unavailableReason(model)) return reason;
    // The list holds bare codes, so the region must be dropped before the search: "en-GB" is found
    // as "en", while "de-DE" becomes "de" and goes on to the reason below.
    const std::string code = DictationLanguage::languageCode(language);
    if (std::find(triedLanguages.begin(), triedLanguages.end(), code) != triedLanguages.end()) return std::nullopt;
    return "not yet tried with " + DictationLanguage::name(language, namingLocale(environment)) + " dictation";
}

void prewarm(const std::shared_ptr<OnDeviceModel>& model, WorkerPool& pool) {
    OnDeviceModel::startLoading(model, pool);
}

void prewarm() { prewarm(OnDeviceModel::shared(), WorkerPool::current()); }

TranscriptFixer fixer(CorrectionList corrections, std::vector<std::string> wordList, std::vector<Correction> heardAs,
                      std::chrono::nanoseconds timeout, std::optional<std::string> language,
                      std::shared_ptr<OnDeviceModel> model) {
    // The reference budget is 4096 / 4 = 1024 tokens, which leaves three quarters of the context
    // for the rest of the prompt and the answer.
    return TranscriptFixer{.spellingBudget = std::chrono::milliseconds(250),
                           .corrections = std::move(corrections),
                           .wordList = std::move(wordList),
                           .heardAs = std::move(heardAs),
                           .referenceBudget = static_cast<std::int64_t>(OnDeviceModel::contextTokens / 4),
                           .timeout = timeout,
                           .questionTimeout = std::nullopt,
                           .language = std::move(language),
                           .model = answerer(std::move(model))};
}

ModelFunction answerer(std::shared_ptr<OnDeviceModel> model) {
    return [model = std::move(model)](const std::string& instructions, const std::string& prompt,
                                      std::stop_token token) {
        // The holder is asked inside the call, so a question waits here for a load under way, and
        // a failed load is thrown by the question, not by answerer.
        const auto ask = LocalModelFunction::over(model->model(), QwenTidy::budget);
        return ask(instructions, prompt, std::move(token));
    };
}

ModelTimeLimit answerTimeLimit(LocalModelSpeed speed, std::shared_ptr<OnDeviceModel> model) {
    return [model = std::move(model), speed](const std::string& instructions, const std::string& prompt) {
        std::shared_ptr<LlamaModel> loaded;
        try {
            loaded = model->model();
        } catch (...) {
            // The holder keeps the failure, so a later question throws at once and needs no time.
            return std::chrono::nanoseconds(0);
        }
        auto chat = loaded->chat(instructions, prompt);
        if (!chat) chat = QwenTidy::chat(instructions, prompt);
        // The content is counted apart from the chat text around it, because the answer budget
        // follows the content alone while the time covers the whole prompt. With 20 tokens before,
        // 300 of content and 10 after, the prompt counts 330 tokens and the budget is taken from
        // 300.
        const auto content = static_cast<std::int64_t>(loaded->tokenize(chat->content, false).size());
        const auto promptTokens = static_cast<std::int64_t>(loaded->tokenize(chat->before, true).size() +
                                                            loaded->tokenize(chat->after, true).size()) +
                                  content;
        return LocalModelTimeLimit::of(std::chrono::nanoseconds(0), speed, promptTokens, QwenTidy::budget(content));
    };
}

SpokenCodeFormatter spokenCode(CorrectionList corrections, const std::string& language, bool backticks,
                               std::chrono::nanoseconds timeout, std::shared_ptr<OnDeviceModel> model,
                               const Environment& environment) {
    SpokenCodeFormatter formatter;
    formatter.backticks = backticks;
    formatter.language = language;
    formatter.corrections = std::move(corrections);
    formatter.timeout = timeout;
    // Any reason leaves the formatter's model unset. The check reads through the holder, so it has
    // to run before the holder is moved into answerer.
    if (!unavailableReason(language, *model, environment)) formatter.model = answerer(std::move(model));
    return formatter;
}

}  // namespace auren::OnDeviceFix
