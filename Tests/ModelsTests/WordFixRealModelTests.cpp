
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/TextRepair/HeardAsJudge.hpp"
#include "AurenCore/TextRepair/TranscriptFixer.hpp"
#include "AurenCore/Vocabulary/CorrectionList.hpp"
#include "AurenLlama/Engine/LlamaModel.hpp"
#include "AurenLlama/Tidy/LocalModelFunction.hpp"
#include "AurenLlama/Tidy/QwenTidy.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/WordFixComputation.hpp"
#include "AurenMeetingTests/Finishing/PostProcessing/WordFixes/WordFixFixtures.hpp"
#include "Support/RequireTestModel.hpp"
#include "Support/TestEnv.hpp"
#include "Support/TestModelConversions.hpp"
#include "Support/TestModels.hpp"

// The word fixes of a finished meeting and the misheard-word fixer asked of a
// real instruct model (SmolLM2 converted to GGUF, through the product's
// LlamaModel and its chat form): whatever the model answers, what is kept is
// never worse than what was heard.

namespace auren {
namespace WordFixRealModelTests {

using testsupport::TestModels;
namespace TestModelConversions = testsupport::TestModelConversions;
using WordFixFixtures::timedSegment;
using WordFixFixtures::transcriptOf;

// One decoding thread: the tests share a busy machine.
const LlamaModel::Settings oneThread{1, {}};
constexpr std::uint32_t contextTokens = 2048;

// The model function the word fixes use, recording every reply.
struct Recorder {
    std::mutex mutex;
    std::vector<std::string> replies;

    ModelFunction over(const ModelFunction& model) {
        return [this, model](const std::string& instructions, const std::string& prompt, std::stop_token token) {
            std::string reply = model(instructions, prompt, std::move(token));
            const std::lock_guard lock(mutex);
            replies.push_back(reply);
            return reply;
        };
    }
    std::vector<std::string> taken() {
        const std::lock_guard lock(mutex);
        return std::exchange(replies, {});
    }
};

// One row of the table: a meeting's segments (their language by the
// locale), the user's corrections and the word list's heard-as pairs.
struct Row {
    const char* name;
    std::vector<std::string> segments;
    std::vector<Correction> corrections;
    std::vector<Correction> heardAs;  // heard form -> term
    const char* locale = "en-US";
};

std::vector<Row> rows() {
    return {
        {"short", {"We need more band with for the video calls."}, {}, {{"band with", "bandwidth"}}},
        {"long",
         {"Good morning everyone, thanks for joining the planning call.",
          "First item is the cluster: we moved the billing service to cooper netties last week.",
          "The migration went well, but the dashboards still point at the old hosts.",
          "Priya will update them before Friday.",
          "Second item, the office move: the new desks arrive on Monday.",
          "Third, hiring: we have two interviews for the data role.",
          "Any questions? No? Then we meet again next Tuesday at ten.",
          "Thanks all, and have a good lunch next weak."},
         {{"lunch next weak", "lunch next week"}},
         {{"cooper netties", "Kubernetes"}}},
        {"French",
         {"Il faut mettre à jour le serveur post gré avant vendredi.", "Marie s'occupe de la sauvegarde."},
         {},
         {{"post gré", "Postgres"}},
         "fr-FR"},
        {"empty", {""}, {}, {{"band with", "bandwidth"}}},
        {"speaker list",
         {"Present: Alice Martin, Bob Stone, shawn dra Patel and Dmitri Volkov."},
         {},
         {{"shawn dra", "Chandra"}}},
        {"vocabulary words",
         {"Deploy the build with cube control, then check the logs in graph ana."},
         {},
         {{"cube control", "kubectl"}, {"graph ana", "Grafana"}}},
        {"a correct word",
         {"The band with the loudest drummer played first at the festival."},
         {},
         {{"band with", "bandwidth"}}},
        {"only filler words", {"Um, uh, you know, like, um."}, {}, {{"band with", "bandwidth"}}},
        {"a correction only", {"See you at lunch next weak."}, {{"lunch next weak", "lunch next week"}}, {}},
        {"a name nearby",
         {"Ask Jenkins about the jenkins build before the release."},
         {},
         {{"jenkins build", "Jenkins build"}}},
        {"two places in one sentence",
         {"The band with numbers from cube control look wrong."},
         {},
         {{"band with", "bandwidth"}, {"cube control", "kubectl"}}},
    };
}

Transcript transcriptOfRow(const Row& row) {
    std::vector<TranscriptSegment> segments;
    double at = 0;
    for (std::size_t i = 0; i < row.segments.size(); ++i) {
        segments.push_back(timedSegment("S-" + std::to_string(i + 1), row.segments[i], at));
        at = segments.back().end + 0.5;
    }
    Transcript transcript = transcriptOf(std::move(segments));
    transcript.locale = row.locale;
    return transcript;
}

// The text with every whole-word, case-blind occurrence of `from` written
// as `to`.
std::string replacedWords(std::string text, const std::string& from, const std::string& to) {
    const auto lower = [](std::string value) {
        for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return value;
    };
    const auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    std::size_t at = 0;
    while ((at = lower(text).find(lower(from), at)) != std::string::npos) {
        const bool starts = at == 0 || !isWord(text[at - 1]);
        const bool ends = at + from.size() == text.size() || !isWord(text[at + from.size()]);
        if (starts && ends) {
            text.replace(at, from.size(), to);
            at += to.size();
        } else {
            at += 1;
        }
    }
    return text;
}

// What the word fixes may make of a heard segment: its corrections applied,
// and any of its heard-as places written as their terms. A kept text is
// compared with the heard one with every term written back as heard.
std::string withCorrections(std::string text, const Row& row) {
    for (const Correction& correction : row.corrections) text = replacedWords(text, correction.heard, correction.meant);
    return text;
}
std::string termsWrittenBack(std::string text, const Row& row) {
    for (const Correction& pair : row.heardAs) text = replacedWords(text, pair.meant, pair.heard);
    return text;
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> result;
    std::string word;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!word.empty()) result.push_back(std::exchange(word, {}));
        } else {
            word += c;
        }
    }
    if (!word.empty()) result.push_back(word);
    return result;
}

// The sentence ends inside a text: its full stops, question and exclamation
// marks but those that close it (a final chunk's reply keeps its own
// ending).
std::size_t sentenceEnds(std::string text) {
    const auto closes = [](char c) { return c == '.' || c == '?' || c == '!'; };
    while (!text.empty() && (closes(text.back()) || std::isspace(static_cast<unsigned char>(text.back()))))
        text.pop_back();
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), closes));
}

// The capitalised words of a text, but its first: the names it holds.
std::vector<std::string> names(const std::string& text) {
    std::vector<std::string> result;
    const auto all = words(text);
    for (std::size_t i = 1; i < all.size(); ++i) {
        if (std::isupper(static_cast<unsigned char>(all[i].front()))) result.push_back(all[i]);
    }
    return result;
}

std::string oneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

struct Outcome {
    std::vector<std::string> proposed;
    std::string kept;
};

// The word fixes of the row's meeting with the model, checked against the
// rules a stored transcript keeps: every segment stays, with its heard words
// but at the user's corrections and at word-list places the model chose the
// term for, and a place whose reply does not name its term stays as heard.
Outcome wordFixes(const Row& row, const ModelFunction& model, Recorder& recorder) {
    const Transcript heard = transcriptOfRow(row);
    WordFixDependencies dependencies;
    dependencies.model = [&](const std::string&) { return WordFixDependencies::Model::available(recorder.over(model)); };
    dependencies.timeout = std::chrono::minutes(2);
    const auto computed = WordFixStage::fix(heard,
                                            {.title = "Planning call",
                                             .corrections = CorrectionList(row.corrections),
                                             .terms = CorrectionList(row.heardAs),
                                             .preservingTermsFrom = std::nullopt,
                                             .screenContext = std::nullopt,
                                             .env = testsupport::testEnv()},
                                            dependencies,
                                            [](double) {});
    Outcome outcome{recorder.taken(), computed.transcript.text()};
    EXPECT_EQ(computed.asked, static_cast<std::int64_t>(outcome.proposed.size()));
    EXPECT_TRUE(computed.termChecksComplete);
    EXPECT_EQ(computed.transcript.segments.size(), heard.segments.size());
    for (std::size_t i = 0; i < heard.segments.size() && i < computed.transcript.segments.size(); ++i) {
        const std::string& before = heard.segments[i].text;
        const std::string& after = computed.transcript.segments[i].text;
        EXPECT_EQ(computed.transcript.segments[i].id, heard.segments[i].id);
        EXPECT_EQ(termsWrittenBack(after, row), termsWrittenBack(withCorrections(before, row), row))
            << "kept: " << after;
    }
    bool anyTermChosen = false;
    for (const std::string& reply : outcome.proposed) {
        for (const Correction& pair : row.heardAs) anyTermChosen |= HeardAsJudge::choosesTerm(reply, pair.meant);
    }
    if (!anyTermChosen) EXPECT_EQ(outcome.kept, withCorrections(heard.text(), row));
    return outcome;
}

// The misheard-word fixer of the row's text: the model's reply is kept only
// when the reply guard lets it, and a kept reply keeps the number of words
// and sentences and invents no name.
Outcome fixer(const Row& row, const ModelFunction& model, Recorder& recorder) {
    const std::string text = transcriptOfRow(row).text();
    std::vector<std::string> wordList;
    for (const Correction& pair : row.heardAs) wordList.push_back(pair.meant);
    const TranscriptFixer fixing{.corrections = CorrectionList(row.corrections),
                                 .wordList = wordList,
                                 .referenceBudget = 400,
                                 .timeout = std::chrono::minutes(2),
                                 .language = std::string(row.locale).substr(0, 2),
                                 .model = recorder.over(model)};
    const TranscriptFixer::Result result = fixing.fix(text, true);
    Outcome outcome{recorder.taken(), result.text};
    if (result.outcome != TranscriptFixer::Outcome::fixed) {
        EXPECT_EQ(result.text, text);
        return outcome;
    }
    EXPECT_EQ(words(result.text).size(), words(text).size()) << result.text;
    EXPECT_EQ(sentenceEnds(result.text), sentenceEnds(text)) << result.text;
    for (const std::string& name : names(result.text)) {
        const bool known = text.find(name) != std::string::npos ||
                           std::any_of(wordList.begin(), wordList.end(),
                                       [&](const std::string& term) { return name.find(term) != std::string::npos; });
        EXPECT_TRUE(known) << "invented " << name << " in " << result.text;
    }
    return outcome;
}

// The misheard-word fixer's answers, cut a little past the text's own
// length: what a weak model adds beyond that is commentary the guard refuses
// whole, and generating it would only cost time.
std::int64_t fixerBudget(std::int64_t contentTokens) { return contentTokens + contentTokens / 4 + 16; }

void print(const char* model, const Row& row, const char* path, const Outcome& outcome) {
    std::string proposed;
    for (const std::string& reply : outcome.proposed) proposed += (proposed.empty() ? "" : " | ") + oneLine(reply);
    std::printf("[%s] %s / %s\n  proposed: %s\n  kept: %s\n", model, row.name, path,
                proposed.empty() ? "(nothing asked)" : proposed.c_str(), oneLine(outcome.kept).c_str());
}

// SmolLM2-135M mostly repeats the question or rambles: every answer it gives
// must leave the stored words no worse. Asked again, each answer is the same.
TEST(WordFixRealModel, WhateverAWeakModelAnswersTheWordFixesKeepTheHeardWordsButAtChosenTerms) {
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::smolLM2("q8_0")));
    auto model = std::make_shared<LlamaModel>(converted.path, contextTokens, oneThread);
    const ModelFunction ask = LocalModelFunction::over(model, QwenTidy::budget);
    Recorder recorder;
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        const Outcome fixes = wordFixes(row, ask, recorder);
        print("135M", row, "word fixes", fixes);
        if (row.heardAs.size() > 1) {
            const Outcome again = wordFixes(row, ask, recorder);
            EXPECT_EQ(again.proposed, fixes.proposed);
            EXPECT_EQ(again.kept, fixes.kept);
        }
    }
}

TEST(WordFixRealModel, WhateverAWeakModelRewritesTheMisheardWordFixerKeepsNoWorseText) {
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::smolLM2("q8_0")));
    auto model = std::make_shared<LlamaModel>(converted.path, contextTokens, oneThread);
    const ModelFunction rewrite = LocalModelFunction::over(model, fixerBudget);
    Recorder recorder;
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        print("135M", row, "misheard-word fixer", fixer(row, rewrite, recorder));
    }
}

// SmolLM2-360M answers the question asked: it takes a term where the passage
// names a person and keeps words that are right as heard.
TEST(WordFixRealModel, AModelThatAnswersTakesATermWhereItFitsAndKeepsCorrectWords) {
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::smolLM2_360M()));
    auto model = std::make_shared<LlamaModel>(converted.path, contextTokens, oneThread);
    const ModelFunction ask = LocalModelFunction::over(model, QwenTidy::budget);
    Recorder recorder;
    std::vector<Row> all = rows();
    struct Case {
        const char* row;
        const char* kept;
    };
    for (const Case& c : std::vector<Case>{
             {"speaker list", "Present: Alice Martin, Bob Stone, Chandra Patel and Dmitri Volkov."},
             {"a correct word", "The band with the loudest drummer played first at the festival."},
         }) {
        const auto row = std::find_if(all.begin(), all.end(), [&](const Row& r) { return std::string(r.name) == c.row; });
        ASSERT_NE(row, all.end());
        SCOPED_TRACE(row->name);
        const Outcome fixes = wordFixes(*row, ask, recorder);
        print("360M", *row, "word fixes", fixes);
        EXPECT_EQ(fixes.kept, c.kept);
    }
}

}  // namespace WordFixRealModelTests
}  // namespace auren

