#if AUREN_MODELS_SUMMARY

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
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
#include "Support/LabelledSession.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/RequireTestModel.hpp"
#include "Support/StoredSummaryChecks.hpp"
#include "Support/SummaryRequestCosts.hpp"
#include "Support/TestEnv.hpp"
#include "Support/TestModelConversions.hpp"
#include "Support/TestModels.hpp"
#include "Support/WallClockEnv.hpp"

// `session summarize` on three finished two-voice meetings of about two
// minutes (two in English, one in French) with SmolLM2-360M and
// SmolLM2-135M, each model loaded once for its three meetings. Each row
// prints what the model proposed, what was stored and what decided it. What
// is stored is a title and summary within the cleaning's limits, in the
// meeting's language, that neither copies the instructions nor names a
// person the meeting does not (Support/StoredSummaryChecks.hpp); a run whose
// answer cannot be used stores nothing and says why. What the cleaning does
// not judge is shown as a note: a title that is only a speaker's name, a
// summary that copies the meeting's words. The models decode on one thread,
// as in the other summary tests. SmolLM2-1.7B is held to the same checks on
// spoken meetings in MeetingSummaryQualityRealModel, which loads it once for
// all of them.

namespace auren {
namespace MeetingSummaryGuardsRealModelTests {

using testsupport::TestModels;
namespace TestModelConversions = testsupport::TestModelConversions;
namespace Command = SessionSummarizeCommand;
namespace Checks = testsupport::StoredSummaryChecks;
using Checks::joined;

const Date runTime = dateFromUnixSeconds(1'750'000'000);

// The environment every run here works on: its wall clock answers `runTime`.
const SystemEnv& runEnv() {
    static const SystemEnv env = testsupport::wallClockAt(runTime);
    return env;
}
// The user's name: the microphone's voice in the prompt. The system track's
// voice is "Others"; the dialogue names the people.
const std::string selfName = "Ann";

// One line of a meeting: who spoke (the microphone or the system track),
// when it starts and what was said.
struct Line {
    const char* track;
    double start;
    const char* text;
};

struct Meeting {
    const char* name;
    const char* locale;
    const char* language;  // the summary's language as CLD2 names it
    std::vector<Line> lines;
};

// Words 0.4 s apart from the line's start.
TranscriptSegment said(const std::string& id, const Line& line) {
    std::vector<testsupport::SpokenWord> words;
    std::istringstream in(line.text);
    std::string word;
    double at = line.start;
    while (in >> word) {
        words.push_back({word, at});
        at += 0.4;
    }
    return testsupport::spokenSegment(id, line.track, words);
}

Transcript transcriptOf(const Meeting& meeting) {
    Transcript t;
    t.id = "TR1";
    t.createdAt = testsupport::labelledSessionMade;
    t.locale = meeting.locale;
    for (std::size_t i = 0; i < meeting.lines.size(); ++i) {
        t.segments.push_back(said("seg-" + std::to_string(i + 1), meeting.lines[i]));
    }
    return t;
}

const std::vector<Meeting>& meetings() {
    static const std::vector<Meeting> all{
        {"launch (en)",
         "en-US",
         "en",
         {
             {"mic", 0, "Morning Ravi. Let's settle the launch date for the mobile app today."},
             {"system", 5, "Morning Ann. The beta testers found a crash in the payment screen, so the first of "
                           "March is not realistic."},
             {"mic", 13, "How long do you need to fix it?"},
             {"system", 16, "About two weeks. Priya thinks the fix is small, but she wants a full test pass "
                            "after it."},
             {"mic", 24, "Then we move the launch to the fifteenth of March. Does marketing know?"},
             {"system", 31, "Not yet. I will tell Priya and the marketing team this afternoon."},
             {"mic", 37, "Good. What about the price? Last week we talked about four dollars a month."},
             {"system", 44, "We agreed on four dollars, with a free first month for everyone who joined the "
                            "beta."},
             {"mic", 52, "Fine, let's keep that. I will update the store page with the new price and the "
                         "date."},
             {"system", 60, "One more thing. The support team wants a help page for the payment screen before "
                            "launch."},
             {"mic", 68, "Right. Ravi, can you write that help page by the tenth of March?"},
             {"system", 74, "Yes, I will write it by the tenth and send it to you for review."},
             {"mic", 81, "Great. So the launch is on the fifteenth of March, the price stays at four "
                         "dollars, and the crash is fixed first."},
             {"system", 91, "Agreed. I will send the test results to both of you on Friday."},
             {"mic", 98, "Perfect. Let's meet again next Monday to check the test results."},
             {"system", 104, "Sounds good. See you Monday, Ann."},
         }},
        {"office move (en)",
         "en-US",
         "en",
         {
             {"mic", 0, "Hi Sofia. Thanks for joining. We need to decide on the new office before the lease "
                        "ends."},
             {"system", 6, "Hi Ann. I visited both buildings last week. The one on Harbour Street is bigger "
                           "but costs more."},
             {"mic", 14, "How much more?"},
             {"system", 16, "About eight hundred euros a month, but it has a meeting room and is close to the "
                            "train station."},
             {"mic", 24, "The train matters. Half of the team comes in by train. I think we should take "
                         "Harbour Street."},
             {"system", 32, "I agree. Tom from finance said the budget can cover it if we give up the second "
                            "storage room."},
             {"mic", 40, "Then let's give up the storage room. When can we move?"},
             {"system", 45, "The building is free from the first of June. We could move in the first week of "
                            "June."},
             {"mic", 52, "Good. I will sign the lease on Thursday and tell the team at the next all hands."},
             {"system", 60, "I will book the movers and ask for three quotes by the end of this month."},
             {"mic", 67, "Please also check the internet contract. We cannot have a week without a "
                         "connection."},
             {"system", 74, "Right. I will call the provider tomorrow and ask them to connect the new office "
                            "before we move."},
             {"mic", 83, "Great. So we take Harbour Street, we move in early June, and the storage room "
                         "goes."},
             {"system", 92, "Yes. I will send you the quotes from the movers next week."},
             {"mic", 99, "Thanks Sofia. That was quick."},
         }},
        {"festival (fr)",
         "fr-FR",
         "fr",
         {
             {"mic", 0, "Bonjour Julien. On doit finir le budget du festival de musique aujourd'hui."},
             {"system", 5, "Bonjour Ann. J'ai les devis. La scène coûte plus cher que l'année dernière."},
             {"mic", 12, "Combien de plus?"},
             {"system", 14, "Environ trois mille euros. Claire propose de réduire le nombre de groupes le "
                            "samedi."},
             {"mic", 22, "Je préfère garder les groupes. On peut chercher un sponsor pour la scène."},
             {"system", 29, "D'accord. La boulangerie du centre nous a déjà aidés. Je peux leur demander."},
             {"mic", 36, "Très bien. Et la date? On garde le vingt et un juin?"},
             {"system", 42, "Oui, le vingt et un juin, c'est la fête de la musique. Tout le monde est "
                            "d'accord."},
             {"mic", 50, "Parfait. Je vais réserver la place de la mairie cette semaine."},
             {"system", 56, "Il faut aussi des bénévoles pour le bar et pour l'entrée."},
             {"mic", 62, "Claire peut s'occuper des bénévoles. Elle connaît tout le monde dans le quartier."},
             {"system", 70, "Je lui écris ce soir. Elle doit trouver vingt bénévoles avant la fin du mois de "
                            "mai."},
             {"mic", 79, "Donc on garde les groupes, on cherche un sponsor pour la scène et le festival a "
                         "lieu le vingt et un juin."},
             {"system", 90, "C'est ça. J'appelle la boulangerie demain et je t'envoie la réponse vendredi."},
             {"mic", 98, "Merci Julien. À vendredi."},
         }},
    };
    return all;
}

// What the model was asked last and what it answered: its answer as read,
// and as the binding passes it on (a text that copies the instructions
// dropped).
struct Seen {
    int calls = 0;
    std::string told;
    MeetingSummaryDraft answer;
    MeetingSummaryDraft passedOn;
    testsupport::SummaryRequestLog costs;
};

// The local model's record over `llama`, its summary asked as the tool's
// binding asks it (OnDeviceSummary::summary), with the answer kept in `seen`
// before and after the binding's echo guard, for a meeting in `locale`.
MeetingSummaryModel observed(const std::shared_ptr<LlamaModel>& llama, const std::shared_ptr<Seen>& seen,
                             const std::string& locale) {
    MeetingSummaryModel model = OnDeviceSummary::bound(llama, locale);
    auto notes = model.notes;
    model.notes = [notes, seen](const std::string& instructions, const std::string& prompt, std::stop_token stop) {
        ++seen->calls;
        return notes(instructions, prompt, std::move(stop));
    };
    model.summary = [llama, seen, locale](const std::string& instructions, const std::string& prompt,
                                          std::stop_token stop) {
        ++seen->calls;
        const std::string schema = OnDeviceSummarySchema::summarySchemaText(OnDeviceSummary::answerLanguage(locale));
        const auto start = std::chrono::steady_clock::now();
        const std::string text =
            OnDeviceSummary::summaryText(*llama, instructions, prompt, std::move(stop), locale).text;
        seen->costs.add({"summary", testsupport::summaryPromptTokens(*llama, instructions, prompt, schema),
                         testsupport::summaryAnswerTokens(*llama, text), testsupport::secondsSince(start)});
        seen->told = instructions + "\n" + schema;
        seen->answer = OnDeviceSummarySchema::readSummary(text);
        seen->passedOn = OnDeviceSummarySchema::withoutEchoes(seen->answer, seen->told);
        return seen->passedOn;
    };
    return model;
}

// Every line of the meeting.
std::vector<std::string> spokenOf(const Meeting& meeting) {
    std::vector<std::string> spoken;
    for (const Line& line : meeting.lines) spoken.emplace_back(line.text);
    return spoken;
}

// One meeting summarised on a fresh copy with `model`; the row printed.
struct Row {
    std::string meeting;
    Command::Outcome outcome;
    std::optional<MeetingSummaryRecord> stored;
    std::shared_ptr<Seen> seen;
    std::vector<std::string> faults;
    std::vector<std::string> remarks;
};

Row summarised(const Meeting& meeting, const std::shared_ptr<LlamaModel>& llama) {
    testsupport::LabelledSession session(transcriptOf(meeting));
    session.close();
    Row row{meeting.name, {}, {}, std::make_shared<Seen>(), {}, {}};
    const MeetingSummaryModel model = observed(llama, row.seen, meeting.locale);
    const Command::ModelFunction choice = [&model](const std::string&) {
        return Command::ModelChoice::available(model);
    };
    Command::Request request{.env = testsupport::testEnv()};
    request.session = session.session();
    request.selfName = selfName;
    request.env = runEnv();
    row.outcome = Command::run(request, std::chrono::minutes(5), choice);
    row.stored = MeetingSummaryStore::read(session.session(), session.id(), runTime, testsupport::testEnv());
    if (row.stored) {
        const std::string told = row.seen->told.empty() ? MeetingSummarizer::summaryInstructions(meeting.locale, false)
                                                        : row.seen->told;
        row.faults = Checks::faultsOf(*row.stored, meeting.language, Checks::knownWords(spokenOf(meeting), told), told);
        row.remarks = Checks::remarksOn(*row.stored, spokenOf(meeting));
    }
    return row;
}

// What decided the row: the binding's echo guard, the cleaning, or the
// run's fallback message, then the checks of what was stored.
std::string why(const Row& row) {
    std::string reasons;
    const auto add = [&reasons](const std::string& reason) { reasons += (reasons.empty() ? "" : "; ") + reason; };
    const Seen& seen = *row.seen;
    if (seen.answer.title != seen.passedOn.title) add("echo guard dropped the title");
    if (seen.answer.summary != seen.passedOn.summary) add("echo guard dropped the summary");
    if (row.outcome.status == Command::Status::written && row.stored) {
        add(row.stored->title == seen.passedOn.title ? "title kept as proposed" : "title cleaned");
        add(row.stored->summary == seen.passedOn.summary ? "summary kept as proposed" : "summary cleaned");
        add(row.faults.empty() ? "checks pass" : "FAULTS: " + joined(row.faults));
        const std::optional<std::string> language =
            DominantLanguage::of(row.stored->title + ". " + row.stored->summary);
        add("CLD2 reads " + language.value_or("no language for sure"));
        if (!row.remarks.empty()) add("note: " + joined(row.remarks));
    } else {
        add("nothing stored: " + row.outcome.status.rawValue + ", \"" + row.outcome.message + "\"");
    }
    return reasons;
}

void print(const std::string& model, const std::vector<Row>& rows) {
    std::printf("\n[%s] session summarize on three meetings\n", model.c_str());
    std::printf("| Meeting | Proposed title | Proposed summary | Kept title | Kept summary | Why |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const Row& row : rows) {
        std::printf("| %s | %s | %s | %s | %s | %s |\n", row.meeting.c_str(), row.seen->answer.title.c_str(),
                    row.seen->answer.summary.c_str(), row.stored ? row.stored->title.c_str() : "(none)",
                    row.stored ? row.stored->summary.c_str() : "(none)", why(row).c_str());
    }
    for (const Row& row : rows) {
        if (!row.stored) continue;
        std::printf("  %s kept points: %s / actions: %s\n", row.meeting.c_str(), joined(row.stored->points).c_str(),
                    joined(row.stored->actions).c_str());
    }
    for (const Row& row : rows) row.seen->costs.print(model + " " + row.meeting);
    std::fflush(stdout);
}

// One model for the three meetings, with a context of 2,048 tokens,
// decoding on one thread.
std::vector<Row> summariseAll(const std::filesystem::path& file) {
    const auto llama = std::make_shared<LlamaModel>(file, 2048, LlamaModel::Settings{1, {}});
    std::vector<Row> rows;
    for (const Meeting& meeting : meetings()) rows.push_back(summarised(meeting, llama));
    return rows;
}

// The messages of an answer the summariser cannot use: a refusal, the
// cleaning's three, and an answer that is not the object asked for.
bool isFallback(const Command::Outcome& outcome) {
    static const std::set<std::string> messages{std::string(MeetingSummarizer::Failure::notSummarized),
                                                std::string(MeetingSummarizer::Failure::declined),
                                                "The model gave no usable title.",
                                                "The model gave no summary.",
                                                OnDeviceSummarySchema::UnreadableAnswer().what()};
    return outcome.status == Command::Status::failed && messages.contains(outcome.message);
}

// What a model that cannot summarise a meeting may do: store a summary that
// passes the checks, or store nothing and say why.
void expectNothingWorse(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.meeting);
        if (row.outcome.status == Command::Status::written) {
            ASSERT_TRUE(row.stored.has_value());
            EXPECT_EQ(row.faults, std::vector<std::string>{});
        } else {
            EXPECT_TRUE(isFallback(row.outcome)) << row.outcome.status.rawValue << ": " << row.outcome.message;
            EXPECT_EQ(row.stored, std::nullopt);
        }
    }
}

TEST(MeetingSummaryGuardsRealModel, ThreeMeetingsGetNothingWorseFromSmallerModels) {
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(large, models.converted(TestModelConversions::smolLM2_360M()));
    AUREN_REQUIRE_TEST_MODEL(small, models.converted(TestModelConversions::smolLM2("q8_0")));
    LlamaModel::startBackend();

    const std::vector<Row> fromLarge = summariseAll(large.path);
    print("360M", fromLarge);
    for (const Row& row : fromLarge) EXPECT_EQ(row.seen->calls, 1) << row.meeting << ": a two-minute meeting is one request";
    expectNothingWorse(fromLarge);

    const std::vector<Row> fromSmall = summariseAll(small.path);
    print("135M", fromSmall);
    expectNothingWorse(fromSmall);
}

}  // namespace MeetingSummaryGuardsRealModelTests
}  // namespace auren

#endif
