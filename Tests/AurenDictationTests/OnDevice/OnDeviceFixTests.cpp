/*
 * Checks when the on-device fix can serve a dictation and that a holder loads its language model
 * lazily and at most once. ScriptedModel reports whatever install state a test sets and has a
 * loader that throws, while TinyModel loads a small real model file, behind a gate if asked. The
 * tests hand a holder to OnDeviceFix and then compare reasons, answers and the load counter that
 * the holder's loader shares with the test. Tests that load a model file call
 * LlamaModel::startBackend first.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenDictation/OnDevice/OnDeviceFix.hpp"
#include "AurenLlama/Engine/LlamaModel.hpp"
#include "AurenLlama/Tidy/LocalModelFunction.hpp"
#include "AurenLlama/Tidy/QwenTidy.hpp"
#include "Support/StorageTestSupport.hpp"

#include "Support/TinyLlamaModel.hpp"

namespace auren {
namespace OnDeviceFixTests {

using namespace std::chrono_literals;

// The names of languages in the reasons follow LANG, so the environment is passed in and the
// expected strings do not depend on the machine's own locale.
const Environment americanEnglish{{"LANG", "en_US.UTF-8"}};

// A model holder whose install state the test sets and whose load fails,
// counting its loads.
struct ScriptedModel {
    std::shared_ptr<std::atomic<DeepModelStatus>> status =
        std::make_shared<std::atomic<DeepModelStatus>>(DeepModelStatus::installed);
    std::shared_ptr<std::atomic<int>> loads = std::make_shared<std::atomic<int>>(0);
    // Declared after status and loads because its initializer copies both pointers. The lambdas
    // share ownership, so a test can change the state or read the count after the holder is built.
    std::shared_ptr<OnDeviceModel> holder = std::make_shared<OnDeviceModel>(OnDeviceModel::Source{
        [status = status] { return status->load(); },
        [loads = loads](std::uint32_t) -> std::shared_ptr<LlamaModel> {
            // Counted before the throw, so that a failed load shows up in the count.
            ++*loads;
            throw std::runtime_error("llama.cpp could not load model.gguf");
        },
    });
};

TEST(OnDeviceFix, ReasonsFollowTheInstallStateAndAFailedLoad) {
    struct Case {
        DeepModelStatus status;
        bool failLoad;
        std::optional<std::string> reason;
    };
    // The last row differs from the first only in failLoad: the state still says installed, and
    // the reason comes from the load that failed.
    const std::vector<Case> cases{
        {DeepModelStatus::installed, false, std::nullopt},
        {DeepModelStatus::downloading, false, "the model is still downloading"},
        {DeepModelStatus::notInstalled, false, "install it with murmel setup --tidy-model"},
        {DeepModelStatus::installed, true, "the local model is not available"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        ScriptedModel model;
        model.status->store(c.status);
        // This throwing call is what makes the holder remember a failed load. Each row has a
        // holder of its own, so the failure does not carry over to the next.
        if (c.failLoad) EXPECT_THROW(model.holder->model(), std::runtime_error);
        EXPECT_EQ(OnDeviceFix::unavailableReason(*model.holder), c.reason);
        // The general reason comes first for every language.
        if (c.reason) {
            // With the model ready, French is served and German has a reason of its own, yet both
            // give the general reason here.
            EXPECT_EQ(OnDeviceFix::unavailableReason("fr-CA", *model.holder, americanEnglish), c.reason);
            EXPECT_EQ(OnDeviceFix::unavailableReason("de-DE", *model.holder, americanEnglish), c.reason);
        }
    }
}

TEST(OnDeviceFix, AFailedLoadIsNotTriedAgainInTheProcess) {
    ScriptedModel model;
    EXPECT_THROW(model.holder->model(), std::runtime_error);
    // The first call ran the loader and let its error out; the later ones find the failure
    // remembered and give an AurenError. Three asks, the last by way of an answerer, leave the
    // count at 1.
    EXPECT_THROW(model.holder->model(), AurenError);
    EXPECT_THROW(OnDeviceFix::answerer(model.holder)("Fix it.", "hello", {}), AurenError);
    EXPECT_EQ(model.loads->load(), 1);
}

TEST(OnDeviceFix, LanguagesNotTriedAreNamedInTheUsersLanguage) {
    struct Case {
        std::string language;
        std::optional<std::string> reason;
    };
    // A tag passes with a region, without one, or with an underscore before it. xx-YY has no name
    // to show, so the tag itself stands in the reason.
    const std::vector<Case> cases{
        {"en-CA", std::nullopt},
        {"fr", std::nullopt},
        {"en_GB", std::nullopt},
        {"de-DE", "not yet tried with German (Germany) dictation"},
        {"xx-YY", "not yet tried with xx-YY dictation"},
    };
    ScriptedModel model;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        EXPECT_EQ(OnDeviceFix::unavailableReason(c.language, *model.holder, americanEnglish), c.reason);
    }
    // Only the name of the language is translated; the sentence around it stays English.
    EXPECT_EQ(OnDeviceFix::unavailableReason("de-DE", *model.holder, Environment{{"LANG", "fr_FR.UTF-8"}}),
              "not yet tried with allemand (Allemagne) dictation");
}

TEST(OnDeviceFix, SpokenCodeHasTheModelOnlyWhereTheFixCanServe) {
    struct Case {
        DeepModelStatus status;
        std::string language;
        bool hasModel;
    };
    // The formatter has the model when the state is installed and the language is served. Each of
    // the last three rows breaks one of the two conditions.
    const std::vector<Case> cases{
        {DeepModelStatus::installed, "en-CA", true},
        {DeepModelStatus::installed, "de-DE", false},
        {DeepModelStatus::notInstalled, "en-CA", false},
        {DeepModelStatus::downloading, "fr", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language + " " + std::to_string(static_cast<int>(c.status)));
        ScriptedModel model;
        model.status->store(c.status);
        // A formatter is built in every case, with or without the model, and building it does not
        // start a load.
        const auto formatter =
            OnDeviceFix::spokenCode(CorrectionList{}, c.language, true, OnDeviceFix::chunkTimeout, model.holder,
                                    americanEnglish);
        EXPECT_EQ(formatter.hasModel(), c.hasModel);
        EXPECT_TRUE(formatter.backticks);
        EXPECT_EQ(formatter.language, c.language);
        EXPECT_EQ(formatter.timeout, 1500ms);
        EXPECT_EQ(model.loads->load(), 0);
    }
}

TEST(OnDeviceFix, TheFixerTakesAQuarterOfTheContextAndLoadsNothing) {
    ScriptedModel model;
    const auto fixer = OnDeviceFix::fixer(CorrectionList{}, {"Kubernetes"}, {}, 700ms, "en-CA", model.holder);
    // A quarter of the context of 4096 tokens: 4096 / 4 = 1024.
    EXPECT_EQ(fixer.referenceBudget, 1024);
    EXPECT_EQ(fixer.spellingBudget, 250ms);
    EXPECT_EQ(fixer.questionTimeout, std::nullopt);
    EXPECT_EQ(fixer.timeout, 700ms);
    EXPECT_EQ(fixer.language, "en-CA");
    EXPECT_EQ(fixer.wordList, std::vector<std::string>{"Kubernetes"});
    EXPECT_TRUE(static_cast<bool>(fixer.model));
    EXPECT_EQ(model.loads->load(), 0);
}

TEST(OnDeviceFix, PrewarmLoadsNothingWhileTheModelIsNotInstalled) {
    ScriptedModel model;
    model.status->store(DeepModelStatus::notInstalled);
    {
        // The pool has a block of its own, so its destructor has run before the count is read.
        WorkerPool pool(2, "test-prewarm");
        OnDeviceFix::prewarm(model.holder, pool);
    }
    EXPECT_EQ(model.loads->load(), 0);
    // Leaving the load out is not recorded as a failed one.
    EXPECT_FALSE(model.holder->loadFailed());
}

// The tiny random model in a folder of its own, loaded through a gate the
// test may hold, counting its loads.
struct TinyModel {
    // Declared first and so destroyed last: the folder with the model file is still there while
    // the other members go.
    testsupport::TemporaryFolder folder;
    std::shared_ptr<std::atomic<int>> loads = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::promise<void>> gate;
    // Has no state unless the model is gated. The loader asks valid() first, because waiting on a
    // future without a state is undefined behaviour.
    std::shared_future<void> opened;
    std::shared_ptr<std::promise<void>> entering = std::make_shared<std::promise<void>>();
    std::future<void> entered = entering->get_future();
    std::shared_ptr<OnDeviceModel> holder;

    explicit TinyModel(bool gated = false) {
        testsupport::TinyLlamaModel::write(folder / "tiny.gguf");
        if (gated) {
            gate = std::make_shared<std::promise<void>>();
            opened = gate->get_future().share();
        }
        holder = std::make_shared<OnDeviceModel>(OnDeviceModel::Source{
            [] { return DeepModelStatus::installed; },
            [file = folder / "tiny.gguf", loads = loads, opened = opened,
             entering = entering](std::uint32_t tokens) {
                // A promise can be set only once, so the signal is given only while the count is
                // 0, which is before the first load has passed the gate.
                if (*loads == 0) entering->set_value();
                if (opened.valid()) opened.wait();
                // Counted after the gate, unlike in ScriptedModel, so a load that is still held
                // reads as 0.
                ++*loads;
                return std::make_shared<LlamaModel>(file, tokens, LlamaModel::Settings{1, {}});
            },
        });
    }

    // The answer of the model file loaded on its own.
    std::string answerAlone(const std::string& instructions, const std::string& prompt) const {
        // Loads a separate copy outside the holder, so the counter does not move. The weights are
        // random, so the tests compare with this answer and not with a fixed text.
        const auto ask = LocalModelFunction::over(
            std::make_shared<LlamaModel>(folder / "tiny.gguf", OnDeviceModel::contextTokens, LlamaModel::Settings{1, {}}),
            QwenTidy::budget);
        return ask(instructions, prompt, {});
    }
};

TEST(OnDeviceFix, TheAnswererAnswersOnTheOneLoadedModel) {
    LlamaModel::startBackend();
    TinyModel tiny;
    const auto answerer = OnDeviceFix::answerer(tiny.holder);
    const std::string expected = tiny.answerAlone("Fix it.", "hello world");
    EXPECT_EQ(answerer("Fix it.", "hello world", {}), expected);
    // A second answerer made from the same holder gives the same text without another load.
    EXPECT_EQ(OnDeviceFix::answerer(tiny.holder)("Fix it.", "hello world", {}), expected);
    EXPECT_EQ(tiny.holder->model()->contextTokens(), 4096u);
    EXPECT_EQ(tiny.loads->load(), 1);
}

TEST(OnDeviceFix, ConcurrentQuestionsGetTheAnswersTheyGetAlone) {
    LlamaModel::startBackend();
    TinyModel tiny;
    const auto answerer = OnDeviceFix::answerer(tiny.holder);
    const std::vector<std::string> prompts{"hello world", "call me tomorrow"};
    std::vector<std::string> alone;
    // Asked one after another before the threads start, so these answers owe nothing to
    // concurrency.
    for (const auto& prompt : prompts) alone.push_back(tiny.answerAlone("Fix it.", prompt));

    std::vector<std::future<std::vector<std::string>>> callers;
    for (std::size_t caller = 0; caller < 2; ++caller) {
        // caller is captured by value because the loop goes on changing it. The other locals are
        // captured by reference and outlive the threads, whose futures are waited for below.
        callers.push_back(std::async(std::launch::async, [&, caller] {
            std::vector<std::string> answers;
            for (int round = 0; round < 2; ++round) answers.push_back(answerer("Fix it.", prompts[caller], {}));
            return answers;
        }));
    }
    for (std::size_t caller = 0; caller < callers.size(); ++caller) {
        for (const auto& answer : callers[caller].get()) EXPECT_EQ(answer, alone[caller]);
    }
    EXPECT_EQ(tiny.loads->load(), 1);
}

TEST(OnDeviceFix, PrewarmReturnsWhileTheLoadIsHeldAndQuestionsWaitForIt) {
    LlamaModel::startBackend();
    TinyModel tiny(true);
    WorkerPool pool(2, "test-prewarm");
    OnDeviceFix::prewarm(tiny.holder, pool);
    // The gate is still closed here, so a prewarm that waited for the load would never have
    // returned to this line.
    EXPECT_EQ(tiny.loads->load(), 0);
    // Asked on another thread, since the question blocks until the gate opens further down.
    auto asked = std::async(std::launch::async,
                            [&] { return OnDeviceFix::answerer(tiny.holder)("Fix it.", "hello world", {}); });
    // While the load is under way the reasons and another prewarm answer
    // without waiting for it.
    tiny.entered.wait();
    // Either the prewarm or the question has entered the loader by now. A load under way gives no
    // reason against the model.
    EXPECT_EQ(OnDeviceFix::unavailableReason(*tiny.holder), std::nullopt);
    OnDeviceFix::prewarm(tiny.holder, pool);
    tiny.gate->set_value();
    EXPECT_EQ(asked.get(), tiny.answerAlone("Fix it.", "hello world"));
    // A second prewarm finds the model loaded.
    OnDeviceFix::prewarm(tiny.holder, pool);
    // Three prewarms and one question have asked for the model by now, and the count shows one
    // load for all of them.
    pool.shutdown();
    EXPECT_EQ(tiny.loads->load(), 1);
    EXPECT_FALSE(tiny.holder->loadFailed());
}

}  // namespace OnDeviceFixTests
}  // namespace auren
