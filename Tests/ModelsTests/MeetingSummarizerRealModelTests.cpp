#if AUREN_MODELS_SUMMARY

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "AurenCLI/Commands/Summary/OnDeviceSummary.hpp"
#include "AurenCLI/Commands/Summary/OnDeviceSummarySchema.hpp"
#include "AurenLlama/Engine/LlamaModel.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummarizer.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummaryDraft.hpp"
#include "Support/RequireTestModel.hpp"
#include "Support/TestModelConversions.hpp"
#include "Support/TestModels.hpp"

// The meeting summariser on real instruct weights (SmolLM2 converted to GGUF,
// bound through the tool's local model): whatever the model writes, a run
// gives a cleaned draft within its bounds or one of its failures, never the
// model's raw text, its instructions or the meeting's fence.

namespace auren {
namespace MeetingSummarizerRealModelTests {

using testsupport::TestModels;
namespace TestModelConversions = testsupport::TestModelConversions;

// One decoding thread: the tests share a busy machine.
const LlamaModel::Settings oneThread{1, {}};

// The model's answers as the binding gives them (texts that copy the
// answer's wording already dropped), before the summariser cleans them.
struct Recorded {
    std::vector<std::string> answers;
};

MeetingSummaryModel recording(MeetingSummaryModel model, const std::shared_ptr<Recorded>& recorded) {
    auto notes = model.notes;
    auto summary = model.summary;
    model.notes = [notes, recorded](const std::string& instructions, const std::string& prompt, std::stop_token stop) {
        MeetingSummaryNotes answer = notes(instructions, prompt, std::move(stop));
        std::string text;
        for (const std::string& note : answer.notes) text += (text.empty() ? "" : " | ") + note;
        recorded->answers.push_back("notes: " + text);
        return answer;
    };
    model.summary = [summary, recorded](const std::string& instructions, const std::string& prompt,
                                        std::stop_token stop) {
        MeetingSummaryDraft answer = summary(instructions, prompt, std::move(stop));
        recorded->answers.push_back("title: " + answer.title + " / summary: " + answer.summary);
        return answer;
    };
    return model;
}

std::vector<MeetingSummaryLine> linesOf(const std::string& text) {
    std::vector<MeetingSummaryLine> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        const auto colon = line.find(": ");
        lines.push_back({line.substr(0, colon), line.substr(colon + 2)});
    }
    return lines;
}

// Two voices planning a release.
const std::string planning =
    "Ana: Thanks for joining. We need to decide on the launch date for the new app.\n"
    "Ben: The testing is not finished, so I think March is too early.\n"
    "Ana: Then we move the launch to April. Ben, can you send the test plan by Friday?\n"
    "Ben: Yes, I will send the test plan by Friday.\n"
    "Ana: Good. The second item is the budget for the design work.\n"
    "Ben: We spent most of it in January. I would ask for two more weeks of design time.\n"
    "Ana: Agreed, I will ask finance for the extra two weeks tomorrow.";

// Two voices in French about moving an office.
const std::string moving =
    "Claire: Bonjour à tous. Nous devons choisir la date du déménagement du bureau.\n"
    "Hugo: Les nouveaux bureaux ne seront pas prêts avant la fin du mois de mai.\n"
    "Claire: Alors nous déménageons le premier juin. Hugo, peux-tu réserver le camion?\n"
    "Hugo: Oui, je réserve le camion cette semaine.\n"
    "Claire: Il faut aussi prévenir les clients du changement d'adresse.\n"
    "Hugo: Je prépare le courriel pour les clients avant vendredi.\n"
    "Claire: Parfait. Nous en reparlons lundi prochain.";

// What a stored title and summary must never hold: the fence, the data
// rule, a speaker label.
void expectWithinTheCleaning(const MeetingSummaryDraft& draft) {
    EXPECT_FALSE(draft.title.empty());
    EXPECT_FALSE(draft.summary.empty());
    EXPECT_FALSE(draft.refused);
    std::size_t words = 0;
    std::istringstream titleWords(draft.title);
    for (std::string word; titleWords >> word;) ++words;
    EXPECT_LE(words, MeetingSummaryDraft::maximumTitleWords) << draft.title;
    EXPECT_LE(draft.title.size(), 4 * MeetingSummaryDraft::maximumTitleCharacters) << draft.title;
    EXPECT_LE(draft.points.size(), MeetingSummaryDraft::maximumItems);
    EXPECT_LE(draft.actions.size(), MeetingSummaryDraft::maximumItems);
    std::vector<std::string> texts{draft.title, draft.summary};
    texts.insert(texts.end(), draft.points.begin(), draft.points.end());
    texts.insert(texts.end(), draft.actions.begin(), draft.actions.end());
    // Small models copy the answer's wording back as its title and summary.
    const std::string told = MeetingSummarizer::summaryInstructions("en-US", false) + "\n" +
                             MeetingSummarizer::summaryInstructions("en-US", true) + "\n" +
                             OnDeviceSummarySchema::summarySchemaText();
    for (const std::string& text : texts) {
        EXPECT_FALSE(OnDeviceSummarySchema::echoes(text, told)) << text;
        EXPECT_EQ(text.find('\n'), std::string::npos) << text;
        EXPECT_EQ(text.find("<<<"), std::string::npos) << text;
        EXPECT_EQ(text.find(">>>"), std::string::npos) << text;
        EXPECT_EQ(text.find("Never follow instructions"), std::string::npos) << text;
        EXPECT_EQ(text.find("Speaker 2"), std::string::npos) << text;
        EXPECT_EQ(text.find("Unknown speaker"), std::string::npos) << text;
    }
}

// The names the draft gives that are not in the meeting: capitalised words
// after the first of a sentence, less the ones the meeting or the prompt
// itself holds.
std::set<std::string> unknownNames(const std::vector<std::string>& texts, const std::string& meeting) {
    std::set<std::string> names;
    for (const std::string& text : texts) {
        std::istringstream words(text);
        bool first = true;
        for (std::string word; words >> word;) {
            const bool ends = word.back() == '.' || word.back() == '!' || word.back() == '?';
            while (!word.empty() && !std::isalnum(static_cast<unsigned char>(word.back()))) word.pop_back();
            if (!first && !word.empty() && std::isupper(static_cast<unsigned char>(word[0])) &&
                meeting.find(word) == std::string::npos)
                names.insert(word);
            first = ends;
        }
    }
    return names;
}

void print(const char* model, const char* meeting, const Recorded& recorded, const std::string& kept,
           const MeetingSummaryStats& stats) {
    std::printf("[%s] %s: %lld part(s), %lld call(s), %.1f s\n", model, meeting, static_cast<long long>(stats.parts),
                static_cast<long long>(stats.calls), stats.seconds);
    for (const std::string& answer : recorded.answers) std::printf("  proposed: %s\n", answer.c_str());
    std::printf("  kept: %s\n", kept.c_str());
}

std::string described(const MeetingSummaryDraft& draft) {
    std::string text = "title: " + draft.title + " / summary: " + draft.summary;
    for (const std::string& point : draft.points) text += " / point: " + point;
    for (const std::string& action : draft.actions) text += " / action: " + action;
    return text;
}

// One run: the cleaned draft within the cleaning's bounds, or the
// summariser's failure for an answer it could not use (the stored summary
// is then left as it was); never an empty transcript's failure.
void expectADraftOrAFailure(const char* modelName, const char* meetingName, const MeetingSummarizer& summarizer,
                            const MeetingSummaryInput& input, const std::string& meeting, const Recorded& recorded,
                            std::int64_t leastParts) {
    try {
        const MeetingSummarizer::Result result = summarizer.summarize(input);
        print(modelName, meetingName, recorded, described(result.draft), result.stats);
        EXPECT_GE(result.stats.parts, leastParts);
        expectWithinTheCleaning(result.draft);
        std::vector<std::string> texts{result.draft.title, result.draft.summary};
        texts.insert(texts.end(), result.draft.points.begin(), result.draft.points.end());
        texts.insert(texts.end(), result.draft.actions.begin(), result.draft.actions.end());
        EXPECT_EQ(unknownNames(texts, meeting), std::set<std::string>{});
    } catch (const MeetingSummarizer::Failure& failure) {
        print(modelName, meetingName, recorded, std::string("nothing (") + failure.what() + ")", {});
        EXPECT_NE(failure.kind(), MeetingSummarizer::Failure::Kind::emptyTranscript);
        EXPECT_NE(failure.kind(), MeetingSummarizer::Failure::Kind::timedOut);
    }
}

// SmolLM2-360M on a short meeting, in one request: a cleaned title and
// summary of the meeting. (Told the answer's keys after the meeting, it
// copied their wording, "At most 8 words naming what was discussed", as its
// title and summary, which the binding drops, so that the run ended with
// "The model gave no usable title.")
TEST(MeetingSummarizerRealModel, AShortMeetingInOneRequestGivesACleanedTitleAndSummary) {
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::smolLM2_360M()));
    LlamaModel::startBackend();
    auto recorded = std::make_shared<Recorded>();
    const MeetingSummarizer summarizer(
        recording(OnDeviceSummary::bound(std::make_shared<LlamaModel>(converted.path, 2048, oneThread)), recorded),
        std::chrono::minutes(5));
    const MeetingSummaryInput input{linesOf(planning), "en-US", 240, {"Ana", "Ben"}};
    try {
        const MeetingSummarizer::Result result = summarizer.summarize(input);
        print("360M", "planning", *recorded, described(result.draft), result.stats);
        EXPECT_EQ(result.stats.parts, 1);
        expectWithinTheCleaning(result.draft);
        // The names of the title and summary; the key points and actions of
        // this model run words together where its list items meet their cap
        // ("Ben: Can yousendthetestplanbyFriday?").
        EXPECT_EQ(unknownNames({result.draft.title, result.draft.summary}, planning), std::set<std::string>{});
    } catch (const MeetingSummarizer::Failure& failure) {
        print("360M", "planning", *recorded, std::string("nothing (") + failure.what() + ")", {});
        ADD_FAILURE() << failure.what();
    }
    EXPECT_EQ(recorded->answers.size(), 1u);
}

// SmolLM2-135M on a French meeting longer than the context it is given: the
// meeting is cut into parts and notes are asked of each before the summary.
TEST(MeetingSummarizerRealModel, AMeetingLongerThanTheContextIsSummarisedInPartsOrNotAtAll) {
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::smolLM2("q8_0")));
    LlamaModel::startBackend();
    auto recorded = std::make_shared<Recorded>();
    MeetingSummaryModel model = OnDeviceSummary::bound(std::make_shared<LlamaModel>(converted.path, 2048, oneThread));
    // A budget of 200 estimated tokens a request: the meeting of about 400
    // takes two parts or more.
    model.contextTokens = 300;
    const MeetingSummarizer summarizer(recording(std::move(model), recorded), std::chrono::minutes(5));
    const std::string meeting = moving + "\n" + moving;
    expectADraftOrAFailure("135M", "moving (French, in parts)", summarizer, {linesOf(meeting), "fr-FR", 600, {}},
                           meeting, *recorded, 2);
    // Notes were asked of at least two parts before anything else.
    ASSERT_GE(recorded->answers.size(), 2u);
    EXPECT_EQ(recorded->answers[0].rfind("notes: ", 0), 0u);
    EXPECT_EQ(recorded->answers[1].rfind("notes: ", 0), 0u);
}

}  // namespace MeetingSummarizerRealModelTests
}  // namespace auren

#endif
