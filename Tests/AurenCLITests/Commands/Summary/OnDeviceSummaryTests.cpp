// Meeting summaries on the local model: the answers' objects read back, the
// model chosen for a meeting's language, and, where the engines are built,
// the grammar-held answers of a tiny random model, its errors and stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "AurenCLI/Commands/Summary/OnDeviceSummary.hpp"
#include "AurenCLI/Commands/Summary/OnDeviceSummarySchema.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/TextRepair/TidyModel.hpp"
#include "AurenLlama/Tidy/QwenTidy.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummarizer.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummaryModelError.hpp"
#include "Support/TestEnv.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/StorageTestSupport.hpp"

#include "AurenLlamaTests/TinyModelVariants.hpp"
#include "Support/TinyLlamaModel.hpp"

namespace auren {
namespace OnDeviceSummaryTests {

// The code points of UTF-8 text, as the grammar counts characters.
std::size_t characters(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

using testsupport::TemporaryFolder;
using SessionSummarizeCommand::ModelChoice;
namespace Schema = OnDeviceSummarySchema;

const Environment americanEnglish{{"LANG", "en_US.UTF-8"}};

std::optional<std::string> reason(const ModelChoice& choice) {
    if (const auto* unavailable = std::get_if<ModelChoice::Unavailable>(&choice.choice)) return unavailable->reason;
    return std::nullopt;
}

TEST(OnDeviceSummarySchema, AnswersAreReadFieldByFieldUnderTheirKeys) {
    EXPECT_EQ(Schema::readSummary(R"({"title": "Budget review", "summary": "The team agreed on a budget.",)"
                                  R"( "keyPoints": ["Costs rise", " Costs rise "], "actionItems": ["Ana: send it"],)"
                                  R"( "refused": false})"),
              (MeetingSummaryDraft{"Budget review", "The team agreed on a budget.", {"Costs rise", " Costs rise "},
                                   {"Ana: send it"}, false}));
    // A refusal with empty texts is passed on as it is.
    EXPECT_EQ(Schema::readSummary(R"({"title":"","summary":"","keyPoints":[],"actionItems":[],"refused":true})"),
              (MeetingSummaryDraft{"", "", {}, {}, true}));
    // Six notes, one more than the guide asks for, are accepted; notes are
    // never a refusal.
    EXPECT_EQ(Schema::readNotes(R"({"notes": ["a", "b", "c", "d", "e", "f"]})"),
              (MeetingSummaryNotes{{"a", "b", "c", "d", "e", "f"}, false}));
    EXPECT_EQ(Schema::readNotes(R"({"notes":[]})"), (MeetingSummaryNotes{{}, false}));
}

TEST(OnDeviceSummarySchema, AnythingButTheAnswersObjectIsUnreadable) {
    for (const char* answer : {
             R"({"notes": ["cut sho)",
             "",
             "Here are the notes.",
             R"(["a"])",
             R"({"notes": "a"})",
             R"({"notes": ["a", 2]})",
             R"({"notes": ["a"], "refused": false})",
             R"({"note": ["a"]})",
         }) {
        SCOPED_TRACE(answer);
        EXPECT_THROW(Schema::readNotes(answer), Schema::UnreadableAnswer);
    }
    for (const char* answer : {
             R"({"title": "T", "summary": "S", "keyPoints": [], "actionItems": []})",
             R"({"title": "T", "summary": "S", "keyPoints": [], "actionItems": [], "refused": "no"})",
             R"({"title": ["T"], "summary": "S", "keyPoints": [], "actionItems": [], "refused": false})",
             R"({"title": "T", "summary": "S", "points": [], "actionItems": [], "refused": false})",
         }) {
        SCOPED_TRACE(answer);
        EXPECT_THROW(Schema::readSummary(answer), Schema::UnreadableAnswer);
    }
}

TEST(OnDeviceSummarySchema, TheModelIsToldEachKeyWithItsGuideAndCap) {
    const std::string notes = Schema::notesSchemaText();
    EXPECT_NE(notes.find("Notes on one part of a meeting"), std::string::npos);
    EXPECT_NE(notes.find("\"notes\" (list of at most 6 texts"), std::string::npos) << notes;
    EXPECT_NE(notes.find("Two to five short notes, one sentence each"), std::string::npos);

    const std::string summary = Schema::summarySchemaText();
    EXPECT_NE(summary.find("A meeting's title and summary"), std::string::npos);
    std::size_t last = 0;
    for (const auto& field : {Schema::Summary::title, Schema::Summary::summary, Schema::Summary::keyPoints,
                              Schema::Summary::actionItems, Schema::Summary::refused}) {
        SCOPED_TRACE(std::string(field.key));
        const std::size_t at = summary.find("- \"" + std::string(field.key) + "\" (");
        ASSERT_NE(at, std::string::npos) << summary;
        EXPECT_GT(at, last) << "keys in order";
        last = at;
        EXPECT_NE(summary.find(std::string(field.guide), at), std::string::npos);
    }
    EXPECT_NE(summary.find("\"keyPoints\" (list of at most 5 texts"), std::string::npos);
    EXPECT_NE(summary.find("\"actionItems\" (list of at most 5 texts"), std::string::npos);
    // Last, the object's form, with no guide in it for a small model to copy.
    const std::string form =
        "\nIts form: {\"title\": \"...\", \"summary\": \"...\", \"keyPoints\": [\"...\", ...], "
        "\"actionItems\": [\"...\", ...], \"refused\": false}";
    EXPECT_EQ(summary.substr(summary.size() - std::min(summary.size(), form.size())), form) << summary;
    EXPECT_NE(notes.find("\nIts form: {\"notes\": [\"...\", ...]}"), std::string::npos) << notes;

    // For a meeting in French, last, the language every text is written in:
    // the meeting's own language, not the English of the wording before it.
    EXPECT_EQ(OnDeviceSummary::answerLanguage("fr-CA"), "French");
    EXPECT_EQ(OnDeviceSummary::answerLanguage(""), "");
    EXPECT_EQ(Schema::summarySchemaText("French"), summary + "\nWrite every text of it in French.");
    EXPECT_EQ(Schema::notesSchemaText("French"), notes + "\nWrite every text of it in French.");
}

// The meeting is the last thing the model reads before it answers: the
// answer's description goes with the instructions.
TEST(OnDeviceSummary, TheCallersPromptAloneIsTheUsersMessage) {
    const OnDeviceSummary::Turn turn =
        OnDeviceSummary::turn("Summarize.", "Transcript:\n<<<\nAna: Hi.\n>>>", Schema::summarySchemaText());
    EXPECT_EQ(turn.user, "Transcript:\n<<<\nAna: Hi.\n>>>");
    EXPECT_EQ(turn.system, "Summarize.\n" + Schema::summarySchemaText());
}

// A list item may run to the 200 characters the cleaning cuts at, and its
// "…", in any script: the cleaning, not the grammar, shortens it, at a word.
// Where the prompt leaves less room, the items are bounded shorter, down to
// a floor; the token cap is the longest answer of the grammar, a token a
// character.
TEST(OnDeviceSummarySchema, EachAnswerBoundsItsItemsToWhatItsRoomHolds) {
    EXPECT_EQ(Schema::Summary::keyPoints.maximumCharacters, 201u);
    EXPECT_EQ(Schema::Summary::actionItems.maximumCharacters, 201u);
    EXPECT_EQ(Schema::PartNotes::notes.maximumCharacters, 201u);
    EXPECT_EQ(Schema::Summary::summary.maximumCharacters, 321u);
    const auto summaryLongest = static_cast<std::int64_t>(Schema::summaryMaximumBytes());
    const auto notesLongest = static_cast<std::int64_t>(Schema::notesMaximumBytes());
    EXPECT_EQ(summaryLongest, 2510);
    EXPECT_EQ(notesLongest, 1241);
    struct Case {
        const char* name;
        bool summary;
        std::int64_t room;
        std::optional<std::size_t> itemCharacters;
    };
    const std::vector<Case> cases{
        {"summary, room to spare", true, 8000, 201},
        {"summary, room for exactly the longest", true, summaryLongest, 201},
        {"summary, one token short", true, summaryLongest - 1, 200},
        {"summary, items ten characters shorter each", true, summaryLongest - 100, 191},
        {"summary, room for the shortest items", true, summaryLongest - 1610, 40},
        {"summary, less", true, summaryLongest - 1611, std::nullopt},
        {"summary, no room", true, 0, std::nullopt},
        {"summary, a prompt over the context", true, -50, std::nullopt},
        {"notes, room to spare", false, 8000, 201},
        {"notes, room for exactly the longest", false, notesLongest, 201},
        {"notes, one token short", false, notesLongest - 1, 200},
        {"notes, room for the shortest notes", false, notesLongest - 666, 90},
        {"notes, less", false, notesLongest - 667, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Schema::AnswerForm> form = c.summary ? Schema::summaryForm(c.room) : Schema::notesForm(c.room);
        ASSERT_EQ(form.has_value(), c.itemCharacters.has_value());
        if (!form) continue;
        EXPECT_EQ(form->itemCharacters, *c.itemCharacters);
        EXPECT_LE(form->answerTokens, c.room);
        EXPECT_GT(form->answerTokens + (c.summary ? 10 : 6), std::min(c.room, c.summary ? summaryLongest : notesLongest))
            << "items one character longer would not fit";
        // Each item: its first characters without a colon, then the rest of
        // its bound.
        const std::string key = c.summary ? "keyPoints" : "notes";
        EXPECT_NE(form->grammar.find("\"\\\"\" " + key + "u0 \"\\\"\""), std::string::npos) << form->grammar.substr(0, 400);
        const std::string last = key + "u" + std::to_string(Schema::unlabelledCharacters - 1) + " ::= ";
        const std::size_t rule = form->grammar.find(last);
        ASSERT_NE(rule, std::string::npos);
        const std::string line = form->grammar.substr(rule, form->grammar.find('\n', rule) - rule);
        EXPECT_NE(line.find(" t" + std::to_string(*c.itemCharacters - Schema::unlabelledCharacters) + " "),
                  std::string::npos)
            << line;
        // A colon before a digit, as a time's ("at 10:30"), is not a label.
        EXPECT_NE(line.find("| \":\" [0-9] t" + std::to_string(*c.itemCharacters - Schema::unlabelledCharacters - 1)),
                  std::string::npos)
            << line;
        // A text does not open with a colon.
        const std::size_t first = form->grammar.find(key + "u0 ::= ");
        ASSERT_NE(first, std::string::npos);
        EXPECT_EQ(form->grammar.substr(first, form->grammar.find('\n', first) - first).find("\":\""), std::string::npos);
    }
    EXPECT_EQ(Schema::summaryForm(8000)->grammar, Schema::summaryGrammar());
    EXPECT_EQ(Schema::notesForm(8000)->grammar, Schema::notesGrammar());
}

// A text the grammar stopped at its bound ends at a word: a French item of
// 40 characters is 45 bytes, and the grammar no longer stops it at 40 bytes
// in the middle of a word; one it stops at 40 characters loses the broken
// word. Texts below their bound and texts with no space stay whole.
TEST(OnDeviceSummarySchema, TextsTheGrammarStoppedAreCutAtAWord) {
    const std::string french = "Tr\u00e8s bien, pour la note, je propose d\u00e9j\u00e0";  // 40 characters
    ASSERT_EQ(characters(french), 40u);
    ASSERT_GT(french.size(), 40u);
    const std::string unspaced = "\u4f1a\u8bae\u51b3\u5b9a\u63a8\u8fdf\u53d1\u5e03";  // 8 characters
    struct Case {
        const char* name;
        std::string item;
        std::size_t bound;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"at its bound", french, 40, "Tr\u00e8s bien, pour la note, je propose\u2026"},
        {"below its bound", french, 41, french},
        {"a comma before the cut goes", "alpha beta, gamma", 17, "alpha beta\u2026"},
        {"no space", unspaced, 8, unspaced},
        {"no bound", french, 0, french},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Schema::cutAtWords(MeetingSummaryNotes{{c.item}, false}, c.bound).notes,
                  std::vector<std::string>{c.expected});
    }
    // The title and the summary at their own bounds: the title without a "…".
    std::string title;
    while (characters(title) < 56) title += "\u00e9t\u00e9 ";
    title += "abcde";  // 61 characters
    std::string summary;
    while (characters(summary) < 316) summary += "\u00e9t\u00e9 ";
    summary += "abcde";  // 321 characters
    ASSERT_EQ(characters(title), 61u);
    ASSERT_EQ(characters(summary), 321u);
    const MeetingSummaryDraft cut = Schema::cutAtWords(MeetingSummaryDraft{title, summary, {french}, {"short"}, false}, 40);
    EXPECT_EQ(cut.title, title.substr(0, title.size() - 6));
    EXPECT_EQ(cut.summary, summary.substr(0, summary.size() - 6) + "\u2026");
    EXPECT_EQ(cut.points, std::vector<std::string>{"Tr\u00e8s bien, pour la note, je propose\u2026"});
    EXPECT_EQ(cut.actions, std::vector<std::string>{"short"});
}

// What real small models answered in place of a summary: the answer's own
// wording copied back. Such texts are dropped; a text that only shares a
// few words with the wording is kept.
TEST(OnDeviceSummarySchema, TextsThatCopyWhatTheModelWasToldAreDropped) {
    const std::string told = "You write the title and summary of a meeting from its transcript.\n" +
                             Schema::summarySchemaText() + "\n" + Schema::notesSchemaText();
    struct Case {
        const char* text;
        bool echoes;
    };
    const std::vector<Case> cases{
        {"At most 8 words naming what was discussed", true},
        {"One or two sentences on what the meeting was about and what came out of it,", true},
        {"At most 5 main points or decisions, one", true},
        {"Up to 5 tasks someone agreed to do, with", true},
        {"Notes on one part of a meeting.", true},
        {"]]}  # notes on one part of a meeting. Its keys, in this order:", true},
        {"UP TO 5 TASKS SOMEONE AGREED", true},
        {"Launch moved to April", false},
        {"Ben will send the test plan by Friday", false},
        {"The meeting was about the launch date and the test plan.", false},
        {"Le déménagement du bureau est prévu le premier juin.", false},
        {"Summary", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(Schema::echoes(c.text, told), c.echoes) << c.text;

    const MeetingSummaryDraft echoed = Schema::withoutEchoes(
        {"At most 8 words naming what was discussed",
         "One or two sentences on what the meeting was about and what came out of it",
         {"At most 5 main points or decisions, one", "Launch moved to April"},
         {"Up to 5 tasks someone agreed to do, with", "Ben sends the test plan"},
         false},
        told);
    EXPECT_EQ(echoed, (MeetingSummaryDraft{"", "", {"Launch moved to April"}, {"Ben sends the test plan"}, false}));
    // Without a title and a summary the answer is not used at all.
    EXPECT_TRUE(std::holds_alternative<MeetingSummaryDraft::Problem>(echoed.cleaned()));
    EXPECT_EQ(Schema::withoutEchoes(MeetingSummaryNotes{{"Notes on one part of a meeting", "April launch"}, false},
                                    told)
                  .notes,
              std::vector<std::string>{"April launch"});
}

TEST(OnDeviceSummary, OnlyATooLongPromptBecomesTheSummarisersOwnError) {
    const auto rethrown = [](std::exception_ptr error) {
        try {
            std::rethrow_exception(OnDeviceSummary::mapped(std::move(error)));
        } catch (const MeetingSummaryModelError& mapped) {
            return std::string("model error ") + mapped.what();
        } catch (const CancellationError&) {
            return std::string("cancelled");
        } catch (const LlamaFailure& failure) {
            return std::string("llama ") + failure.what();
        } catch (const std::exception& other) {
            return std::string("other ") + other.what();
        }
    };
    EXPECT_EQ(rethrown(std::make_exception_ptr(LlamaFailure::tooLong(9000, 8192))),
              std::string("model error ") + MeetingSummaryModelError::contextExceeded().what());
    EXPECT_EQ(rethrown(std::make_exception_ptr(CancellationError())), "cancelled");
    EXPECT_EQ(rethrown(std::make_exception_ptr(LlamaFailure::decode(1))),
              "llama llama.cpp could not decode the prompt (status 1).");
    EXPECT_EQ(rethrown(std::make_exception_ptr(Schema::UnreadableAnswer())),
              "other The local model's answer was not the summary asked for.");
}

TEST(OnDeviceSummary, AModelThatIsNotThereOrNotForTheLanguageIsUnavailable) {
    TemporaryFolder folder;
    const auto root = folder / "tidy";
    std::filesystem::create_directories(root);
    testsupport::writeFile(folder / "noise.gguf", std::string(4096, 'x'));
    const auto source = [&](std::function<DeepModelStatus()> status) {
        return OnDeviceSummary::Source{std::move(status), folder / "noise.gguf", americanEnglish, {1, {}}, std::nullopt};
    };
    const auto fixed = [](DeepModelStatus status) { return [status] { return status; }; };
    struct Case {
        const char* name;
        OnDeviceSummary::Source source;
        std::string language;
        std::string reason;
    };
    const std::vector<Case> cases{
        {"not installed", source(fixed(DeepModelStatus::notInstalled)), "en-CA",
         "install it with murmel setup --tidy-model"},
        {"not installed, any language", source(fixed(DeepModelStatus::notInstalled)), "zz",
         "install it with murmel setup --tidy-model"},
        {"not installed, no status at all", source({}), "en", "install it with murmel setup --tidy-model"},
        {"a language off the list", source(fixed(DeepModelStatus::installed)), "haw",
         "the local model does not support Hawaiian"},
        {"a code no one can name", source(fixed(DeepModelStatus::installed)), "zz",
         "the local model does not support zz"},
        {"a file that is not a model", source(fixed(DeepModelStatus::installed)), "en-CA",
         "the local model is not available"},
        {"no file at all", OnDeviceSummary::Source{fixed(DeepModelStatus::installed), folder / "missing.gguf",
                                                   americanEnglish, {1, {}}, std::nullopt},
         "fr", "the local model is not available"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reason(OnDeviceSummary::model(c.language, c.source)), c.reason);
    }

    // Another process holding the install lock is a download under way.
    const testsupport::LockHolderProcess installer(TidyModel::lockFile(root));
    EXPECT_EQ(reason(OnDeviceSummary::model("en", source([root] { return TidyModel::status(root, testsupport::testEnv()); }))),
              "the model is still downloading");
}

// Tiny random models in a temporary folder: as written (trained with a
// context of 128 tokens), said to be trained with 16,384, and cut short.
struct TinyModels {
    TemporaryFolder folder;
    std::filesystem::path small = folder / "tiny.gguf";
    std::filesystem::path large = folder / "large.gguf";
    std::filesystem::path damaged = folder / "damaged.gguf";

    TinyModels() {
        llamatestsupport::quietLlama();
        testsupport::TinyLlamaModel::write(small);
        llamatestsupport::rewriteContextLength(small, large, 16384);
        const std::string bytes = testsupport::readFile(small);
        testsupport::writeFile(damaged, bytes.substr(0, bytes.size() / 2));
    }

    OnDeviceSummary::Source installed(const std::filesystem::path& file) const {
        return {[] { return DeepModelStatus::installed; }, file, americanEnglish, {1, {}}, std::nullopt};
    }
};

MeetingSummaryModel available(const ModelChoice& choice) {
    if (const auto* model = std::get_if<MeetingSummaryModel>(&choice.choice)) return *model;
    ADD_FAILURE() << "unavailable: " << *reason(choice);
    return {};
}

// The tiny models are small: their requests are sized for at most 1,536
// tokens of the context they were loaded with.
TEST(OnDeviceSummary, AnInstalledModelIsTheLocalModelWithTheContextItWasGiven) {
    TinyModels tiny;
    struct Case {
        const char* name;
        std::filesystem::path file;
        std::int64_t contextTokens;
    };
    for (const auto& c : std::vector<Case>{{"trained with more than the cap", tiny.large, 1536},
                                           {"trained with less", tiny.small, 128}}) {
        SCOPED_TRACE(c.name);
        const MeetingSummaryModel model = available(OnDeviceSummary::model("en-CA", tiny.installed(c.file)));
        EXPECT_EQ(model.name, "apple-on-device");
        EXPECT_EQ(model.contextTokens, c.contextTokens);
        EXPECT_TRUE(model.notes && model.summary);
    }
    // A damaged file is no model, and no crash.
    EXPECT_EQ(reason(OnDeviceSummary::model("en-CA", tiny.installed(tiny.damaged))),
              "the local model is not available");
}

// A small model gets parts of what it summarises well; a large one the
// whole context it was loaded with, in one request where the meeting fits.
TEST(OnDeviceSummary, ASmallModelsRequestsAreSizedForWhatItSummarisesWell) {
    const struct {
        const char* name;
        std::int64_t loaded;
        std::uint64_t parameters;
        std::int64_t sized;
    } cases[] = {
        {"SmolLM2-1.7B on 8,192", 8192, 1'711'000'000, 1536},
        {"a small model loaded with less", 1024, 360'000'000, 1024},
        {"just under the size of a large model", 8192, 3'999'999'999, 1536},
        {"a 4B model", 8192, 4'000'000'000, 8192},
        {"Qwen3.5 9B", 8192, 9'000'000'000, 8192},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OnDeviceSummary::summaryContextTokens(c.loaded, c.parameters), c.sized) << c.name;
    }
    // A meeting of ten minutes (about 1,400 words) is one request for the
    // large model and several parts for the small one.
    const std::int64_t meeting = MeetingSummarizer::estimatedTokens(std::string(8'000, 'w'));
    EXPECT_LE(meeting, MeetingSummarizer::budget(8192));
    EXPECT_GT(meeting, MeetingSummarizer::budget(OnDeviceSummary::summaryContextTokens(8192, 1'711'000'000)));
}

// A model timed at install gives each call the time its whole chat prompt
// and its answer cap take at that speed, three times over; one not timed
// leaves the summariser's own limit alone.
TEST(OnDeviceSummary, ARecordedSpeedGivesEachCallTheTimeItsTokensTake) {
    TinyModels tiny;
    OnDeviceSummary::Source source = tiny.installed(tiny.small);
    EXPECT_FALSE(available(OnDeviceSummary::model("en-CA", source)).summaryTimeLimit) << "not timed";

    // One token a second each way: the limit in seconds is three times the
    // tokens.
    source.speed = LocalModelSpeed{1, 1};
    const MeetingSummaryModel model = available(OnDeviceSummary::model("en-CA", source));
    ASSERT_TRUE(model.notesTimeLimit && model.summaryTimeLimit);
    auto llama = std::make_shared<LlamaModel>(tiny.small, 128, LlamaSettings{1, {}});
    const auto tokensOf = [&](const std::string& instructions, const std::string& prompt, const std::string& schema) {
        const OnDeviceSummary::Turn messages = OnDeviceSummary::turn(instructions, prompt, schema);
        const LlamaPrompt chat =
            llama->chat(messages.system, messages.user).value_or(QwenTidy::chat(messages.system, messages.user));
        return static_cast<std::int64_t>(llama->tokenize(chat.before, true).size() +
                                         llama->tokenize(chat.content, false).size() +
                                         llama->tokenize(chat.after, true).size());
    };
    // The answer's cap is the one its form takes in the room the prompt
    // leaves in the bound model's context.
    const auto withCap = [&](std::int64_t promptTokens, const OnDeviceSummary::AnswerFormFunction& formFor) {
        const auto form = formFor(static_cast<std::int64_t>(model.contextTokens) - promptTokens);
        return std::chrono::seconds(3 * (promptTokens + (form ? form->answerTokens : 0)));
    };
    for (const std::string& prompt : {std::string("Ana: hello world."), std::string(300, 'h')}) {
        SCOPED_TRACE(prompt);
        // The answer's description names the meeting's language.
        const std::string language = OnDeviceSummary::answerLanguage("en-CA");
        EXPECT_EQ(model.summaryTimeLimit("Summarize the meeting.", prompt),
                  withCap(tokensOf("Summarize the meeting.", prompt, OnDeviceSummarySchema::summarySchemaText(language)),
                          OnDeviceSummarySchema::summaryForm));
        EXPECT_EQ(model.notesTimeLimit("Write notes.", prompt),
                  withCap(tokensOf("Write notes.", prompt, OnDeviceSummarySchema::notesSchemaText(language)),
                          OnDeviceSummarySchema::notesForm));
    }
    EXPECT_GT(model.summaryTimeLimit("Summarize the meeting.", std::string(300, 'h')),
              model.summaryTimeLimit("Summarize the meeting.", "Ana: hello world."))
        << "a longer prompt takes longer";
}

// The instructions and prompts the answers are tried with.
struct Ask {
    std::string instructions;
    std::string prompt;
};

const std::vector<Ask>& asks() {
    static const std::vector<Ask> all{
        {"Write notes on this part of a meeting.", "Ana: hello world, this is a test of the meeting recorder."},
        {"Summarize the meeting.", "Ben: please call me tomorrow.\nAna: nine and nine."},
        {"Summarize the meeting.", std::string(300, 'h')},
        {"", "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 \"quoted\" back\\slash"},
        {"Notes, please.", "the meeting recorder"},
    };
    return all;
}

// The greedy answer the model gives a call, as it was generated.
std::string rawAnswer(LlamaModel& model, const Ask& ask, const std::string& schema, const std::string& grammar,
                      std::int64_t tokens) {
    const OnDeviceSummary::Turn turn = OnDeviceSummary::turn(ask.instructions, ask.prompt, schema);
    const LlamaPrompt prompt = QwenTidy::chat(turn.system, turn.user);
    return model.generate(prompt, [tokens](std::int64_t) { return tokens; }, {}, grammar);
}

// Whether a text opens as a transcript line does, with a speaker's label:
// a colon among its first characters (those the grammar holds free of one)
// that is not before a digit, as a time's is.
bool opensWithALabel(const std::string& text) {
    std::size_t seen = 0;
    for (std::size_t at = 0; at < text.size() && seen < Schema::unlabelledCharacters; ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
        const bool beforeADigit = at + 1 < text.size() && text[at + 1] >= '0' && text[at + 1] <= '9';
        if (text[at] == ':' && (at == 0 || !beforeADigit)) return true;
        ++seen;
    }
    return false;
}

void expectKeysInOrder(const std::string& answer, const std::vector<std::string>& keys) {
    std::size_t last = 0;
    for (const auto& key : keys) {
        const std::size_t at = answer.find("\"" + key + "\":");
        ASSERT_NE(at, std::string::npos) << key << " in " << answer;
        EXPECT_GE(at, last) << key;
        last = at;
    }
}

TEST(OnDeviceSummary, EveryGreedyAnswerOfTheRandomModelIsTheObjectAskedFor) {
    TinyModels tiny;
    // Room for the prompt and the longest answer of either grammar at three
    // tokens a character, what a random model's byte tokens may take.
    const auto llama = std::make_shared<LlamaModel>(tiny.large, 12288, LlamaModel::Settings{1, {}});
    const MeetingSummaryModel model = OnDeviceSummary::bound(llama);
    for (const auto& ask : asks()) {
        SCOPED_TRACE(ask.prompt);
        const std::string notesAnswer =
            rawAnswer(*llama, ask, Schema::notesSchemaText(), Schema::notesGrammar(),
                      3 * static_cast<std::int64_t>(Schema::notesMaximumBytes()));
        SCOPED_TRACE(notesAnswer);
        ASSERT_FALSE(notesAnswer.empty());
        EXPECT_EQ(notesAnswer.front(), '{');
        EXPECT_EQ(notesAnswer.back(), '}') << "the answer ends where the grammar ends";
        EXPECT_LE(characters(notesAnswer), Schema::notesMaximumBytes());
        const MeetingSummaryNotes notes = Schema::readNotes(notesAnswer);
        EXPECT_LE(notes.notes.size(), 6u);
        for (const auto& note : notes.notes) {
            EXPECT_LE(characters(note), Schema::PartNotes::notes.maximumCharacters);
            EXPECT_FALSE(opensWithALabel(note)) << note;
        }
        EXPECT_EQ(model.notes(ask.instructions, ask.prompt, {}),
                  Schema::cutAtWords(notes, Schema::PartNotes::notes.maximumCharacters))
            << "the call answers the same, cut at words";

        const std::string summaryAnswer =
            rawAnswer(*llama, ask, Schema::summarySchemaText(), Schema::summaryGrammar(),
                      3 * static_cast<std::int64_t>(Schema::summaryMaximumBytes()));
        SCOPED_TRACE(summaryAnswer);
        ASSERT_FALSE(summaryAnswer.empty());
        EXPECT_EQ(summaryAnswer.back(), '}');
        EXPECT_LE(characters(summaryAnswer), Schema::summaryMaximumBytes());
        expectKeysInOrder(summaryAnswer, {"title", "summary", "keyPoints", "actionItems", "refused"});
        const MeetingSummaryDraft draft = Schema::readSummary(summaryAnswer);
        // The title keeps to its guide: it does not begin with "Meeting",
        // nor with a space or mark that would only put the word after it.
        std::string opening = draft.title.substr(0, 7);
        for (char& c : opening) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_NE(opening, "meeting");
        EXPECT_TRUE(draft.title.empty() || std::string(" '*`#").find(draft.title.front()) == std::string::npos)
            << draft.title;
        EXPECT_LE(draft.points.size(), 5u);
        EXPECT_LE(draft.actions.size(), 5u);
        EXPECT_LE(characters(draft.title), Schema::Summary::title.maximumCharacters);
        EXPECT_LE(characters(draft.summary), Schema::Summary::summary.maximumCharacters);
        for (const auto& items : {draft.points, draft.actions}) {
            for (const auto& item : items) {
                EXPECT_LE(characters(item), Schema::Summary::keyPoints.maximumCharacters);
                EXPECT_FALSE(opensWithALabel(item)) << item;
            }
        }
        EXPECT_EQ(model.summary(ask.instructions, ask.prompt, {}),
                  Schema::cutAtWords(draft, Schema::Summary::keyPoints.maximumCharacters));
    }
}

TEST(OnDeviceSummary, APromptOverTheContextIsTheContextErrorBeforeAnyDecode) {
    TinyModels tiny;
    std::vector<std::int64_t> batches;
    const auto llama = std::make_shared<LlamaModel>(
        tiny.large, 2048, LlamaModel::Settings{1, [&](std::int64_t tokens) { batches.push_back(tokens); }});
    const MeetingSummaryModel model = OnDeviceSummary::bound(llama);
    // About 1,500 tokens of prompt: room for neither answer's cap on top.
    const std::string prompt(1500, 'h');
    EXPECT_THROW(model.notes("Notes.", prompt, {}), MeetingSummaryModelError);
    try {
        model.summary("Summary.", prompt, {});
        ADD_FAILURE() << "answered";
    } catch (const MeetingSummaryModelError& error) {
        EXPECT_EQ(error, MeetingSummaryModelError::contextExceeded());
    }
    EXPECT_TRUE(batches.empty()) << "nothing was decoded";
}

// However little room a prompt leaves, an answer is the whole object asked
// for, its items bounded to what the room holds, or the context error: never
// an answer cut short by its token cap (which could not be read).
TEST(OnDeviceSummary, AnAnswerInTheRoomAPromptLeavesIsWholeOrTheContextError) {
    TinyModels tiny;
    const auto llama = std::make_shared<LlamaModel>(tiny.large, 4096, LlamaModel::Settings{1, {}});
    const MeetingSummaryModel model = OnDeviceSummary::bound(llama);
    std::set<std::string> outcomes;
    for (const std::size_t length : {0u, 600u, 1200u, 1800u, 2400u, 3000u, 3600u, 4200u}) {
        SCOPED_TRACE(length);
        const std::string prompt = "Ana: " + std::string(length, 'h');
        try {
            model.summary("Summarize.", prompt, {});
            outcomes.insert("summary");
        } catch (const MeetingSummaryModelError& error) {
            EXPECT_EQ(error, MeetingSummaryModelError::contextExceeded());
            outcomes.insert("summary too long");
        }
        try {
            model.notes("Notes.", prompt, {});
            outcomes.insert("notes");
        } catch (const MeetingSummaryModelError& error) {
            EXPECT_EQ(error, MeetingSummaryModelError::contextExceeded());
            outcomes.insert("notes too long");
        }
    }
    EXPECT_EQ(outcomes, (std::set<std::string>{"summary", "summary too long", "notes", "notes too long"}));
}

TEST(OnDeviceSummary, AStoppedCallIsACancellationAndTheNextCallAnswers) {
    TinyModels tiny;
    std::stop_source stop;
    const auto llama = std::make_shared<LlamaModel>(tiny.large, 8192, LlamaModel::Settings{1, [&](std::int64_t) {
                                                        stop.request_stop();
                                                    }});
    const MeetingSummaryModel model = OnDeviceSummary::bound(llama);
    EXPECT_THROW(model.summary("Summarize.", "hello world", stop.get_token()), CancellationError);
    EXPECT_THROW(model.notes("Notes.", "hello world", stop.get_token()), CancellationError);
    EXPECT_NO_THROW(model.notes("Notes.", "hello world", {}));
}

}  // namespace OnDeviceSummaryTests
}  // namespace auren
