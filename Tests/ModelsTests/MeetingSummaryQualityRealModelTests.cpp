#if AUREN_MODELS_SUMMARY

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenCLI/Commands/Summary/OnDeviceSummary.hpp"
#include "AurenCLI/Commands/Summary/OnDeviceSummarySchema.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenDictation/OnDevice/DominantLanguage.hpp"
#include "AurenLlama/Engine/LlamaModel.hpp"
#include "AurenMeeting/SessionCommands/SessionSummarizeCommandRun.hpp"
#include "AurenMeeting/SessionModel/MeetingSummaryStore.hpp"
#include "AurenMeeting/Summary/MeetingSummarizer.hpp"
#include "AurenMeeting/Summary/MeetingSummaryDraft.hpp"
#include "Support/LabelledSession.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/RequireTestModel.hpp"
#include "Support/TestModelConversions.hpp"
#include "Support/TestModels.hpp"
#include "Support/WallClockEnv.hpp"

// `session summarize` on SmolLM2-1.7B-Instruct, the best small chat model the
// hub serves, over four scripted meetings (Tests/Fixtures/Summary/meetings):
// a planning meeting of two and a half minutes, a French meeting of one
// minute, a ten-minute review and a meeting of three people who name each
// other. The scripts' words are the transcript (each word 0.34 s after the
// last unless the script says otherwise): what is tested is what the
// summariser and the binding make of the model's answers, which speech
// recognition adds nothing to.
//
// Asserted, what the code decides: a stored summary.json that every reader
// accepts, no key point or action item cut inside a word, a summary that is
// not the title again, the meeting's language; the ten-minute review, with
// a short context reported, goes through parts and condensing. Printed, what
// the model decides: whether the title names the meeting's topic, and how
// many of the script's action items are recognisable among the actions.

namespace auren {
namespace MeetingSummaryQualityRealModelTests {

using testsupport::TestModels;
namespace TestModelConversions = testsupport::TestModelConversions;
namespace Command = SessionSummarizeCommand;

const Date runTime = dateFromUnixSeconds(1'750'000'000);

const SystemEnv& runEnv() {
    static const SystemEnv env = testsupport::wallClockAt(runTime);
    return env;
}

// One spoken line of a script: the track ("mic" or "system") and the words.
struct ScriptLine {
    std::string track;
    std::string text;
};

// A meeting's script: its header lines ("# key: value") and its lines
// ("track: words").
struct Script {
    std::string file;
    std::string locale;
    std::string language;  // as CLD2 names it
    double secondsPerWord = 0.34;
    std::vector<std::string> topic;                 // a title naming any of them names the topic
    std::vector<std::vector<std::string>> actions;  // the words each action item is recognised by
    std::vector<ScriptLine> lines;
};

std::vector<std::string> wordsOfList(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

Script scriptOf(const std::string& file) {
    std::ifstream in(std::string(AUREN_TEST_FIXTURES_DIR) + "/Summary/meetings/" + file);
    if (!in) throw std::runtime_error("no script " + file);
    Script script;
    script.file = file;
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        const auto colon = line.find(": ");
        if (line.front() == '#') {
            if (colon == std::string::npos) continue;
            const std::string key = line.substr(2, colon - 2);
            const std::string value = line.substr(colon + 2);
            if (key == "locale") script.locale = value;
            if (key == "language") script.language = value;
            if (key == "seconds per word") script.secondsPerWord = std::stod(value);
            if (key == "topic") script.topic = wordsOfList(value);
            if (key == "action") script.actions.push_back(wordsOfList(value));
            continue;
        }
        script.lines.push_back({line.substr(0, colon), line.substr(colon + 2)});
    }
    return script;
}

// The script as the meeting's transcript: words `secondsPerWord` apart, a
// pause of 0.6 s between lines.
Transcript transcriptOf(const Script& script, double& seconds) {
    Transcript t;
    t.id = "TR1";
    t.createdAt = testsupport::labelledSessionMade;
    t.locale = script.locale;
    double at = 0;
    for (std::size_t i = 0; i < script.lines.size(); ++i) {
        std::vector<testsupport::SpokenWord> words;
        for (const std::string& word : wordsOfList(script.lines[i].text)) {
            words.push_back({word, at});
            at += script.secondsPerWord;
        }
        t.segments.push_back(
            testsupport::spokenSegment("seg-" + std::to_string(i + 1), script.lines[i].track, words));
        at += 0.6;
    }
    seconds = at;
    return t;
}

// SmolLM2-1.7B-Instruct, loaded once for the process, with its full context
// and two decoding threads.
std::shared_ptr<LlamaModel> bestModel(const std::filesystem::path& file) {
    static std::once_flag once;
    static std::shared_ptr<LlamaModel> model;
    std::call_once(once, [&] {
        LlamaModel::startBackend();
        model = std::make_shared<LlamaModel>(file, OnDeviceSummary::maximumContextTokens, LlamaModel::Settings{2, {}});
    });
    return model;
}

// What the run asked and what the model answered last.
struct Seen {
    int notesCalls = 0;
    int condenseCalls = 0;
    int summaryCalls = 0;
    MeetingSummaryDraft answer;  // the last summary answer as read
    std::size_t itemBytes = 0;   // the bound its grammar put on each item
};

// The binding over `llama`, its summary asked as the binding asks it but
// with the raw answer kept; `contextTokens` as the summariser is told.
MeetingSummaryModel observed(const std::shared_ptr<LlamaModel>& llama, const std::shared_ptr<Seen>& seen,
                             std::int64_t contextTokens, const std::string& locale) {
    MeetingSummaryModel model = OnDeviceSummary::bound(llama, locale);
    model.contextTokens = contextTokens;
    auto notes = model.notes;
    const std::string condensing = MeetingSummarizer::condenseInstructions(locale);
    model.notes = [notes, seen, condensing](const std::string& instructions, const std::string& prompt,
                                            std::stop_token stop) {
        ++(instructions == condensing ? seen->condenseCalls : seen->notesCalls);
        return notes(instructions, prompt, std::move(stop));
    };
    const std::string schema = OnDeviceSummarySchema::summarySchemaText(OnDeviceSummary::answerLanguage(locale));
    model.summary = [llama, seen, locale, schema](const std::string& instructions, const std::string& prompt,
                                                  std::stop_token stop) {
        ++seen->summaryCalls;
        const OnDeviceSummary::RawAnswer raw =
            OnDeviceSummary::summaryText(*llama, instructions, prompt, std::move(stop), locale);
        seen->answer = OnDeviceSummarySchema::readSummary(raw.text);
        seen->itemBytes = raw.itemBytes;
        return OnDeviceSummarySchema::withoutEchoes(seen->answer, instructions + "\n" + schema);
    };
    return model;
}

// ASCII letters lower-cased, other bytes as they are.
std::string lowered(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Whether some word of `text` begins with `stem` ("invit" finds "inviting").
bool hasWord(const std::string& text, const std::string& stem) {
    const std::string lower = lowered(text);
    for (std::size_t at = lower.find(stem); at != std::string::npos; at = lower.find(stem, at + 1)) {
        const bool starts = at == 0 || !(std::isalnum(static_cast<unsigned char>(lower[at - 1])) ||
                                         static_cast<unsigned char>(lower[at - 1]) >= 0x80);
        if (starts) return true;
    }
    return false;
}

// The script's action items that one of `actions` names with all its words
// (each a word's beginning, the task rather than the person).
std::size_t recognisedActions(const Script& script, const std::vector<std::string>& actions) {
    std::size_t found = 0;
    for (const auto& words : script.actions) {
        for (const std::string& action : actions) {
            bool all = true;
            for (const std::string& word : words) all = all && hasWord(action, word);
            if (all) {
                ++found;
                break;
            }
        }
    }
    return found;
}

bool namesTopic(const Script& script, const std::string& title) {
    for (const std::string& word : script.topic) {
        if (hasWord(title, word)) return true;
    }
    return false;
}

std::string joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& text : texts) all += (all.empty() ? "" : " | ") + text;
    return all;
}

// One meeting summarised on a fresh session.
struct Summarised {
    std::string name;
    Script script;
    Command::Outcome outcome;
    std::optional<MeetingSummaryRecord> stored;
    std::shared_ptr<Seen> seen = std::make_shared<Seen>();
    double seconds = 0;
};

// The messages of a final answer the summariser cannot use.
bool isUnusableAnswer(const Command::Outcome& outcome) {
    static const std::set<std::string> messages{std::string(MeetingSummarizer::Failure::notSummarized),
                                                std::string(MeetingSummarizer::Failure::declined),
                                                std::string(MeetingSummaryDraft::Problem::noTitle),
                                                std::string(MeetingSummaryDraft::Problem::noSummary)};
    return outcome.status == Command::Status::failed && messages.contains(outcome.message);
}

// The meeting summarised with the model told of `contextTokens`; where
// `mayBeUnusable`, the model's final answer may be one the summariser
// cannot use, and then nothing is stored.
Summarised summarised(const std::string& name, const std::string& file, const std::shared_ptr<LlamaModel>& llama,
                      std::int64_t contextTokens = OnDeviceSummary::maximumContextTokens,
                      bool mayBeUnusable = false) {
    Summarised run{name, scriptOf(file), {}, {}};
    double meetingSeconds = 0;
    testsupport::LabelledSession session(transcriptOf(run.script, meetingSeconds));
    session.close();
    const MeetingSummaryModel model = observed(llama, run.seen, contextTokens, run.script.locale);
    const Command::ModelFunction choice = [&model](const std::string&) {
        return Command::ModelChoice::available(model);
    };
    Command::Request request;
    request.session = session.session();
    request.selfName = "Ann";
    request.env = runEnv();
    const auto start = std::chrono::steady_clock::now();
    // A 1.7B model on a busy CPU takes minutes for a long prompt.
    run.outcome = Command::run(request, std::chrono::minutes(20), choice);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    SCOPED_TRACE(name);
    const bool unusable = mayBeUnusable && isUnusableAnswer(run.outcome);
    if (!unusable) EXPECT_EQ(run.outcome.status, Command::Status::written) << run.outcome.message;
    // Every reader of summary.json accepts what was stored.
    run.stored = MeetingSummaryStore::read(session.session(), session.id(), runTime);
    EXPECT_EQ(run.stored.has_value(), !unusable);
    EXPECT_EQ(run.outcome.summary, run.stored);
    EXPECT_EQ(MeetingSummaryStore::readIfUsable(session.session(), session.id(), runTime), run.stored);
    const MeetingSummaryStore::Checked checked = MeetingSummaryStore::readChecked(session.session(), session.id(), runTime);
    EXPECT_EQ(checked.record, run.stored);
    EXPECT_EQ(checked.problem, std::nullopt);
    const MeetingSummaryStore::ForSchedule scheduled =
        MeetingSummaryStore::readForSchedule(session.session(), session.id(), runTime);
    EXPECT_EQ(scheduled.record, run.stored);
    EXPECT_FALSE(scheduled.newer);
    std::printf("\n[1.7B] %s (%.0f s of meeting, %.0f s to summarise, %d notes, %d condense and %d summary "
                "requests%s)\n",
                name.c_str(), meetingSeconds, run.seconds, run.seen->notesCalls, run.seen->condenseCalls,
                run.seen->summaryCalls, run.outcome.stats ? "" : ", no stats");
    if (!run.stored) {
        std::printf("  nothing stored: %s\n  the model proposed: title: %s / summary: %s\n",
                    run.outcome.message.c_str(), run.seen->answer.title.c_str(), run.seen->answer.summary.c_str());
        return run;
    }
    const MeetingSummaryRecord& stored = *run.stored;

    // The model had the room for items as long as the cleaning keeps, and an
    // item the grammar stopped was cut by the cleaning at a word ("…").
    EXPECT_EQ(run.seen->itemBytes, OnDeviceSummarySchema::Summary::keyPoints.maximumBytes);
    for (const auto* list : {&run.seen->answer.points, &run.seen->answer.actions}) {
        for (const std::string& item : *list) {
            if (item.size() < run.seen->itemBytes) continue;
            const std::vector<std::string> cleaned = MeetingSummaryDraft::cleanList({item});
            const bool cutAtAWord = cleaned.size() == 1 && cleaned.front().ends_with("\xE2\x80\xA6");
            EXPECT_TRUE(cutAtAWord) << "cut inside a word: " << item;
        }
    }
    EXPECT_FALSE(MeetingSummaryDraft::sameWords(stored.title, stored.summary)) << stored.title;
    const std::optional<std::string> language = DominantLanguage::of(stored.title + ". " + stored.summary);
    EXPECT_EQ(language.value_or("none"), run.script.language) << stored.summary;

    std::printf("  title: %s\n  summary: %s\n  points: %s\n  actions: %s\n", stored.title.c_str(),
                stored.summary.c_str(), joined(stored.points).c_str(), joined(stored.actions).c_str());
    std::printf("  the title %s the topic; %zu of the script's %zu action items are recognisable in the actions\n",
                namesTopic(run.script, stored.title) ? "names" : "does not name",
                recognisedActions(run.script, stored.actions), run.script.actions.size());
    if (run.outcome.stats) {
        std::printf("  stats: %lld parts, %lld calls, %lld skipped\n", static_cast<long long>(run.outcome.stats->parts),
                    static_cast<long long>(run.outcome.stats->calls),
                    static_cast<long long>(run.outcome.stats->skippedParts));
    }
    std::fflush(stdout);
    return run;
}

TEST(MeetingSummaryQualityRealModel, APlanningMeetingIsOneRequestForAStoredSummary) {
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::smolLM2_1_7B()));
    const std::shared_ptr<LlamaModel> llama = bestModel(converted.path);
    const Summarised run = summarised("planning meeting, 2.5 min", "planning-en.txt", llama);
    EXPECT_EQ(run.seen->summaryCalls, 1);
    EXPECT_EQ(run.seen->notesCalls, 0);
}

TEST(MeetingSummaryQualityRealModel, AFrenchMeetingIsSummarisedInFrench) {
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::smolLM2_1_7B()));
    const std::shared_ptr<LlamaModel> llama = bestModel(converted.path);
    const Summarised run = summarised("French meeting, 1 min", "budget-fr.txt", llama);
    EXPECT_EQ(run.seen->summaryCalls, 1);
}

TEST(MeetingSummaryQualityRealModel, AMeetingOfThreeWhoNameEachOtherIsSummarised) {
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::smolLM2_1_7B()));
    const std::shared_ptr<LlamaModel> llama = bestModel(converted.path);
    const Summarised run = summarised("three speakers named in the transcript", "three-speakers-en.txt", llama);
    EXPECT_EQ(run.seen->summaryCalls, 1);
}

// On the model's 8,192 tokens a ten-minute meeting is one request; told of a
// context of 1,280 the summariser cuts it into parts, takes notes on each,
// condenses the notes that do not fit and writes the summary from them. From
// notes alone 1.7B titles the meeting "Meeting summary" unless the answer's
// grammar holds the title to its guide; held to it, the title it writes is
// stored.
TEST(MeetingSummaryQualityRealModel, ATenMinuteMeetingIsSummarisedWholeAndThroughPartsAndCondensing) {
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::smolLM2_1_7B()));
    const std::shared_ptr<LlamaModel> llama = bestModel(converted.path);
    const Summarised whole = summarised("ten-minute review, one request", "quarterly-review-en.txt", llama);
    EXPECT_EQ(whole.seen->notesCalls, 0);

    const Summarised parted = summarised("ten-minute review, through parts", "quarterly-review-en.txt", llama, 1280);
    EXPECT_GE(parted.seen->notesCalls, 3) << "one notes request a part";
    EXPECT_GE(parted.seen->condenseCalls, 1) << "the notes of the parts did not need condensing";
    EXPECT_EQ(parted.seen->summaryCalls, 1);
    ASSERT_TRUE(parted.stored.has_value()) << parted.outcome.message;
    // A title the cleaning keeps as it is, not one that only stands in for
    // a title, and a summary that is not a copy of the notes' part labels.
    EXPECT_EQ(MeetingSummaryDraft::cleanTitle(parted.stored->title), parted.stored->title);
    EXPECT_FALSE(lowered(parted.stored->title).starts_with("meeting")) << parted.stored->title;
    EXPECT_FALSE(parted.stored->summary.starts_with("Part ")) << parted.stored->summary;
    ASSERT_TRUE(parted.outcome.stats.has_value());
    EXPECT_EQ(parted.seen->notesCalls, parted.outcome.stats->parts);
    EXPECT_EQ(parted.stored->parts, parted.outcome.stats->parts);
}

}  // namespace MeetingSummaryQualityRealModelTests
}  // namespace auren

#endif
