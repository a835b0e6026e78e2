#if AUREN_MODELS_SUMMARY

#include <gtest/gtest.h>
#include <whisper.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "AurenCLI/Commands/Summary/OnDeviceSummary.hpp"
#include "AurenCLI/Commands/Summary/OnDeviceSummarySchema.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenDictation/OnDevice/DominantLanguage.hpp"
#include "AurenLlama/Engine/LlamaModel.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionSummarizeCommandRun.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingSummaryStore.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummarizer.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummaryDraft.hpp"
#include "AurenWhisper/WhisperCppEngine.hpp"
#include "AurenWhisper/WhisperTranscriber.hpp"
#include "Support/BusyNeighbour.hpp"
#include "Support/LabelledSession.hpp"
#include "Support/RequireTestModel.hpp"
#include "Support/ScriptFacts.hpp"
#include "Support/SpokenScript.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/StoredSummaryChecks.hpp"
#include "Support/SummaryRequestCosts.hpp"
#include "Support/TestEnv.hpp"
#include "Support/TestModelConversions.hpp"
#include "Support/TestModels.hpp"
#include "Support/TwoVoiceMeeting.hpp"
#include "Support/WallClockEnv.hpp"

// `session summarize` on SmolLM2-1.7B-Instruct, the best small chat model the
// hub serves, over four scripted meetings (Tests/Fixtures/Summary/meetings,
// Support/SpokenScript.hpp) read aloud by flite's voices (espeak-ng's for
// the French one): a planning meeting of two and a half minutes, a French
// meeting of one minute, a ten-minute review and a meeting of three people
// who name each other. Each track is transcribed by whisper-base through the
// transcriber the final transcript uses, once a process for each meeting,
// and what it heard is the meeting's transcript.
//
// Asserted, what the code decides: a stored summary.json that every reader
// accepts, no key point or action item cut inside a word, a summary that is
// not the title again, the meeting's language, and for a meeting of one
// request the stored summary's checks (Support/StoredSummaryChecks.hpp);
// the ten-minute review goes through parts, its summary names at least 3
// of its 6 subjects and 5 of its 12 tasks (the script's table of facts,
// Support/ScriptFacts.hpp), and its parts' notes condensed say only what
// the notes said. Printed, what the model decides: its notes on each part
// and its condensed notes, whether the title names the meeting's topic, and
// how many of the script's action items are recognisable among the
// actions; and what each phase cost: each meeting's transcription, the
// model's load and each request, in seconds and in the process's
// CPU-seconds.

namespace auren {
namespace MeetingSummaryQualityRealModelTests {

using testsupport::TestModels;
namespace TestModelConversions = testsupport::TestModelConversions;
namespace Command = SessionSummarizeCommand;
namespace Checks = testsupport::StoredSummaryChecks;
using testsupport::ScriptFacts::lowered;
using testsupport::ScriptFacts::namesTopic;
using testsupport::ScriptFacts::recognisedActions;

const Date runTime = dateFromUnixSeconds(1'750'000'000);

const SystemEnv& runEnv() {
    static const SystemEnv env = testsupport::wallClockAt(runTime);
    return env;
}

using testsupport::MeetingScript;

// The converted file of `conversion` from the test model cache, checked
// against its figures once for the process: every case reads the same two
// files, and each check reads all of a file (1.8 GB for 1.7B). A file that
// cannot be had here is asked for again by the next case.
testsupport::TestModelFile convertedOnce(const testsupport::TestModelConversion& conversion) {
    static std::mutex mutex;
    static std::map<std::string, testsupport::TestModelFile> made;
    const std::lock_guard lock(mutex);
    if (const auto found = made.find(conversion.name); found != made.end()) return found->second;
    TestModels models;
    return made.emplace(conversion.name, models.converted(conversion)).first->second;
}

// A script read aloud and transcribed: the transcript, the meeting's length,
// and the seconds its speech and its transcription took.
struct Heard {
    Transcript transcript;
    double meetingSeconds = 0;
    double speakingSeconds = 0;
    double transcribingSeconds = 0;
    double transcribingCpuSeconds = 0;
};

// whisper-base through the final transcript's transcriber, loaded once for
// the process, on two threads.
WhisperTranscriber& transcriber(const std::filesystem::path& model) {
    static std::once_flag once;
    static std::unique_ptr<WhisperTranscriber> made;
    std::call_once(once, [&] {
        whisper_log_set([](auto, const char*, void*) {}, nullptr);
        WhisperCppSettings settings;
        settings.voiceActivityModel = AUREN_SILERO_VAD_MODEL;
        settings.threads = 2;
        settings.concurrentDecodes = 1;
        made = std::make_unique<WhisperTranscriber>("base", std::make_unique<WhisperCppEngine>(model, settings));
    });
    return *made;
}

// The words of a segment the transcriber wrote, each at its start.
std::vector<testsupport::SpokenWord> wordsOfHeard(const DeepTranscribedSegment& segment) {
    std::vector<testsupport::SpokenWord> words;
    for (const DeepTranscribedWord& word : segment.words) {
        for (const std::string& part : MeetingScript::wordsOf(word.text)) words.push_back({part, word.start});
    }
    if (!words.empty()) return words;
    for (const std::string& part : MeetingScript::wordsOf(segment.text)) words.push_back({part, segment.start});
    return words;
}

// `script` read aloud and each of its tracks transcribed in the script's
// language, the segments of both in the order of their start: once a
// process for each script.
const Heard& heard(const MeetingScript& script, const std::filesystem::path& whisperModel) {
    static std::mutex mutex;
    static std::map<std::string, Heard> made;
    const std::lock_guard lock(mutex);
    if (const auto found = made.find(script.file); found != made.end()) return found->second;
    Heard result;
    const testsupport::TemporaryFolder folder;
    auto start = std::chrono::steady_clock::now();
    const testsupport::SpokenScript spoken(script, folder.path());
    result.speakingSeconds = testsupport::secondsSince(start);
    result.meetingSeconds = spoken.seconds();
    start = std::chrono::steady_clock::now();
    const double cpuStart = testsupport::processCpuSeconds();
    struct Timed {
        double start;
        TranscriptSegment segment;
    };
    std::vector<Timed> segments;
    for (const auto& [track, samples] : {std::pair<std::string, const std::vector<float>*>{"mic", &spoken.mic},
                                         std::pair<std::string, const std::vector<float>*>{"system", &spoken.system}}) {
        DeepTranscriptionRequest request;
        request.samples = *samples;
        request.language = script.language;
        for (const DeepTranscribedSegment& segment : transcriber(whisperModel).transcribe(request, {}, {})) {
            const std::vector<testsupport::SpokenWord> words = wordsOfHeard(segment);
            if (segment.unheard || words.empty()) continue;
            segments.push_back({segment.start, testsupport::spokenSegment("", track, words)});
        }
    }
    result.transcribingSeconds = testsupport::secondsSince(start);
    result.transcribingCpuSeconds = testsupport::processCpuSeconds() - cpuStart;
    std::stable_sort(segments.begin(), segments.end(),
                     [](const Timed& a, const Timed& b) { return a.start < b.start; });
    result.transcript.id = "TR1";
    result.transcript.createdAt = testsupport::labelledSessionMade;
    result.transcript.locale = script.locale;
    for (Timed& timed : segments) {
        timed.segment.id = "seg-" + std::to_string(result.transcript.segments.size() + 1);
        result.transcript.segments.push_back(std::move(timed.segment));
    }
    std::string written;
    for (const TranscriptSegment& segment : result.transcript.segments) written += segment.text + " ";
    const double errors = testsupport::wordErrorPercent(testsupport::TwoVoiceMeeting::wordsOf(script.said()),
                                                        testsupport::TwoVoiceMeeting::wordsOf(written));
    std::printf("\n[whisper-base] %s: %.0f s of meeting spoken in %.0f s, transcribed in %.0f s (%.0f CPU-s), %zu "
                "segments, %.1f %% of the words wrong (numbers in digits count as wrong)\n",
                script.file.c_str(), result.meetingSeconds, result.speakingSeconds, result.transcribingSeconds,
                result.transcribingCpuSeconds, result.transcript.segments.size(), errors);
    std::fflush(stdout);
    return made.emplace(script.file, std::move(result)).first->second;
}

// What the meeting says: what the transcriber heard, and the script's own
// words, so that a name the transcriber spelt otherwise is still one the
// meeting says.
std::vector<std::string> spokenTexts(const MeetingScript& script, const Transcript& transcript) {
    std::vector<std::string> texts;
    for (const TranscriptSegment& segment : transcript.segments) texts.push_back(segment.text);
    for (const testsupport::ScriptLine& line : script.lines) texts.push_back(line.speaker + " " + line.text);
    return texts;
}

// The prompt tokens the model has read in this process: those a request
// shares with the one before are kept, not read again.
std::atomic<std::int64_t>& promptTokensRead() {
    static std::atomic<std::int64_t> read{0};
    return read;
}

// SmolLM2-1.7B-Instruct, loaded once for the process, with its full context
// and two decoding threads.
std::shared_ptr<LlamaModel> bestModel(const std::filesystem::path& file) {
    static std::once_flag once;
    static std::shared_ptr<LlamaModel> model;
    std::call_once(once, [&] {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = testsupport::processCpuSeconds();
        LlamaModel::startBackend();
        model = std::make_shared<LlamaModel>(file, OnDeviceSummary::maximumContextTokens, LlamaModel::Settings{2, [](std::int64_t tokens) { promptTokensRead() += tokens; }});
        std::printf("\n[1.7B] loaded in %.1f s (%.1f CPU-s)\n", testsupport::secondsSince(start),
                    testsupport::processCpuSeconds() - cpuStart);
        std::fflush(stdout);
    });
    return model;
}

// What the run asked and what the model answered last.
struct Seen {
    int notesCalls = 0;
    int condenseCalls = 0;
    int summaryCalls = 0;
    MeetingSummaryDraft read;    // the last summary answer as read
    MeetingSummaryDraft answer;  // and as the binding gives it, cut at words
    std::size_t itemCharacters = 0;  // the bound its grammar put on each item
    std::string told;            // the last summary request's instructions and answer description
    MeetingSummarizer::NoteLists partNotes;  // each notes answer on a part, in order
    testsupport::SummaryRequestLog costs;
};

// The binding over `llama`, its summary asked as the binding asks it but
// with the raw answer kept; `contextTokens` as the summariser is told (as
// the binding sizes it where none is given). Each request's cost is logged;
// a notes answer's tokens are those of its notes (the answer's JSON around
// them not counted).
MeetingSummaryModel observed(const std::shared_ptr<LlamaModel>& llama, const std::shared_ptr<Seen>& seen,
                             std::optional<std::int64_t> contextTokens, const std::string& locale) {
    MeetingSummaryModel model = OnDeviceSummary::bound(llama, locale);
    if (contextTokens) model.contextTokens = *contextTokens;
    auto notes = model.notes;
    const std::string condensing = MeetingSummarizer::condenseInstructions(locale);
    const std::string language = OnDeviceSummary::answerLanguage(locale);
    const std::string notesSchema = OnDeviceSummarySchema::notesSchemaText(language);
    model.notes = [notes, seen, condensing, llama, notesSchema](const std::string& instructions,
                                                                const std::string& prompt, std::stop_token stop) {
        const bool condense = instructions == condensing;
        ++(condense ? seen->condenseCalls : seen->notesCalls);
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = testsupport::processCpuSeconds();
        MeetingSummaryNotes answer = notes(instructions, prompt, std::move(stop));
        const double cpu = testsupport::processCpuSeconds() - cpuStart;
        std::string written;
        for (const std::string& note : answer.notes) written += note + "\n";
        std::printf("  [%s] %s", condense ? "condensed" : "notes", written.empty() ? "(none)\n" : written.c_str());
        if (!condense) seen->partNotes.push_back(answer.notes);
        seen->costs.add({condense ? "condense" : "notes",
                         testsupport::summaryPromptTokens(*llama, instructions, prompt, notesSchema),
                         testsupport::summaryAnswerTokens(*llama, written), testsupport::secondsSince(start), cpu,
                         testsupport::summaryPromptTokens(*llama, instructions, "", notesSchema)});
        return answer;
    };
    const std::string schema = OnDeviceSummarySchema::summarySchemaText(language);
    model.summary = [llama, seen, locale, schema](const std::string& instructions, const std::string& prompt,
                                                  std::stop_token stop) {
        ++seen->summaryCalls;
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = testsupport::processCpuSeconds();
        const OnDeviceSummary::RawAnswer raw =
            OnDeviceSummary::summaryText(*llama, instructions, prompt, std::move(stop), locale);
        const double cpu = testsupport::processCpuSeconds() - cpuStart;
        seen->costs.add({"summary", testsupport::summaryPromptTokens(*llama, instructions, prompt, schema),
                         testsupport::summaryAnswerTokens(*llama, raw.text), testsupport::secondsSince(start), cpu,
                         testsupport::summaryPromptTokens(*llama, instructions, "", schema)});
        seen->read = OnDeviceSummarySchema::readSummary(raw.text);
        seen->answer = OnDeviceSummarySchema::cutAtWords(seen->read, raw.itemCharacters);
        seen->itemCharacters = raw.itemCharacters;
        seen->told = instructions + "\n" + schema;
        return OnDeviceSummarySchema::withoutEchoes(OnDeviceSummarySchema::withoutPartLabels(seen->answer), seen->told);
    };
    return model;
}

std::string joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& text : texts) all += (all.empty() ? "" : " | ") + text;
    return all;
}

// One meeting summarised on a fresh session.
struct Summarised {
    std::string name;
    MeetingScript script;
    Command::Outcome outcome;
    std::optional<MeetingSummaryRecord> stored;
    std::shared_ptr<Seen> seen = std::make_shared<Seen>();
    double seconds = 0;
    std::vector<std::string> faults;  // what the stored summary breaks (StoredSummaryChecks)
};

// The messages of a final answer the summariser cannot use.
bool isUnusableAnswer(const Command::Outcome& outcome) {
    static const std::set<std::string> messages{std::string(MeetingSummarizer::Failure::notSummarized),
                                                std::string(MeetingSummarizer::Failure::declined),
                                                std::string(MeetingSummaryDraft::Problem::noTitle),
                                                std::string(MeetingSummaryDraft::Problem::noSummary)};
    return outcome.status == Command::Status::failed && messages.contains(outcome.message);
}

// `session summarize` on `session` with `model`, Ann the user.
Command::Outcome summariseSession(const MeetingSummaryModel& model, testsupport::LabelledSession& session) {
    const Command::ModelFunction choice = [&model](const std::string&) {
        return Command::ModelChoice::available(model);
    };
    Command::Request request{.env = testsupport::testEnv()};
    request.session = session.session();
    request.selfName = "Ann";
    request.env = runEnv();
    // A 1.7B model on a busy CPU takes minutes for a long prompt.
    return Command::run(request, std::chrono::minutes(20), choice);
}

// The meeting heard of `script` summarised with the model told of
// `contextTokens` (as the binding sizes it where none is given); where
// `mayBeUnusable`, the model's final answer may be one the summariser
// cannot use, and then nothing is stored.
Summarised summarised(const std::string& name, const MeetingScript& script, const Heard& meeting,
                      const std::shared_ptr<LlamaModel>& llama,
                      std::optional<std::int64_t> contextTokens = std::nullopt, bool mayBeUnusable = false) {
    Summarised run{name, script, {}, {}, std::make_shared<Seen>(), 0, {}};
    testsupport::LabelledSession session(meeting.transcript);
    session.close();
    const MeetingSummaryModel model = observed(llama, run.seen, contextTokens, run.script.locale);
    const auto start = std::chrono::steady_clock::now();
    const std::int64_t readBefore = promptTokensRead();
    run.outcome = summariseSession(model, session);
    run.seconds = testsupport::secondsSince(start);
    const std::int64_t read = promptTokensRead() - readBefore;

    SCOPED_TRACE(name);
    const bool unusable = mayBeUnusable && isUnusableAnswer(run.outcome);
    if (!unusable) EXPECT_EQ(run.outcome.status, Command::Status::written) << run.outcome.message;
    // Every reader of summary.json accepts what was stored.
    run.stored = MeetingSummaryStore::read(session.session(), session.id(), runTime, testsupport::testEnv());
    EXPECT_EQ(run.stored.has_value(), !unusable);
    EXPECT_EQ(run.outcome.summary, run.stored);
    EXPECT_EQ(MeetingSummaryStore::readIfUsable(session.session(), session.id(), runTime, testsupport::testEnv()), run.stored);
    const MeetingSummaryStore::Checked checked = MeetingSummaryStore::readChecked(session.session(), session.id(), runTime, testsupport::testEnv());
    EXPECT_EQ(checked.record, run.stored);
    EXPECT_EQ(checked.problem, std::nullopt);
    const MeetingSummaryStore::ForSchedule scheduled =
        MeetingSummaryStore::readForSchedule(session.session(), session.id(), runTime, testsupport::testEnv());
    EXPECT_EQ(scheduled.record, run.stored);
    EXPECT_FALSE(scheduled.newer);
    std::printf("\n[1.7B] %s (%.0f s of meeting, %.0f s to summarise, %d notes, %d condense and %d summary "
                "requests%s)\n",
                name.c_str(), meeting.meetingSeconds, run.seconds, run.seen->notesCalls, run.seen->condenseCalls,
                run.seen->summaryCalls, run.outcome.stats ? "" : ", no stats");
    run.seen->costs.print("1.7B " + name);
    std::printf("  [cost] 1.7B %s: %lld prompt tokens read by the model (%lld in the process)\n", name.c_str(),
                static_cast<long long>(read), static_cast<long long>(promptTokensRead().load()));
    if (!run.stored) {
        std::printf("  nothing stored: %s\n  the model proposed: title: %s / summary: %s\n",
                    run.outcome.message.c_str(), run.seen->answer.title.c_str(), run.seen->answer.summary.c_str());
        return run;
    }
    const MeetingSummaryRecord& stored = *run.stored;

    // An item the grammar stopped, at however many characters the room
    // held, is cut at a word ("…"), in any script.
    std::printf("  items bounded to %zu characters\n", run.seen->itemCharacters);
    const std::vector<std::string>* lists[][2] = {{&run.seen->read.points, &run.seen->answer.points},
                                                  {&run.seen->read.actions, &run.seen->answer.actions}};
    for (const auto& pair : lists) {
        for (std::size_t i = 0; i < pair[0]->size() && i < pair[1]->size(); ++i) {
            const std::string& item = (*pair[0])[i];
            const auto characters = static_cast<std::size_t>(std::count_if(
                item.begin(), item.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
            if (item.find(' ') == std::string::npos || characters < run.seen->itemCharacters) {
                continue;
            }
            const std::vector<std::string> cleaned = MeetingSummaryDraft::cleanList({(*pair[1])[i]});
            const bool cutAtAWord = cleaned.size() == 1 && cleaned.front().ends_with("\xE2\x80\xA6") &&
                                    item.starts_with(cleaned.front().substr(0, cleaned.front().size() - 3));
            EXPECT_TRUE(cutAtAWord) << "cut inside a word: " << item;
        }
    }
    EXPECT_FALSE(MeetingSummaryDraft::sameWords(stored.title, stored.summary)) << stored.title;
    const std::optional<std::string> language = DominantLanguage::of(stored.title + ". " + stored.summary);
    EXPECT_EQ(language.value_or("none"), run.script.language) << stored.summary;
    const std::string told =
        run.seen->told.empty() ? MeetingSummarizer::summaryInstructions(script.locale, false) : run.seen->told;
    run.faults = Checks::faultsOf(stored, script.language,
                                  Checks::knownWords(spokenTexts(script, meeting.transcript), told), told);

    std::printf("  title: %s\n  summary: %s\n  points: %s\n  actions: %s\n", stored.title.c_str(),
                stored.summary.c_str(), joined(stored.points).c_str(), joined(stored.actions).c_str());
    std::printf("  the title %s the topic; %zu of the script's %zu action items are recognisable in the actions\n",
                namesTopic(run.script, stored.title) ? "names" : "does not name",
                recognisedActions(run.script, stored.actions), run.script.actions.size());
    std::printf("  checks: %s\n", run.faults.empty() ? "pass" : Checks::joined(run.faults).c_str());
    const Checks::Copies copies = Checks::copiesOf(stored, spokenTexts(script, meeting.transcript));
    std::printf("  copies of the meeting's words: %zu of %zu texts%s%s\n", copies.copied, copies.texts,
                copies.which.empty() ? "" : ": ", Checks::joined(copies.which).c_str());
    if (run.outcome.stats) {
        std::printf("  stats: %lld parts, %lld calls, %lld skipped\n", static_cast<long long>(run.outcome.stats->parts),
                    static_cast<long long>(run.outcome.stats->calls),
                    static_cast<long long>(run.outcome.stats->skippedParts));
    }
    std::fflush(stdout);
    return run;
}

// What a meeting of one request must give on 1.7B: one summary request and
// no notes, a stored summary that passes the stored summary's checks.
void expectOneRequestAndAUsableSummary(const Summarised& run) {
    SCOPED_TRACE(run.name);
    EXPECT_EQ(run.seen->summaryCalls, 1);
    EXPECT_EQ(run.seen->notesCalls + run.seen->condenseCalls, 0) << "a meeting this short is one request";
    ASSERT_EQ(run.outcome.status, Command::Status::written) << run.outcome.message;
    ASSERT_TRUE(run.stored.has_value());
    EXPECT_EQ(run.faults, std::vector<std::string>{});
}

// The script `file` read aloud and transcribed, or why not.
#define AUREN_HEARD_MEETING(heardName, scriptName, file)                                                   \
    const MeetingScript scriptName = MeetingScript::read(file);                                          \
    if (const std::string missing = testsupport::missingVoiceProgram(scriptName); !missing.empty())      \
        GTEST_SKIP() << missing << " is not installed: the meeting " << file << " cannot be spoken";      \
    AUREN_REQUIRE_TEST_MODEL(whisperBase, convertedOnce(TestModelConversions::whisperBase("q8_0")));      \
    const Heard& heardName = heard(scriptName, whisperBase.path)

TEST(MeetingSummaryQualityRealModel, ASpokenPlanningMeetingIsOneRequestForAStoredSummary) {
    AUREN_REQUIRE_TEST_MODEL(converted, convertedOnce(TestModelConversions::smolLM2_1_7B()));
    AUREN_HEARD_MEETING(meeting, script, "planning-en.txt");
    const Summarised run = summarised("planning meeting, 2.5 min", script, meeting, bestModel(converted.path));
    expectOneRequestAndAUsableSummary(run);
}

TEST(MeetingSummaryQualityRealModel, ASpokenMeetingOfThreeWhoNameEachOtherIsSummarised) {
    AUREN_REQUIRE_TEST_MODEL(converted, convertedOnce(TestModelConversions::smolLM2_1_7B()));
    AUREN_HEARD_MEETING(meeting, script, "three-speakers-en.txt");
    const Summarised run =
        summarised("three speakers named in the transcript", script, meeting, bestModel(converted.path));
    expectOneRequestAndAUsableSummary(run);
}

// After the two English meetings: the model keeps the cells of the prompt it
// read last, so the second English summary reads only its own transcript
// after the instructions the first one read.
TEST(MeetingSummaryQualityRealModel, ASpokenFrenchMeetingIsSummarisedInFrench) {
    AUREN_REQUIRE_TEST_MODEL(converted, convertedOnce(TestModelConversions::smolLM2_1_7B()));
    AUREN_HEARD_MEETING(meeting, script, "budget-fr.txt");
    const Summarised run = summarised("French meeting, 1 min", script, meeting, bestModel(converted.path));
    expectOneRequestAndAUsableSummary(run);
}

// On the model's 8,192 tokens a ten-minute meeting fits one request, but
// from one request 1.7B summarised its first topic only ("Weekly Planning
// Meeting", points of the first topic, topic names for actions): the
// binding sizes a small model's requests for 1,536 tokens, so the
// summariser cuts the meeting into parts, takes notes on each and writes
// the summary from them. What the summariser asks is checked against the
// model's own tokens, first with fixed answers; then the model's own
// summary names the script's subjects and tasks; then the parts' notes are
// condensed in one request, as notes that do not fit are. From notes alone
// 1.7B titles the meeting "Meeting summary" unless the answer's grammar
// holds the title to its guide; held to it, the title it writes is stored.
// The model's answers are the same on any count of threads, so what is
// judged here is what a busy computer's summary reads too.
TEST(MeetingSummaryQualityRealModel, ASpokenTenMinuteMeetingIsSummarisedThroughParts) {
    AUREN_REQUIRE_TEST_MODEL(converted, convertedOnce(TestModelConversions::smolLM2_1_7B()));
    AUREN_HEARD_MEETING(meeting, script, "quarterly-review-en.txt");
    const std::shared_ptr<LlamaModel> llama = bestModel(converted.path);
    const std::int64_t sized = OnDeviceSummary::bound(llama, script.locale).contextTokens;
    EXPECT_EQ(sized, OnDeviceSummary::smallModelSummaryContextTokens);
    {
        SCOPED_TRACE("fixed answers");
        int notesCalls = 0;
        std::vector<std::int64_t> roomLeft;
        MeetingSummaryModel model = OnDeviceSummary::bound(llama, script.locale);
        model.notes = [&notesCalls](const std::string&, const std::string&, std::stop_token) {
            ++notesCalls;
            return MeetingSummaryNotes{{"Sales grew."}, false};
        };
        const std::string schema =
            OnDeviceSummarySchema::summarySchemaText(OnDeviceSummary::answerLanguage(script.locale));
        model.summary = [&roomLeft, llama, schema](const std::string& instructions, const std::string& prompt,
                                                   std::stop_token) {
            roomLeft.push_back(static_cast<std::int64_t>(llama->contextTokens()) -
                               testsupport::summaryPromptTokens(*llama, instructions, prompt, schema));
            return MeetingSummaryDraft{"Quarterly review of sales and hiring",
                                       "Sales grew by twelve percent, and the team agreed on the next steps.",
                                       {"Sales grew by twelve percent."},
                                       {"Tom prepares the new price list."}};
        };
        testsupport::LabelledSession session(meeting.transcript);
        session.close();
        const Command::Outcome outcome = summariseSession(model, session);
        EXPECT_EQ(outcome.status, Command::Status::written) << outcome.message;
        EXPECT_GE(notesCalls, 3) << "one notes request a part";
        ASSERT_EQ(roomLeft.size(), 1u);
        EXPECT_TRUE(OnDeviceSummarySchema::summaryForm(roomLeft.front()).has_value())
            << roomLeft.front() << " tokens left for the answer";
        std::printf("\n[1.7B] ten-minute review, %d parts: %lld of %u tokens left for the answer\n", notesCalls,
                    static_cast<long long>(roomLeft.front()), llama->contextTokens());
        std::fflush(stdout);
    }

    const Summarised parted = summarised("ten-minute review, through parts", script, meeting, llama);
    EXPECT_GE(parted.seen->notesCalls, 3) << "one notes request a part";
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
    // What the model decides, judged by the script's table of facts: its
    // subjects named somewhere in the summary, at least 3 of the 6, and its
    // tasks each named by one action item, key point or sentence of the
    // summary, at least 5 of the 12. Before, 1.7B named 2 of the subjects
    // and none or one of the tasks: from one request it summarised the first
    // topic, and from notes of 2,048-token parts it followed the first part.
    const MeetingSummaryRecord& stored = *parted.stored;
    const std::string all =
        stored.title + " " + stored.summary + " " + joined(stored.points) + " " + joined(stored.actions);
    const std::size_t subjects = testsupport::ScriptFacts::namedSubjects(script, all);
    std::vector<std::string> items = stored.actions;
    items.insert(items.end(), stored.points.begin(), stored.points.end());
    for (const std::string& sentence : MeetingSummarizer::sentences(stored.summary)) items.push_back(sentence);
    const std::size_t actions = recognisedActions(script, items);
    std::printf("[1.7B] ten-minute review through parts: %zu of %zu subjects, %zu of %zu tasks (%zu among the "
                "action items)\n  %s\n",
                subjects, script.subjects.size(), actions, script.actions.size(),
                recognisedActions(script, stored.actions), all.c_str());
    EXPECT_EQ(script.subjects.size(), 6u);
    EXPECT_GE(subjects, 3u) << all;
    EXPECT_GE(actions, 5u) << all;

    // The parts' notes condensed in one request, as the summariser condenses
    // notes that do not fit its budget: none of the notes the binding gives
    // back is a refusal or the first part's notes alone, and each says
    // something the notes said (a word of four letters or more of theirs);
    // where it gives back none, the summariser takes the notes round-robin.
    // (1.7B gave back "Part 1:201 characters" for each part: the notes'
    // labels and the description's bound on a note.)
    const MeetingSummarizer::NoteLists& notes = parted.seen->partNotes;
    ASSERT_GE(notes.size(), 2u);
    const MeetingSummaryModel model = OnDeviceSummary::bound(llama, script.locale);
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = testsupport::processCpuSeconds();
    const MeetingSummaryNotes answer = model.notes(MeetingSummarizer::condenseInstructions(script.locale),
                                                   MeetingSummarizer::condensePrompt(notes), {});
    const std::vector<std::string> condensed = MeetingSummaryDraft::cleanList(answer.notes, 6);
    std::string written;
    for (const std::string& note : condensed) written += "\n    " + note;
    std::printf("[1.7B] the notes of %zu parts condensed in %.1f s (%.1f CPU-s):%s\n", notes.size(),
                testsupport::secondsSince(start), testsupport::processCpuSeconds() - cpuStart,
                condensed.empty() ? " none kept (the summariser takes the notes round-robin)" : written.c_str());
    std::fflush(stdout);
    EXPECT_FALSE(answer.refused);
    EXPECT_TRUE(std::none_of(condensed.begin(), condensed.end(), MeetingSummaryDraft::isRefusal)) << written;
    EXPECT_FALSE(!condensed.empty() && MeetingSummarizer::copiesOneList(condensed, notes)) << written;
    const std::string given = lowered(MeetingSummarizer::notesText(notes));
    for (const std::string& note : condensed) {
        std::string letters = lowered(note);
        for (char& c : letters) c = std::ispunct(static_cast<unsigned char>(c)) ? ' ' : c;
        const std::vector<std::string> words = MeetingScript::wordsOf(letters);
        EXPECT_TRUE(std::any_of(words.begin(), words.end(), [&](const std::string& word) {
            return word.size() >= 4 && testsupport::ScriptFacts::hasWord(given, word);
        })) << note;
    }
}


#undef AUREN_HEARD_MEETING

}  // namespace MeetingSummaryQualityRealModelTests
}  // namespace auren

#endif
