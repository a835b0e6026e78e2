#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCLI/Entry/Command.hpp"
#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/DictationText/DictationRerunBatch.hpp"
#include "AurenCore/DictationText/DictationRerunReport.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenDictation/Live/LiveDictationServices.hpp"
#include "AurenDictation/OnDevice/OnDeviceModel.hpp"
#include "AurenDictation/Rerun/DictationRerun.hpp"
#include "AurenStorage/UserStores/DictationHistoryStore.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"

namespace auren {

// murmel history rerun [<dictation>] [--all] [--since <value>] [--json]
//                      [--no-ai-fix] [--no-spoken-code] [--language <value>]
//
// Recognizes the kept audio of one dictation (an id prefix or "latest")
// again with today's dictation settings, word list, corrections and
// people's names, and prints how each step compares with then; with --all,
// every dictation (or those from --since ago) one after another, as a table
// and a summary line. Nothing is written: the history, its audio and the
// vocabulary files are only read. Ctrl-C stops at the next dictation or step.
class HistoryRerun final : public Command {
public:
    static constexpr const char* name = "rerun";
    static constexpr const char* abstract =
        "Recognize a dictation's saved audio again with today's settings, and compare.";

    // What a rerun reaches outside the history and the support folder's files.
    struct Services {
        // The speech engine and the voice activity model of the recognition.
        LiveDictationServices machine;
        // The local model of the fix and of spoken code.
        std::shared_ptr<OnDeviceModel> model;
        // The preferred languages and region, and the locale of the model's reasons.
        Environment environment;
        // The app's saved settings; none counts as nothing saved.
        std::function<std::optional<UserDefaults>()> defaults;

        // The live services; the saved settings are read through the file
        // layer of `env`.
        static Services live(const SystemEnv& env);
    };

    HistoryRerun(const SystemEnv& env, Services services);

    static std::string discussion();

    void configure(CLI::App& app) override;
    void validate() override;
    void run() override;

    // The text form of one dictation's report.
    static std::vector<std::string> lines(const DictationRerunReport& report);
    // The text form of a batch: the table, then the summary line.
    static std::vector<std::string> lines(const DictationRerunBatch& batch);

private:
    // Today's pipeline with what the batch reports about it.
    struct Today {
        DictationRerun::Pipeline pipeline;
        DictationRerun::Recognition recognition;
        DictationRerunBatch::Settings settings;
    };

    void runCancellable(std::stop_token token);
    Today today(std::stop_token token) const;
    void runOne(const std::vector<DictationRecord>& records, const DictationHistoryStore& store, const Today& today,
                std::stop_token token) const;
    void runAll(const std::vector<DictationRecord>& records, const DictationHistoryStore& store, const Today& today,
                std::stop_token token) const;

    std::reference_wrapper<const SystemEnv> env_;
    Services services_;
    std::optional<std::string> dictation_;
    bool all_ = false;
    std::optional<std::string> since_;
    bool json_ = false;
    bool noAIFix_ = false;
    bool noSpokenCode_ = false;
    std::optional<std::string> language_;
};

}  // namespace auren
