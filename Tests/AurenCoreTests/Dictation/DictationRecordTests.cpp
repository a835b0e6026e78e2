/*
 * Checks how a DictationRecord is built, written as a JSON line, read back and turned into display
 * texts. Tests that construct a record describe it with Made, and make() sends it through the real
 * constructor, so odd values are normalised before anything is compared. Decoding takes another
 * path that leaves stored values as they are, and the JSON tests pin that difference. The closing
 * tests call the static functions that choose the final text and the outcome when a dictation
 * ends. The fixed id and date keep the expected JSON lines constant.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Dictation/DictationRecord.hpp"
#include "AurenCore/JSON/JSONDecodingError.hpp"

namespace auren {
namespace DictationRecordTests {

using nlohmann::json;

using Kind = DictationRecord::OutcomeKind;
using Outcome = DictationRecord::Outcome;
using Fixes = DictationRecord::Fixes;
using Audio = DictationRecord::Audio;

// The parse result is dereferenced unchecked, so this literal has to stay a valid UUID. It is
// lower case while records write ids in upper case, so comparisons with JSON text need the
// upper-case form.
const UUID kID = *UUID::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
const Date kDate = dateFromUnixSeconds(1709647629);  // 2024-03-05T14:07:09Z

// Builds outcomes member by member: brace-initialising the optional reason
// trips a false maybe-uninitialized warning of GCC 12 at -O3.
Outcome outcomeOf(Kind kind, std::optional<std::string> reason = std::nullopt, bool partial = false) {
    Outcome value;
    value.kind = kind;
    value.reason = std::move(reason);
    value.partial = partial;
    return value;
}

// The defaults describe an ordinary complete insertion, so a test names just the members it
// varies. Designated initialisers must follow declaration order, so reordering members here stops
// calls from compiling if they name the moved members together.
struct Made {
    std::optional<std::string> app = "Notes";
    std::string text = "Hello there.";
    std::string heard = "hello there";
    std::optional<std::string> unwritten = std::nullopt;
    Fixes fixes = {};
    Outcome outcome = outcomeOf(Kind::inserted);
    double seconds = 2;
    // When this is empty the constructor counts the words of text, so the default "Hello there."
    // gives 2.
    std::optional<std::int64_t> words = std::nullopt;
    std::optional<Audio> audio = std::nullopt;
    // Three inputs are possible here, but the constructor turns false into absent. A stored false
    // can therefore come only from decoding or a later assignment.
    std::optional<bool> terminal = std::nullopt;
};

// The id, date and language are the same for each record made here. The values pass through the
// constructor's rules, so .seconds = -1 arrives as 0; a test that needs such a raw value has to
// assign it to the finished record, as FixesAndLengthTexts does.
DictationRecord make(const Made& m) {
    return DictationRecord({.id = kID,
                            .date = kDate,
                            .app = m.app,
                            .language = "en-US",
                            .text = m.text,
                            .heard = m.heard,
                            .unwritten = m.unwritten,
                            .fixes = m.fixes,
                            .outcome = m.outcome,
                            .seconds = m.seconds,
                            .words = m.words,
                            .audio = m.audio,
                            .terminal = m.terminal});
}

// MARK: Construction

TEST(DictationRecord, ConstructionRules) {
    // An unwritten rest is kept only with a partial outcome, so the cases below need this one to
    // show that it is blankness, not the outcome, that drops the rest.
    const Outcome partial = outcomeOf(Kind::inserted, "Stopped", true);

    EXPECT_FALSE(make({.unwritten = "   ", .outcome = partial}).unwritten);
    EXPECT_FALSE(make({.unwritten = "\n\t", .outcome = partial}).unwritten);
    // Here the rest has real text but the outcome is a complete insertion, so the rest is dropped
    // and copyText() falls back to the whole text.
    const auto notPartial = make({.unwritten = "rest"});
    EXPECT_FALSE(notPartial.unwritten);
    EXPECT_EQ(notPartial.copyText(), "Hello there.");

    const auto kept = make({.unwritten = " rest ", .outcome = partial});
    EXPECT_EQ(kept.unwritten, " rest ");  // stored untrimmed
    EXPECT_EQ(kept.copyText(), " rest ");

    // A negative or non-finite length becomes 0. NaN needs its own entry because it compares false
    // with everything, so a plain "less than zero" check would let it through.
    for (const double bad : {-1.0, std::nan(""), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(make({.seconds = bad}).seconds, 0) << bad;
    }
    // Zero and fractional lengths are valid and pass unchanged; rounding happens later, in
    // lengthText().
    EXPECT_EQ(make({.seconds = 0}).seconds, 0);
    EXPECT_EQ(make({.seconds = 3.25}).seconds, 3.25);

    EXPECT_EQ(make({.text = "Hello, world!"}).words, 2);
    // The apostrophe does not split "Don't", the free-standing dash is no word, digits count and
    // accented letters stay inside their word: Don't, stop, at, 42, étés make 5.
    EXPECT_EQ(make({.text = "Don't stop  \u2014 at 42 \u00E9t\u00E9s."}).words, 5);
    // Punctuation and spaces alone make no word, so the count is 0 and not the number of pieces
    // between the spaces.
    EXPECT_EQ(make({.text = " ,  !"}).words, 0);
    EXPECT_EQ(make({.text = "Hello, world!", .words = 7}).words, 7);  // given counts are kept

    // False and absent end up the same, which keeps the key out of the JSON line of a newly built
    // record.
    EXPECT_FALSE(make({.terminal = false}).terminal);
    EXPECT_FALSE(make({}).terminal);
    EXPECT_EQ(make({.terminal = true}).terminal, true);

    const auto record = make({});
    EXPECT_EQ(record.schemaVersion, DictationRecord::currentSchemaVersion);
    // The literal pins the number itself. Raising currentSchemaVersion fails here, so a change of
    // the stored format cannot pass unnoticed.
    EXPECT_EQ(record.schemaVersion, 1);
}

// Audio applies the same rule to its length as the record does: negative, NaN and infinite values
// become 0, others stay.
TEST(DictationRecord, AudioKeepsOnlyUsableLengths) {
    EXPECT_EQ(Audio("a.m4a", std::numeric_limits<double>::infinity()).seconds, 0);
    EXPECT_EQ(Audio("a.m4a", std::nan("")).seconds, 0);
    EXPECT_EQ(Audio("a.m4a", -0.5).seconds, 0);
    EXPECT_EQ(Audio("a.m4a", 4.5).seconds, 4.5);

    const std::string name = Audio::fileName(kID);
    EXPECT_EQ(name, "E621E1F8-C36C-495A-93FC-0C247A3E6E5F.m4a");
    // The first 36 characters of a file name are the UUID text, so the id can be parsed back out
    // of the name and leads to the same name again.
    EXPECT_EQ(Audio::fileName(*UUID::parse(name.substr(0, 36))), name);
}

// MARK: JSON

TEST(DictationRecord, LineHasSortedKeysAndLeavesOutAbsentFields) {
    // Each optional field is filled so that the line shows every key. The outcome must be partial,
    // or the constructor would drop the unwritten rest. The four fixes are, in order,
    // fillersRemoved, corrections, aiChangedWords and codeSpans.
    const auto full = make({.unwritten = "there.",
                            .fixes = {true, 1, 2, 0},
                            .outcome = outcomeOf(Kind::typed, "Stopped", true),
                            .seconds = 2.5,
                            .audio = Audio(Audio::fileName(kID), 2.5),
                            .terminal = true});
    // The whole line is compared, including the sorted keys at each level and the closing newline.
    // The 2 for words was counted from the text, as none was given.
    EXPECT_EQ(AurenJSON::line(full),
              R"({"app":"Notes","audio":{"file":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F.m4a","seconds":2.5},)"
              R"("date":"2024-03-05T14:07:09Z","fixes":{"aiChangedWords":2,"codeSpans":0,"corrections":1,)"
              R"("fillersRemoved":true},"heard":"hello there","id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",)"
              R"("language":"en-US","outcome":{"kind":"typed","partial":true,"reason":"Stopped"},)"
              R"("schemaVersion":1,"seconds":2.5,"terminal":true,"text":"Hello there.","unwritten":"there.",)"
              R"("words":2})"
              "\n");
    EXPECT_EQ(AurenJSON::decode<DictationRecord>(AurenJSON::line(full)), full);

    // An absent app, audio, reason, rest or terminal leaves no key at all, not a null. Zero counts
    // and a false partial are still written, and the whole number of seconds appears as 2.0.
    const auto bare = make({.app = std::nullopt, .terminal = false});
    EXPECT_EQ(AurenJSON::line(bare),
              R"({"date":"2024-03-05T14:07:09Z","fixes":{"aiChangedWords":0,"codeSpans":0,"corrections":0,)"
              R"("fillersRemoved":false},"heard":"hello there","id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",)"
              R"("language":"en-US","outcome":{"kind":"inserted","partial":false},"schemaVersion":1,)"
              R"("seconds":2.0,"text":"Hello there.","words":2})"
              "\n");
    // The round trip works with equality because the constructor already turned terminal from
    // false into absent; a false kept in the record would have shown up in the line.
    EXPECT_EQ(AurenJSON::decode<DictationRecord>(AurenJSON::line(bare)), bare);
}

// A line with many oddities at once: a lower-case id, no codeSpans, negative seconds, a blank rest
// without a partial outcome, nulls for optional fields and an unknown key "later". It still has to
// decode, and UnreadableLines damages it one value at a time, so each failure there comes from
// that single change.
const std::string kStoredLine =
    R"({"date":"2024-03-05T14:07:09Z","fixes":{"aiChangedWords":0,"corrections":0,"fillersRemoved":false},)"
    R"("heard":"hi","id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","language":"en-US",)"
    R"("outcome":{"kind":"needsCopy","partial":false},"schemaVersion":1,"seconds":-3,"text":"Hi.",)"
    R"("unwritten":"   ","words":9,"terminal":false,"app":null,"audio":null,"later":{"x":1}})";

TEST(DictationRecord, ReadingTakesValuesAsStored) {
    const auto record = AurenJSON::decode<DictationRecord>(kStoredLine);
    EXPECT_EQ(record.id, kID);
    EXPECT_EQ(record.fixes.codeSpans, 0);  // written before code spans were counted
    // The constructor would turn this false into absent, the blank rest into none and -3 into 0.
    // Decoding skips those rules, so reading a line and writing it back does not alter these
    // values.
    EXPECT_EQ(record.terminal, false);
    EXPECT_EQ(record.unwritten, "   ");
    EXPECT_EQ(record.seconds, -3);
    EXPECT_EQ(record.words, 9);
    // A null for an optional field reads the same as a missing key.
    EXPECT_FALSE(record.app);
    EXPECT_FALSE(record.audio);
    EXPECT_FALSE(record.outcome.reason);

    // The line written back keeps the stored false and the upper-case id.
    const std::string written = AurenJSON::line(record);
    EXPECT_NE(written.find(R"("terminal":false)"), std::string::npos);
    EXPECT_NE(written.find(R"("id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F")"), std::string::npos);

    // The record leaves the schema version to the history file.
    json newer = json::parse(kStoredLine);
    // A version above the current one is no decoding error; the number is handed on for the caller
    // to judge.
    newer["schemaVersion"] = 2;
    EXPECT_EQ(AurenJSON::decode<DictationRecord>(newer.dump()).schemaVersion, 2);
}

// Each case changes one value of the stored line and expects a JSONDecodingError whose message
// starts with the dotted path of that value.
TEST(DictationRecord, UnreadableLines) {
    struct Damage {
        const char* pointer;  // JSON pointer of the changed value
        std::optional<json> value;  // absent: the key is removed
        // Compared as a prefix. Missing keys are pinned with their full wording, while for wrong
        // values just the path is fixed and the explanation after it may change.
        const char* message;
    };
    const std::vector<Damage> damages = {
        {"/schemaVersion", std::nullopt, "schemaVersion: missing"},
        {"/id", std::nullopt, "id: missing"},
        {"/date", std::nullopt, "date: missing"},
        {"/language", std::nullopt, "language: missing"},
        {"/text", std::nullopt, "text: missing"},
        {"/heard", std::nullopt, "heard: missing"},
        {"/fixes", std::nullopt, "fixes: missing"},
        {"/outcome", std::nullopt, "outcome: missing"},
        {"/seconds", std::nullopt, "seconds: missing"},
        {"/words", std::nullopt, "words: missing"},
        {"/fixes/fillersRemoved", std::nullopt, "fixes.fillersRemoved: missing"},
        {"/fixes/corrections", std::nullopt, "fixes.corrections: missing"},
        {"/fixes/aiChangedWords", std::nullopt, "fixes.aiChangedWords: missing"},
        {"/outcome/kind", std::nullopt, "outcome.kind: missing"},
        {"/outcome/partial", std::nullopt, "outcome.partial: missing"},
        {"/text", json(nullptr), "text: missing"},
        {"/outcome/kind", json("written"), "outcome.kind"},
        {"/outcome/kind", json("Inserted"), "outcome.kind"},
        {"/id", json("not-a-uuid"), "id"},
        {"/words", json(1.5), "words"},
        {"/fixes/codeSpans", json("2"), "fixes.codeSpans"},
        {"/terminal", json("yes"), "terminal"},
        {"/date", json("2024-03-05T14:07:09.5Z"), "date"},
        {"/audio", json{{"file", "a.m4a"}}, "audio.seconds: missing"},
        {"/audio", json{{"seconds", 1}}, "audio.file: missing"},
    };
    // The line is parsed anew for each case, so one damage does not carry over into the next.
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.pointer);
        json line = json::parse(kStoredLine);
        const json::json_pointer pointer(damage.pointer);
        if (damage.value) {
            // Assigning through the pointer also creates a key that is not there yet, which the
            // codeSpans case relies on because the stored line has none.
            line[pointer] = *damage.value;
        } else {
            // Removal goes through the parent object. For a top-level key such as "/id" the parent
            // pointer is empty and stands for the whole document.
            line[pointer.parent_pointer()].erase(pointer.back());
        }
        try {
            AurenJSON::decode<DictationRecord>(line.dump());
            // Reached only if decoding did not throw. The failure is recorded without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << "decoded";
        } catch (const JSONDecodingError& error) {
            // A search from position 0 that finds the message at 0 means "starts with"; any other
            // result is a mismatch.
            EXPECT_EQ(std::string(error.what()).rfind(damage.message, 0), 0u) << error.what();
        }
    }

    // codeSpans is the one count that may be missing, and null counts as missing, so it reads as
    // 0. A null for a required field such as text is an error instead.
    json nullCodeSpans = json::parse(kStoredLine);
    nullCodeSpans["fixes"]["codeSpans"] = nullptr;
    EXPECT_EQ(AurenJSON::decode<DictationRecord>(nullCodeSpans.dump()).fixes.codeSpans, 0);
}

// MARK: Texts

TEST(DictationRecord, ResultText) {
    // The sentence depends on the kind, on partial and on whether a rest is known. With a rest the
    // user is told to copy the rest; a partial insertion without one warns that Copy holds the
    // whole text.
    struct Case {
        std::optional<std::string> app;
        Outcome outcome;
        std::optional<std::string> unwritten;
        const char* expected;
    };
    // Reasons are trimmed, and old advice ending in "use Copy Result." is cut off together with
    // the separator before it. A full stop is added unless the reason already ends a sentence:
    // "Stopped" becomes "Stopped.", while "Focus moved!" and "Is it there?" stay. An absent or
    // blank reason gives the standard sentence. The unverified and targetChanged kinds ignore the
    // reason.
    const std::vector<Case> cases = {
        {"Notes", outcomeOf(Kind::inserted), std::nullopt, "Inserted into Notes"},
        {std::nullopt, outcomeOf(Kind::inserted), std::nullopt, "Inserted into the app"},
        {"Terminal", outcomeOf(Kind::typed), std::nullopt, "Typed into Terminal"},
        {"Notes", outcomeOf(Kind::inserted, "Stopped", true), "rest",
         "Partly written into Notes \u2014 Stopped. Use Copy for the rest."},
        {"Notes", outcomeOf(Kind::typed, "  Focus moved!  ", true), std::nullopt,
         "Partly written into Notes \u2014 Focus moved! Check the field before using Copy; it has the whole text."},
        {"Mail", outcomeOf(Kind::needsCopy, std::nullopt, true), "rest",
         "Partly written into Mail \u2014 The field could not be written. Use Copy for the rest."},
        {"Notes", outcomeOf(Kind::needsCopy, "The terminal's focus changed as dictation started; use Copy Result.", false),
         std::nullopt, "Not inserted \u2014 The terminal's focus changed as dictation started. Use Copy."},
        {"Notes", outcomeOf(Kind::needsCopy, "Secure field. Use Copy Result.", false), std::nullopt,
         "Not inserted \u2014 Secure field. Use Copy."},
        {"Notes", outcomeOf(Kind::needsCopy, "No access use Copy Result.", false), std::nullopt,
         "Not inserted \u2014 No access. Use Copy."},
        {"Notes", outcomeOf(Kind::needsCopy, "Is it there?", false), std::nullopt,
         "Not inserted \u2014 Is it there? Use Copy."},
        {"Notes", outcomeOf(Kind::needsCopy), std::nullopt,
         "Not inserted \u2014 The field could not be written. Use Copy."},
        {"Notes", outcomeOf(Kind::needsCopy, " \n ", false), std::nullopt,
         "Not inserted \u2014 The field could not be written. Use Copy."},
        // A reason that is only the old advice leaves the empty sentence.
        {"Notes", outcomeOf(Kind::needsCopy, "; use Copy Result.", false), std::nullopt,
         "Not inserted \u2014  Use Copy."},
        {"Notes", outcomeOf(Kind::unverified, "whatever", true), "rest",
         "Unverified \u2014 check Notes before using Copy."},
        {std::nullopt, outcomeOf(Kind::unverified), std::nullopt,
         "Unverified \u2014 check the app before using Copy."},
        {"Notes", outcomeOf(Kind::targetChanged, "ignored", false), std::nullopt,
         "Not inserted \u2014 the app or field changed before Murmel could write. Use Copy."},
        {"Notes", outcomeOf(Kind::targetChanged, "ignored", true), "rest",
         "Partly written into Notes \u2014 then the app or field changed. Use Copy for the rest."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(make({.app = c.app, .unwritten = c.unwritten, .outcome = c.outcome}).resultText(), c.expected);
    }
}

TEST(DictationRecord, FixesAndLengthTexts) {
    // Parts with a zero count are left out, and the order is fixed: model changes, code,
    // corrections, fillers. A count of 1 takes the singular, as in "1 correction" against "12
    // corrections".
    EXPECT_EQ(make({.fixes = {true, 1, 2, 1}}).fixesText(),
              "The local model changed 2 words \u00B7 1 spoken path or command as code \u00B7 1 correction "
              "\u00B7 fillers removed");
    EXPECT_EQ(make({.fixes = {false, 12, 1, 3}}).fixesText(),
              "The local model changed 1 word \u00B7 3 spoken paths or commands as code \u00B7 12 corrections");
    EXPECT_EQ(make({.fixes = {true, 0, 0, 0}}).fixesText(), "fillers removed");
    EXPECT_EQ(make({}).fixesText(), "None");
    EXPECT_TRUE(Fixes{}.isEmpty());
    // The extra parentheses are needed: braces do not protect commas from the preprocessor, which
    // would otherwise split the expression into several macro arguments.
    EXPECT_FALSE((Fixes{false, 0, 0, 1}.isEmpty()));

    EXPECT_EQ(make({.seconds = 1.4, .words = 1}).lengthText(), "1 word \u00B7 1 second");
    // A given count of 0 is kept and not recounted, although the default text has two words.
    EXPECT_EQ(make({.seconds = 0, .words = 0}).lengthText(), "0 words \u00B7 0 seconds");
    // Halves round away from zero, so 2.5 gives 3, and further below -1.5 gives -2.
    EXPECT_EQ(make({.seconds = 2.5, .words = 12}).lengthText(), "12 words \u00B7 3 seconds");
    EXPECT_EQ(make({.seconds = 0.4, .words = 1234567}).lengthText(), "1234567 words \u00B7 0 seconds");

    // Values an edited file may hold.
    DictationRecord edited = make({});
    // Assigning to the finished record goes around the constructor, which keeps finite lengths but
    // would have turned -1.5 into 0. A length too large for a 64-bit integer is shown as the
    // largest one, since converting it directly would be undefined.
    edited.seconds = 1e300;
    EXPECT_EQ(edited.lengthText(), "2 words \u00B7 9223372036854775807 seconds");
    edited.seconds = -1.5;
    EXPECT_EQ(edited.lengthText(), "2 words \u00B7 -2 seconds");
}

TEST(DictationRecord, BadgeAndWasFixed) {
    struct Case {
        Outcome outcome;
        std::string text;
        std::string heard;
        std::optional<std::string> badge;
    };
    // The outcome decides first: a partial or failed insertion gets its own badge even when the
    // text differs from what was heard. "Fixed" appears only for a complete insertion whose words
    // changed, and unverified takes precedence over partial.
    const std::vector<Case> cases = {
        {outcomeOf(Kind::inserted), "Hello, there!", "hello there", std::nullopt},
        {outcomeOf(Kind::typed), "Hello there.", "hello their", "Fixed"},
        {outcomeOf(Kind::inserted, std::nullopt, true), "a", "a", "Not inserted"},
        {outcomeOf(Kind::needsCopy), "a", "b", "Not inserted"},
        {outcomeOf(Kind::targetChanged), "a", "a", "Not inserted"},
        {outcomeOf(Kind::unverified, std::nullopt, true), "a", "b", "Unverified"},
    };
    for (const auto& c : cases) {
        const auto record = make({.text = c.text, .heard = c.heard, .outcome = c.outcome});
        EXPECT_EQ(record.badge(), c.badge) << c.text;
    }
    // The comparison is by words, without case and punctuation, so "Hello, there!" equals "hello
    // there". An added word counts as a fix.
    EXPECT_FALSE(make({.text = "Hello, there!", .heard = "hello there"}).wasFixed());
    EXPECT_TRUE(make({.text = "Hello there", .heard = "hello"}).wasFixed());
}

TEST(DictationRecord, MatchesIgnoresCaseAndAccents) {
    const auto record = make({.app = "Mail", .text = "See you at the caf\u00E9.", .heard = "\u00DCber uns"});
    // Blank queries match everything. Others are trimmed and compared without case or accents
    // against app, text and heard, so "uber" finds "Über" in what was heard and "mail" finds the
    // app.
    for (const char* query : {"", "   ", "\n", "uber", "UBER", "  uber  ", "cafe", "CAF\u00C9", "mail", "see you"}) {
        EXPECT_TRUE(record.matches(query)) << query;
    }
    // The query is matched as one piece: the two spaces inside "see  you" are kept and do not
    // match the single space of the text.
    for (const char* query : {"ubers", "notes", "cafes", "see  you"}) {
        EXPECT_FALSE(record.matches(query)) << query;
    }
    // "the app" is what resultText() shows when no app is known. It is not part of the record, so
    // searching for it finds nothing.
    EXPECT_FALSE(make({.app = std::nullopt}).matches("the app"));
}

// MARK: End of a dictation

TEST(DictationRecord, EndText) {
    using Written = DictationRecord::Written;
    using End = DictationRecord::EndText;
    // Nothing recognized at the end, text inserted while speaking.
    EXPECT_EQ(DictationRecord::endText(" ", false, "", std::nullopt, "hello there", std::nullopt),
              (End{"hello there", 0}));
    // The number in the result counts changed words without regard to case: "hello there" to
    // "Hello their" differs in one.
    EXPECT_EQ(DictationRecord::endText("", true, "Hello their", std::nullopt, "hello there", std::nullopt),
              (End{"Hello their", 1}));
    // The first part of Written serves as the base of the count when it has text. Going from
    // "hello x there" to "Hello their" drops one word and changes another, hence 2.
    EXPECT_EQ(DictationRecord::endText("", true, "Hello their", std::nullopt, "hello there",
                                       Written{"hello x there", std::nullopt}),
              (End{"Hello their", 2}));
    // A blank first part is no base, so the count falls back to "hello there" and gives 1 again.
    EXPECT_EQ(DictationRecord::endText("", true, "Hello their", std::nullopt, "hello there", Written{"  ", "y"}),
              (End{"Hello their", 1}));
    // A blank third argument offers no replacement text, so the inserted text stays and nothing
    // counts as changed.
    EXPECT_EQ(DictationRecord::endText("", true, " ", std::nullopt, "hello there", std::nullopt),
              (End{"hello there", 0}));

    // A recognized text exists.
    EXPECT_EQ(DictationRecord::endText("i went their", true, "I went ", std::string("there. "), "", std::nullopt),
              (End{"I went there.", 1}));
    EXPECT_EQ(DictationRecord::endText("i went their", true, "I went ", std::string("there."), "",
                                       Written{"i went ", std::string("to their")}),
              (End{"I went there.", 2}));
    // Without a known rest there is no fixed text.
    EXPECT_EQ(DictationRecord::endText("i went their", true, "I went there.", std::nullopt, "", std::nullopt),
              (End{"i went their", 0}));
    // A start and a rest that are both blank would join to an empty result, so the recognized text
    // is used.
    EXPECT_EQ(DictationRecord::endText("i went their", true, " ", std::string("  "), "", std::nullopt),
              (End{"i went their", 0}));
    // With the flag false the recognized text wins even though a start and a rest are given.
    EXPECT_EQ(DictationRecord::endText("i went their", false, "I went ", std::string("there."), "", std::nullopt),
              (End{"i went their", 0}));
    // A coded text without a rest is no base: the recognized text is.
    EXPECT_EQ(DictationRecord::endText("a b", true, "a ", std::string("c"), "",
                                       Written{"x y z", std::nullopt}),
              (End{"a c", 1}));
}

TEST(DictationRecord, OutcomeAfterFailure) {
    struct Case {
        // No value means the rest is unknown, which is not the same as blank, meaning that nothing
        // is left to write.
        std::optional<std::string> rest;
        bool wroteAny, typed, unverified, targetMoved;
        Outcome expected;
    };
    const std::string reason = "Stopped";
    // The checks run in order. An unknown rest gives transcriptDiffers whatever the flags say.
    // Next comes unverified, even if the target moved too. If something was written and the rest
    // is blank, the insertion is complete, typed or inserted, without a reason and despite a moved
    // target. Otherwise a moved target gives targetChanged and anything else needsCopy. In the
    // failed outcomes partial repeats wroteAny.
    const std::vector<Case> cases = {
        {std::nullopt, true, true, true, true, Outcome::transcriptDiffers},
        {std::nullopt, false, false, false, false, Outcome::transcriptDiffers},
        {"rest", true, false, true, true, outcomeOf(Kind::unverified, reason, true)},
        {"  ", true, true, false, false, outcomeOf(Kind::typed)},
        {"", true, false, false, true, outcomeOf(Kind::inserted)},
        {"rest", true, false, false, true, outcomeOf(Kind::targetChanged, reason, true)},
        {"rest", true, true, false, false, outcomeOf(Kind::needsCopy, reason, true)},
        {"rest", false, false, false, false, outcomeOf(Kind::needsCopy, reason, false)},
        {"", false, false, true, false, outcomeOf(Kind::unverified, reason, false)},
        {"rest", false, false, false, true, outcomeOf(Kind::targetChanged, reason, false)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Outcome::afterFailure(reason, c.rest, c.wroteAny, c.typed, c.unverified, c.targetMoved), c.expected)
            << c.rest.value_or("(none)") << c.wroteAny << c.typed << c.unverified << c.targetMoved;
    }

    // Only a complete insertion counts as written: the same kind with partial set does not.
    EXPECT_TRUE((outcomeOf(Kind::typed).wasWritten()));
    EXPECT_FALSE((outcomeOf(Kind::typed, std::nullopt, true).wasWritten()));
    EXPECT_FALSE(Outcome::transcriptEmpty.wasWritten());
    EXPECT_EQ(Outcome::transcriptEmpty.reason,
              "The final transcript came back empty after text was inserted while you spoke.");
}

}  // namespace DictationRecordTests
}  // namespace auren
