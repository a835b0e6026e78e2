/*
 * Runs LlamaModel on tiny random model files written into temporary folders and checks what it
 * decodes, answers and throws. A prompt has three pieces, before, content and after; generate
 * tokenises them, asks a budget callback how long the answer may be for that much content, and
 * reports its prompt batches to the callback in its settings. The tests record both callbacks, so
 * the batch sizes show what was read and what was kept from the call before. Rewritten
 * vocabularies put an end token, a marker or a broken character at a known place. A recorder must
 * be declared before the model that calls into it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <regex>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Text/UTF8.hpp"
#include "AurenLlama/Engine/LlamaModel.hpp"
#include "AurenLlama/Tidy/QwenTidy.hpp"
#include "Support/StorageTestSupport.hpp"

#include "TinyModelVariants.hpp"

namespace auren {
namespace LlamaModelTests {

using testsupport::TemporaryFolder;

// One decoding thread: the tests share a busy machine, where llama.cpp's
// spinning threads would wait on each other.
constexpr std::int32_t oneThread = 1;
// For tests that do not look at batches: the second member, the batch callback, stays unset.
const LlamaModel::Settings single{oneThread, {}};

// The missing file lies in a folder that is not made, and the expected message still ends in plain
// "x.gguf", so a message carrying the temporary path would not match.
TEST(LlamaModel, LoadFailuresNameOnlyTheFile) {
    TemporaryFolder folder;
    // The file opens and has bytes to read, but it does not begin with the GGUF magic, so the load
    // fails on its contents and not on a missing file.
    testsupport::writeFile(folder / "noise.gguf", std::string(4096, 'x'));
    struct Case {
        const char* name;
        std::filesystem::path file;
        std::string message;
    };
    for (const auto& c : std::vector<Case>{
             {"missing", folder / "deep" / "x.gguf", "llama.cpp could not load x.gguf"},
             {"not a model", folder / "noise.gguf", "llama.cpp could not load noise.gguf"},
         }) {
        SCOPED_TRACE(c.name);
        try {
            LlamaModel model(c.file, 512);
            // Reached when the constructor returns. An exception of another type passes the
            // handler below and fails the test as well.
            ADD_FAILURE() << "loaded";
        } catch (const LlamaFailure& failure) {
            // The comparison covers the case and its payload; the text a caller would print is
            // checked on its own in the next line.
            EXPECT_EQ(failure, LlamaFailure::load(c.message));
            EXPECT_EQ(std::string(failure.what()), c.message);
        }
    }
}

// Equality needs the same case and the same payload: 2856 against 2857 differs in one number of
// one case, decode against load in the case itself. The other tests rely on this when they compare
// a caught failure with an expected one.
TEST(LlamaModel, FailuresCompareByCaseAndPayload) {
    EXPECT_EQ(LlamaFailure::tooLong(2856, 2855), LlamaFailure::tooLong(2856, 2855));
    EXPECT_FALSE(LlamaFailure::tooLong(2856, 2855) == LlamaFailure::tooLong(2857, 2855));
    EXPECT_FALSE(LlamaFailure::decode(1) == LlamaFailure::decode(2));
    EXPECT_FALSE(LlamaFailure::decode(1) == LlamaFailure::load("llama.cpp could not load a.gguf"));
}

// A tiny random model in a temporary folder, and the words its vocabulary
// tokenises one token each.
struct TinyModelFolder {
    // Must stay above `file`: members are initialised in the order they are declared, and the path
    // of `file` is built from the folder.
    TemporaryFolder folder;
    std::filesystem::path file = folder / "tiny.gguf";

    TinyModelFolder() {
        llamatestsupport::quietLlama();
        testsupport::TinyLlamaModel::write(file);
    }

    // `count` words of the vocabulary, space separated: one token each.
    static std::string words(int count) {
        // Three words give "h h h" and none gives the empty string. The first word has no space
        // before it; tests that depend on the count assert it with tokenize before they use it.
        std::string text;
        for (int index = 0; index < count; ++index) text += index == 0 ? "h" : " h";
        return text;
    }
};

// The batches a model decodes, and the content token counts its budget saw.
struct Watched {
    std::vector<std::int64_t> batches;
    std::vector<std::int64_t> contents;

    // The callback holds a pointer to this object, so the object must stay where it is and outlive
    // the model made with these settings.
    LlamaModel::Settings settings() {
        return {oneThread, [this](std::int64_t tokens) { batches.push_back(tokens); }};
    }
    // Answers the same number whatever the content's length and adds one entry to `contents` for
    // each time it is asked, so a list of one entry also shows that generate asked once.
    LlamaModel::Budget budget(std::int64_t answer) {
        return [this, answer](std::int64_t content) {
            contents.push_back(content);
            return answer;
        };
    }
};

// Asked without making a model. Noise and a missing file both come back as no value rather than as
// an exception, unlike the constructor, which throws for them.
TEST(LlamaModel, TheTrainedContextLengthIsReadFromTheFile) {
    TinyModelFolder tiny;
    testsupport::writeFile(tiny.folder / "noise.gguf", std::string(4096, 'x'));
    EXPECT_EQ(LlamaModel::trainedContextLength(tiny.file), testsupport::TinyLlamaModel::contextLength);
    EXPECT_EQ(LlamaModel::trainedContextLength(tiny.folder / "noise.gguf"), std::nullopt);
    EXPECT_EQ(LlamaModel::trainedContextLength(tiny.folder / "missing.gguf"), std::nullopt);
}

TEST(LlamaModel, PromptAndBudgetMustFitTheContext) {
    TinyModelFolder tiny;
    // 1,000 content tokens in a prompt of 1,100: the tidier's budget is
    // 1,756 tokens, 2,856 in all.
    const std::string content = TinyModelFolder::words(1000);
    // A context of 64 is enough here although 1,000 tokens are counted: tokenize does not put them
    // into the context.
    LlamaModel probe(tiny.file, 64, single);
    ASSERT_EQ(probe.tokenize(content, false).size(), 1000u);
    // The pieces are 99 + 1,000 + 1 = 1,100 tokens. Both outer pieces are counted with `true`,
    // which lets control tokens be recognised, and the content with `false`, which reads them as
    // text.
    std::string before = TinyModelFolder::words(99);
    ASSERT_EQ(probe.tokenize(before, true).size(), 99u);
    const LlamaPrompt prompt{before, content, "h"};
    ASSERT_EQ(probe.tokenize("h", true).size(), 1u);

    struct Case {
        std::uint32_t context;
        std::optional<LlamaFailure> failure;
    };
    // The boundary itself: 1,100 + 1,756 fills 2,856 cells exactly and is accepted, and one cell
    // fewer is refused with both numbers in the failure.
    for (const auto& c : std::vector<Case>{{2856, std::nullopt}, {2855, LlamaFailure::tooLong(2856, 2855)}}) {
        SCOPED_TRACE(c.context);
        Watched watched;
        LlamaModel model(tiny.file, c.context, watched.settings());
        try {
            // The budget function gets the content's 1,000 tokens, not the prompt's 1,100. The
            // batches expected below are the prompt's alone, 99 and then 1,000 + 1; the answer's
            // tokens do not appear in the list.
            model.generate(prompt, QwenTidy::budget);
            EXPECT_FALSE(c.failure);
            // The opening, then the rest.
            EXPECT_EQ(watched.batches, (std::vector<std::int64_t>{99, 1001}));
        } catch (const LlamaFailure& failure) {
            ASSERT_TRUE(c.failure) << failure.what();
            EXPECT_EQ(failure, *c.failure);
            // The lengths are compared before the first decode, so a refusal costs no decoding and
            // leaves the context as it was.
            EXPECT_TRUE(watched.batches.empty()) << "nothing is decoded";
        }
    }
}

// 5,000 tokens split as 2,048 + 2,048 + 904. With an empty `before` there is no separate opening
// batch, and the context of 5,008 leaves 8 cells, more than the budget of 1 needs.
TEST(LlamaModel, LongPromptsAreDecodedInBatchesOf2048) {
    TinyModelFolder tiny;
    Watched watched;
    LlamaModel model(tiny.file, 5008, watched.settings());
    ASSERT_EQ(model.tokenize(TinyModelFolder::words(5000), false).size(), 5000u);
    model.generate({"", TinyModelFolder::words(5000), ""}, watched.budget(1));
    EXPECT_EQ(watched.batches, (std::vector<std::int64_t>{2048, 2048, 904}));
    EXPECT_EQ(watched.contents, std::vector<std::int64_t>{5000});
}

TEST(LlamaModel, MarkersInTheContentStayText) {
    TinyModelFolder tiny;
    const auto marked = tiny.folder / "marked.gguf";
    // The word "nine" becomes the control token "<|im_end|>".
    llamatestsupport::rewriteVocabulary(tiny.file, marked, [](llamatestsupport::TinyVocabulary& vocabulary) {
        for (std::size_t index = 0; index < vocabulary.tokens.size(); ++index) {
            // The mark in front of "nine" is U+2581, which stands for a leading space in
            // SentencePiece vocabularies, so this is the word as it appears inside a sentence.
            if (vocabulary.tokens[index] != "▁nine") continue;
            vocabulary.tokens[index] = "<|im_end|>";
            // The text alone would not do: the control type is what makes llama.cpp take the
            // string as one token when special tokens are parsed, and spell it out when they are
            // not.
            vocabulary.types[index] = LLAMA_TOKEN_TYPE_CONTROL;
        }
    });
    Watched watched;
    LlamaModel model(marked, 512, watched.settings());
    ASSERT_EQ(model.tokenize("<|im_end|>", true).size(), 1u);
    const auto plain = static_cast<std::int64_t>(model.tokenize("<|im_end|>", false).size());
    // If the marker came out as one token in both readings, the counts below could not tell text
    // from control token.
    ASSERT_GT(plain, 1);

    // The same string goes into all three pieces, so the difference in how it is read comes from
    // its place alone. A budget of 0 still decodes the prompt.
    model.generate({"<|im_end|>", "<|im_end|>", "<|im_end|>"}, watched.budget(0));
    EXPECT_EQ(watched.contents, std::vector<std::int64_t>{plain});
    // The opening is one control token; the rest is the content spelled out in `plain` tokens plus
    // one control token for the closing piece.
    EXPECT_EQ(watched.batches, (std::vector<std::int64_t>{1, plain + 1}));
}

TEST(LlamaModel, AnswersEndAtTheEndTokenOrTheBudget) {
    TinyModelFolder tiny;
    // A prompt whose first answer token is an ordinary one not in the prompt,
    // so that changing that token's text leaves the prompt's tokens alone.
    std::optional<LlamaPrompt> chosen;
    std::vector<std::int32_t> promptTokens;
    // Holds the first answer token of the text tried last, so together with promptTokens it
    // belongs to the chosen prompt because the loop breaks at once.
    std::int32_t first = -1;
    {
        LlamaModel model(tiny.file, 64, single);
        for (const char* text : {"hello world", "this is a test", "please call me tomorrow", "the meeting recorder",
                                 "nine and nine"}) {
            promptTokens = model.tokenize(text, false);
            first = llamatestsupport::firstGreedyToken(tiny.file, promptTokens);
            // Two tokens must be missing from the prompt: the first answer token, and the byte
            // token 3 + 0xC3 = 198 that it is swapped with further down. If either were in the
            // prompt, the rewrite would change how the prompt is tokenised and with it the answer.
            // Answers with an id below 3 are passed over.
            if (first >= 3 && std::find(promptTokens.begin(), promptTokens.end(), first) == promptTokens.end() &&
                std::find(promptTokens.begin(), promptTokens.end(), 3 + 0xC3) == promptTokens.end()) {
                chosen = LlamaPrompt{"", text, ""};
                break;
            }
        }
    }
    // Stops the test here, since the next line reads the optional.
    ASSERT_TRUE(chosen) << "no prompt answers with a token of its own";
    const LlamaPrompt prompt = *chosen;

    // The first answer token made the end token; the first answer token
    // given the text of the byte 0xC3 alone, the start of a two-byte
    // character.
    const auto ending = tiny.folder / "ending.gguf";
    // With the first greedy token declared the end token, the answer ends before it has any text.
    llamatestsupport::rewriteVocabulary(tiny.file, ending, [&](llamatestsupport::TinyVocabulary& vocabulary) {
        vocabulary.endToken = static_cast<std::uint32_t>(first);
    });
    const auto cut = tiny.folder / "cut.gguf";
    llamatestsupport::rewriteVocabulary(tiny.file, cut, [&](llamatestsupport::TinyVocabulary& vocabulary) {
        vocabulary.swapWithByte(first, 0xC3);
    });

    struct Case {
        const char* name;
        std::filesystem::path file;
        std::int64_t budget;
        std::string answer;
    };
    // A budget of 1 stops after the lone byte 0xC3, which is not valid UTF-8, so the answer holds
    // U+FFFD, the bytes EF BF BD, in its place. The last case has a budget of 8 and no token to
    // start from, and answers nothing instead of failing.
    for (const auto& c : std::vector<Case>{
             {"an end token first", ending, 8, ""},
             {"a budget ending inside a character", cut, 1, "\xEF\xBF\xBD"},
             {"no budget", tiny.file, 0, ""},
             {"no prompt at all", tiny.file, 8, ""},
         }) {
        SCOPED_TRACE(c.name);
        LlamaModel model(c.file, 64, single);
        const bool empty = std::string_view(c.name) == "no prompt at all";
        if (!empty) {
            // The rewritten file must still read the prompt as the same tokens, or `first` would
            // no longer be the token it answers with.
            ASSERT_EQ(model.tokenize(prompt.content, false), promptTokens);
        }
        EXPECT_EQ(model.generate(empty ? LlamaPrompt{} : prompt, [&](std::int64_t) { return c.budget; }), c.answer);
    }
}

// The answers are greedy, so the same prompt gives the same text unless something is left of the
// call between. That call has a longer prompt, whose cells would reach past those of the short
// one.
TEST(LlamaModel, CallsDoNotCarryStateIntoEachOther) {
    TinyModelFolder tiny;
    LlamaModel model(tiny.file, 128, single);
    const auto answer = [&](const std::string& text) {
        return model.generate({"", text, ""}, [](std::int64_t) { return 12; });
    };
    const std::string first = answer("hello world");
    // Two empty answers would be equal whatever was carried over.
    EXPECT_FALSE(first.empty());
    answer("this is a test of the meeting recorder");
    EXPECT_EQ(answer("hello world"), first);
}

// `count` words of the vocabulary that are one token each, in an order of
// its own for each `seed`.
std::string variedWords(int count, std::uint32_t seed = 0) {
    std::string text;
    for (int index = 0; index < count; ++index) {
        // The product wraps modulo 2^32, as unsigned arithmetic does. For index 0 and seed 0 this
        // is 0x9E3779B1; xored with itself shifted by 13 it is 0x9E33880A, which leaves 1 on
        // division by 3 and gives "w". A word depends on its index and the seed alone, so
        // variedWords(530) is the beginning of variedWords(600).
        std::uint32_t mixed = (static_cast<std::uint32_t>(index) + 1U) * 2654435761U ^ (seed * 40503U + seed);
        mixed ^= mixed >> 13;
        text += (index == 0 ? "" : " ") + std::string(1, "hwa"[mixed % 3]);
    }
    return text;
}

TEST(LlamaModel, APromptReadsOnlyWhatItDoesNotShareWithTheLastOneAndAnswersAsAFreshContext) {
    // Micro-batches of 512 tokens: a prompt keeps the leading ones it reads
    // as the last prompt did, token for token and bound for bound.
    TinyModelFolder tiny;
    const std::string opening = variedWords(600);
    const std::string shortOpening = variedWords(100, 3);
    struct Case {
        const char* name;
        LlamaPrompt first;
        LlamaPrompt second;
        std::vector<std::int64_t> batches;  // of the second call
    };
    // In the first case the opening's 600 tokens are kept and 90 + 1 are read. Where 531 tokens
    // are followed by 532 that part at the 531st, the first 512 are kept and 20 are read. The same
    // prompt again still reads its 50 content tokens. In the last case both prompts hold the same
    // 190 tokens, but the first piece ends at 150 in one and at 100 in the other, so no bound
    // matches and everything is read.
    const std::vector<Case> cases{
        {"the same opening, longer than a micro-batch", {opening, variedWords(80, 1), ""},
         {opening, variedWords(90, 2), "h"}, {91}},
        {"the same opening, within one", {shortOpening, variedWords(80, 1), ""},
         {shortOpening, variedWords(90, 2), ""}, {90}},
        {"openings that part after a micro-batch", {variedWords(530) + " h", variedWords(40, 1), ""},
         {variedWords(530) + " w w", variedWords(40, 1), ""}, {532 - 512, 40}},
        {"contents sharing a micro-batch", {shortOpening, variedWords(530) + " h", ""},
         {shortOpening, variedWords(530) + " w w", ""}, {530 + 2 - 512}},
        {"the same prompt again", {shortOpening, variedWords(50, 5), ""}, {shortOpening, variedWords(50, 5), ""},
         {50}},
        {"openings that differ in the first word", {"h " + shortOpening, variedWords(40, 1), ""},
         {"w " + shortOpening, variedWords(40, 1), ""}, {101, 40}},
        {"the same tokens split elsewhere", {shortOpening + " " + variedWords(50, 1), variedWords(40, 2), ""},
         {shortOpening, variedWords(50, 1) + " " + variedWords(40, 2), ""}, {100, 90}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Watched watched;
        LlamaModel model(tiny.file, 2048, watched.settings());
        LlamaModel fresh(tiny.file, 2048, single);
        // The expected batch sizes count words, so the pieces must give the same number of tokens
        // apart as joined by a space; `after` is either empty or one word.
        ASSERT_EQ(model.tokenize(c.first.before, true).size() + model.tokenize(c.first.content, false).size() +
                      model.tokenize(c.first.after, true).size(),
                  model.tokenize(c.first.before + " " + c.first.content, false).size() +
                      (c.first.after.empty() ? 0 : 1))
            << "one token a word";
        const auto budget = [](std::int64_t) { return 12; };
        EXPECT_EQ(model.generate(c.first, budget), fresh.generate(c.first, budget));
        // Drops the first call's batches, leaving those of the second for the comparison.
        watched.batches.clear();
        const std::string answer = model.generate(c.second, budget);
        EXPECT_EQ(watched.batches, c.batches);
        // `fresh` has already read the first prompt, so a context without a past needs a new
        // model.
        LlamaModel again(tiny.file, 2048, single);
        EXPECT_EQ(answer, again.generate(c.second, budget));
        EXPECT_FALSE(answer.empty());
    }
}

TEST(LlamaModel, ACallAfterAStoppedOrRefusedOneAnswersAsAFreshContext) {
    // A call stopped in its prompt leaves nothing to keep, so the next one
    // reads its whole prompt; one refused before anything is decoded leaves
    // the last prompt's cells as they were.
    TinyModelFolder tiny;
    const LlamaPrompt first{variedWords(600), variedWords(80, 1), ""};
    const LlamaPrompt second{variedWords(600), variedWords(90, 2), ""};
    const auto budget = [](std::int64_t) { return 12; };
    LlamaModel fresh(tiny.file, 2048, single);
    const std::string expected = fresh.generate(second, budget);
    struct Case {
        const char* name;
        bool stopped;
        std::vector<std::int64_t> batches;  // of the call after
    };
    // Both second prompts begin with the same 600 words as the first. After a stop they are read
    // again, 600 and then 90; after a refusal they are still there and 90 are read.
    for (const auto& c : std::vector<Case>{{"stopped in its prompt", true, {600, 90}},
                                           {"too long for the context", false, {90}}}) {
        SCOPED_TRACE(c.name);
        std::stop_source stop;
        std::vector<std::int64_t> batches;
        // Off during the first call, so that it completes and leaves a prompt that could be kept.
        bool stopOnBatch = false;
        LlamaModel model(tiny.file, 2048, {oneThread, [&](std::int64_t tokens) {
                                               batches.push_back(tokens);
                                               if (stopOnBatch) stop.request_stop();
                                           }});
        model.generate(first, budget);
        if (c.stopped) {
            stopOnBatch = true;
            EXPECT_THROW(model.generate({variedWords(600), variedWords(900, 4), ""}, budget, stop.get_token()),
                         CancellationError);
            stopOnBatch = false;
        } else {
            // 600 + 1,500 prompt tokens and 12 for the answer make 2,112, more than the 2,048
            // cells.
            EXPECT_THROW(model.generate({variedWords(600), variedWords(1500, 4), ""}, budget), LlamaFailure);
        }
        batches.clear();
        EXPECT_EQ(model.generate(second, budget), expected);
        EXPECT_EQ(batches, c.batches);
    }
}

TEST(LlamaModel, AGrammarHoldsTheGreedyAnswerToItsSentences) {
    // The random model says noise; held to a grammar it can say only the
    // grammar's sentences, and it ends where a sentence ends, however large
    // the budget.
    TinyModelFolder tiny;
    LlamaModel model(tiny.file, 128, single);
    struct Case {
        const char* grammar;
        // Describes the same sentences as the grammar. It is matched against the whole answer, so
        // a sentence cut short or followed by more text fails.
        std::regex sentence;
    };
    const std::vector<Case> cases{
        {R"(root ::= "yes" | "no")", std::regex("yes|no")},
        {R"(root ::= [a-z]{3,5})", std::regex("[a-z]{3,5}")},
        {R"(root ::= "[" ("x" ("," "x"){0,2})? "]")", std::regex(R"(\[(x(,x){0,2})?\])")},
        {R"(root ::= "h" [0-9] "!")", std::regex("h[0-9]!")},
    };
    for (const auto& c : cases) {
        for (const char* text : {"hello world", "this is a test", "please call me tomorrow"}) {
            SCOPED_TRACE(std::string(c.grammar) + " after " + text);
            // The budget of 40 is far above the longest sentence here, "[x,x,x]" with 7
            // characters, so it is the grammar that ends the answer. The empty braces stand for a
            // stop token that cannot be stopped.
            const std::string answer =
                model.generate({"", text, ""}, [](std::int64_t) { return 40; }, {}, std::string_view(c.grammar));
            EXPECT_TRUE(std::regex_match(answer, c.sentence)) << answer;
        }
    }
    // Without a grammar the same model says something else.
    EXPECT_FALSE(std::regex_match(model.generate({"", "hello world", ""}, [](std::int64_t) { return 40; }),
                                  std::regex("yes|no")));
}

TEST(LlamaModel, AGrammarPicksTheTokensOfLlamaCppsOwnGrammarThenGreedyChain) {
    // Grammars that refuse the model's favourite token now and then, and
    // often: the answer is the one llama.cpp's grammar-then-greedy chain
    // gives, token for token.
    TinyModelFolder tiny;
    LlamaModel model(tiny.file, 256, single);
    // The first grammar lets through lower-case letters and spaces, the second refuses one letter
    // the vocabulary knows well, and the third allows a few fixed strings and digits, so the
    // greedy choice is overruled to different degrees.
    for (const std::string& grammar : {std::string(R"(root ::= [a-z ]{1,24})"), std::string(R"(root ::= [^h]{8,30})"),
                                      std::string(R"(root ::= ("h" | " w" | "el" | [0-9]){4,16} "!")")}) {
        for (const char* text : {"hello world", "this is a test of the meeting recorder"}) {
            SCOPED_TRACE(grammar + " after " + text);
            const std::string answer =
                model.generate({"", text, ""}, [](std::int64_t) { return 40; }, {}, std::string_view(grammar));
            // The answer as LlamaModel reads it: a grammar of any character
            // can let byte tokens spell what is not UTF-8.
            EXPECT_EQ(answer, UTF8::replacingIllFormed(llamatestsupport::greedyUnderGrammar(
                                  tiny.file, model.tokenize(text, false), grammar, 40)));
        }
    }
}

TEST(LlamaModel, AGrammarLlamaCppCannotReadFailsBeforeAnythingIsDecoded) {
    TinyModelFolder tiny;
    Watched watched;
    LlamaModel model(tiny.file, 128, watched.settings());
    // An open bracket, a grammar without a root rule, and a root that names a rule nobody defines:
    // a syntax error and two that show only once the rules are put together.
    for (const char* grammar : {"root ::= (", "start ::= \"x\"", "root ::= x"}) {
        SCOPED_TRACE(grammar);
        try {
            model.generate({"", "hello world", ""}, watched.budget(4), {}, std::string_view(grammar));
            ADD_FAILURE() << "answered";
        } catch (const LlamaFailure& failure) {
            EXPECT_EQ(failure, LlamaFailure::grammar());
            EXPECT_EQ(std::string(failure.what()), "llama.cpp could not read the grammar of the answer.");
        }
    }
    // Covers the three calls above together, since they share one model and one recorder.
    EXPECT_TRUE(watched.batches.empty());
    // The model stays usable.
    EXPECT_EQ(model.generate({"", "hello", ""}, watched.budget(4), {}, std::string_view(R"(root ::= "ok")")), "ok");
}

TEST(LlamaModel, StoppedCallsEndAsCancellations) {
    TinyModelFolder tiny;
    struct Case {
        const char* name;
        std::uint32_t context;
        bool tooLong;
    };
    // In the second case the call is stopped and also does not fit, as "hello world" and 4 answer
    // tokens need more than 8 cells. The length is reported, so that check comes before the look
    // at the stop token.
    for (const auto& c : std::vector<Case>{{"stopped before the call", 64, false},
                                           {"too long is reported first", 8, true}}) {
        SCOPED_TRACE(c.name);
        Watched watched;
        LlamaModel model(tiny.file, c.context, watched.settings());
        std::stop_source stop;
        // Requested before the call starts, so no timing is involved.
        stop.request_stop();
        try {
            model.generate({"", "hello world", ""}, watched.budget(4), stop.get_token());
            ADD_FAILURE() << "answered";
        } catch (const CancellationError&) {
            EXPECT_FALSE(c.tooLong);
        } catch (const LlamaFailure& failure) {
            EXPECT_TRUE(c.tooLong) << failure.what();
            EXPECT_EQ(failure.kind(), LlamaFailure::Kind::tooLong);
        }
        EXPECT_TRUE(watched.batches.empty()) << "no batch is decoded";
    }
}

TEST(LlamaModel, AStopDuringABatchEndsItAtTheNextAbortCheck) {
    // One batch of 2,000 tokens and no answer: without the abort check the
    // batch would run to its end and the call answer "".
    TinyModelFolder tiny;
    std::stop_source stop;
    std::vector<std::int64_t> batches;
    // The callback runs before the batch it reports is finished, so the stop reaches llama.cpp
    // while those 2,000 tokens are being decoded.
    LlamaModel model(tiny.file, 2048, {oneThread, [&](std::int64_t tokens) {
                                           batches.push_back(tokens);
                                           stop.request_stop();
                                       }});
    EXPECT_THROW(model.generate({"", TinyModelFolder::words(2000), ""}, [](std::int64_t) { return 0; },
                                stop.get_token()),
                 CancellationError);
    EXPECT_EQ(batches, std::vector<std::int64_t>{2000});

    // The model stays usable: the next call starts afresh.
    EXPECT_EQ(model.generate({"", "hello", ""}, [](std::int64_t) { return 0; }), "");
}

}  // namespace LlamaModelTests
}  // namespace auren
