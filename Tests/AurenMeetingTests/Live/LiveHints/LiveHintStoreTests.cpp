/*
 * Drives LiveHintStore against a session folder on disk and checks both what it returns and what
 * live-hints.json then contains. Hints are appended, the file is sealed against further appends,
 * and learned rules can still be recorded on hints already in it. The fixture can also write the
 * file without the store, which makes states the store would refuse to produce. Tests of a refusal
 * take the file's text beforehand and compare it afterwards, since a refused operation must leave
 * the file as it was.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Live/LiveHints/LiveHintStore.hpp"
#include "LiveSessionTestSupport.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace LiveHintStoreTests {

using nlohmann::json;

using testsupport::errorOf;
using testsupport::readFile;
using testsupport::speakerHint;
using testsupport::testEnv;
using testsupport::textHint;
using testsupport::writeFile;

// GoogleTest builds a new object for each test, so each test has its own session fixture and
// starts without a hint file.
class LiveHintStoreTest : public ::testing::Test {
protected:
    testsupport::LiveSessionFixture fixture;
    std::filesystem::path url() const { return fixture.file("live-hints.json"); }

    // Writes a file of `count` hints directly, as another writer might have.
    void writeHints(std::size_t count, const std::string& heard = "heard") {
        // The last value leaves "sealed" unset, which is different from false and still counts as
        // open. No limit is applied here, so a test can write more hints than the store accepts.
        // The ids run from h0 upwards.
        LiveHintFile file{1, fixture.id(), {}, std::nullopt};
        for (std::size_t i = 0; i < count; ++i) {
            file.hints.push_back(textHint("h" + std::to_string(i), heard, "meant"));
        }
        writeFile(url(), AurenJSON::encode(file, true));
    }

    // Checks kind and exact message together. The ASSERT guards the dereferences below it when
    // nothing was thrown; it returns only from this helper, and the calling test goes on.
    void expectRefusal(const std::function<void()>& body, AurenError::Kind kind, const std::string& message) {
        const auto error = errorOf(body);
        ASSERT_TRUE(error) << message;
        EXPECT_EQ(error->kind(), kind) << message;
        EXPECT_EQ(std::string(error->what()), message);
    }
};

TEST_F(LiveHintStoreTest, AnAbsentFileReadsOpenAndTheFirstAppendWritesItOpen) {
    // Reading must not create the file, which the next line checks.
    EXPECT_EQ(LiveHintStore::read(fixture.session(), testEnv()), (LiveHintFile{1, fixture.id(), {}, false}));
    EXPECT_FALSE(testsupport::entryExists(url()));

    // A date with a fraction of a second is written in whole seconds.
    LiveHint hint = textHint("A1", "meat", "meet");
    // The extra 750 milliseconds are cut off, not rounded up: the stored time ends in 22:13:20 and
    // not in 22:13:21.
    hint.at = dateFromUnixSeconds(1'700'000'000) + std::chrono::milliseconds(750);
    const LiveHintFile written = LiveHintStore::append(hint, fixture.session(), testEnv());
    EXPECT_EQ(written.hints.size(), 1u);
    EXPECT_EQ(written.sealed, false);

    const json stored = json::parse(readFile(url()));
    // Both sides are parsed, so layout and key order do not matter. A member too many still fails,
    // which shows that rules not yet learned are left out rather than written as null.
    EXPECT_EQ(stored, json::parse(R"({
        "schemaVersion": 1, "sessionID": ")" + fixture.id() + R"(", "sealed": false,
        "hints": [{"schemaVersion": 1, "id": "A1", "at": "2023-11-14T22:13:20Z", "segmentID": "seg-1",
                   "track": "mic", "firstWord": 0, "endWord": 1, "start": 1.0, "end": 1.5, "heard": "meat",
                   "action": {"replaceText": {"_0": "meet"}}}]})"));
    EXPECT_EQ(testsupport::permissionsOf(url()), 0600u);
    // The lock file stays behind after the append.
    EXPECT_TRUE(testsupport::entryExists(fixture.file("live-hints.json.lock")));
    EXPECT_EQ(LiveHintStore::read(fixture.session(), testEnv()).hints.front().at, dateFromUnixSeconds(1'700'000'000));
}

TEST_F(LiveHintStoreTest, SealingClosesTheFileForAppendsButNotForLearning) {
    // Sealing a session that has no hint file creates one, empty and sealed. Without it a later
    // append would find no file and treat the meeting as open.
    const LiveHintFile sealed = LiveHintStore::sealAndRead(fixture.session(), testEnv());
    EXPECT_EQ(sealed, (LiveHintFile{1, fixture.id(), {}, true}));
    const json stored = json::parse(readFile(url()));
    EXPECT_EQ(stored["hints"], json::array());
    EXPECT_EQ(stored["sealed"], true);

    expectRefusal([&] { LiveHintStore::append(textHint("A1", "meat", "meet"), fixture.session(), testEnv()); },
                  AurenError::Kind::unavailable, "This meeting is no longer accepting live corrections.");

    // A file sealed with a hint in it still takes its learned rules, and
    // sealing again writes nothing.
    writeHints(1);
    // The direct write above replaced the sealed file with one that is not sealed, so this call
    // has real work to do.
    LiveHintStore::sealAndRead(fixture.session(), testEnv());
    // Comes after the seal on purpose, and names h0, the id that writeHints gave its only hint.
    LiveHintStore::recordLearning({{"meat", "meet"}}, {}, {}, "h0", fixture.session(), testEnv());
    const std::string before = readFile(url());
    const LiveHintFile again = LiveHintStore::sealAndRead(fixture.session(), testEnv());
    EXPECT_EQ(readFile(url()), before);
    ASSERT_EQ(again.hints.size(), 1u);
    EXPECT_EQ(again.hints[0].learned, (std::vector<Correction>{{"meat", "meet"}}));
    // An empty list is a recorded result, distinct from the unset value of a hint whose learning
    // was never recorded.
    EXPECT_EQ(again.hints[0].owned, std::vector<Correction>{});
}

TEST_F(LiveHintStoreTest, TakesFiveThousandHintsAndNoMore) {
    // Written in one go to one below the limit, so that a single append reaches it exactly.
    writeHints(LiveHintStore::maximumHints - 1);
    EXPECT_EQ(LiveHintStore::append(textHint("last", "a", "b"), fixture.session(), testEnv()).hints.size(),
              LiveHintStore::maximumHints);
    const std::string before = readFile(url());
    expectRefusal([&] { LiveHintStore::append(textHint("over", "a", "b"), fixture.session(), testEnv()); },
                  AurenError::Kind::invalidInput, "This meeting already has too many live corrections.");
    EXPECT_EQ(readFile(url()), before);

    // The limit holds for reading too, so a file that another writer made too long is refused as a
    // whole rather than cut short.
    writeHints(LiveHintStore::maximumHints + 1);
    expectRefusal([&] { LiveHintStore::read(fixture.session(), testEnv()); }, AurenError::Kind::invalidInput,
                  "live-hints.json has too many corrections.");
}

TEST_F(LiveHintStoreTest, BoundsTheFileAtEightMebibytes) {
    // Exactly at the cap (padded with white space after the JSON) is read;
    // one byte more is refused by the size cap.
    writeHints(1);
    std::string data = readFile(url());
    // White space after the JSON changes the size but not the content, so the parser accepts the
    // padded file and only the size decides.
    data.append(static_cast<std::size_t>(LiveHintStore::maximumFileBytes) - data.size(), ' ');
    writeFile(url(), data);
    EXPECT_EQ(LiveHintStore::read(fixture.session(), testEnv()).hints.size(), 1u);
    writeFile(url(), data + " ");
    expectRefusal([&] { LiveHintStore::read(fixture.session(), testEnv()); }, AurenError::Kind::invalidInput,
                  "live-hints.json is larger than Murmel expects.");

    // An append whose encoding would pass the cap is refused, the file as it was.
    const std::string longHeard(LiveHintStore::maximumTextBytes, 'h');
    const auto max = static_cast<std::size_t>(LiveHintStore::maximumFileBytes);
    writeHints(1, longHeard);
    const std::size_t one = readFile(url()).size();
    writeHints(2, longHeard);
    // The files with one and two hints share their fixed parts, so the difference is the cost of
    // one more hint. A file of n hints then takes roughly one + (n - 1) * each bytes, the ids
    // growing by a digit now and then.
    const std::size_t each = readFile(url()).size() - one;
    writeHints((max - one) / each - 1, longHeard);  // within one hint of the cap
    const std::string before = readFile(url());
    // If the file were already over the limit, the append would fail on reading it, with a
    // different message from the one expected below.
    ASSERT_LE(before.size(), static_cast<std::size_t>(LiveHintStore::maximumFileBytes));
    // Carries three texts of the greatest length: heard, replacement and the heard side of a
    // learned rule. The stored hints have one each. Each text is at its limit and not over it, so
    // validation passes and the refusal comes from the size of the file.
    LiveHint big = textHint("big", longHeard, std::string(LiveHintStore::maximumTextBytes, 'm'));
    big.learned = std::vector<Correction>{{std::string(LiveHintStore::maximumTextBytes, 'x'), "y"}};
    expectRefusal([&] { LiveHintStore::append(big, fixture.session(), testEnv()); }, AurenError::Kind::invalidInput,
                  "This meeting already has too much live correction data.");
    EXPECT_EQ(readFile(url()), before);
}

// Each case is a file that must be refused with the same error whichever operation meets it first.
// Only a newer schema version counts as unavailable, since an update can cure it; the rest are
// invalid input.
TEST_F(LiveHintStoreTest, RefusesFilesItCannotTrust) {
    const std::string id = fixture.id();
    // A valid encoded hint, which the cases below alter by editing its text.
    const std::string hint = AurenJSON::encode(textHint("h", "a", "b"), false);
    const std::string damaged = "live-hints.json is damaged or was not written by Murmel.";
    struct Case {
        std::string content;
        AurenError::Kind kind;
        std::string message;
    };
    // Two cases edit the hint's action. Replacing 0 characters inserts a nameSpeaker key before
    // replaceText, giving the hint two actions at once. Replacing 13 characters, the length of
    // "replaceText" with its quotes, swaps in an action name that is not known. A missing
    // schemaVersion counts as damage, unlike 0 or -1, which are present but unsupported.
    const std::vector<Case> cases{
        {R"({"schemaVersion":2,"sessionID":")" + id + R"(","hints":[]})", AurenError::Kind::unavailable,
         "live-hints.json was written by a newer version of Murmel; update Murmel to read it."},
        {R"({"schemaVersion":0,"sessionID":")" + id + R"(","hints":[]})", AurenError::Kind::invalidInput,
         "live-hints.json has an unsupported schema version."},
        {R"({"schemaVersion":-1,"sessionID":")" + id + R"(","hints":[]})", AurenError::Kind::invalidInput,
         "live-hints.json has an unsupported schema version."},
        {R"({"sessionID":")" + id + R"(","hints":[]})", AurenError::Kind::invalidInput, damaged},
        {"not JSON", AurenError::Kind::invalidInput, damaged},
        {R"({"schemaVersion":1,"sessionID":")" + id + R"(","hints":[)" +
             std::string(hint).replace(hint.find(R"("replaceText")"), 0, R"("nameSpeaker":{"_0":"Ada"},)") + "]}",
         AurenError::Kind::invalidInput, damaged},
        {R"({"schemaVersion":1,"sessionID":")" + id + R"(","hints":[)" +
             std::string(hint).replace(hint.find(R"("replaceText")"), 13, R"("rewrite")") + "]}",
         AurenError::Kind::invalidInput, damaged},
        {R"({"schemaVersion":1,"sessionID":"0BE1B7A4-2A04-4C7A-9F55-2F3E9C8D1A60","hints":[)" + hint + "]}",
         AurenError::Kind::invalidInput, "live-hints.json belongs to another session."},
    };
    for (const auto& c : cases) {
        writeFile(url(), c.content);
        // Append and seal have to read the file before changing it, so they must fail exactly as a
        // plain read does.
        for (const auto& operation : std::vector<std::function<void()>>{
                 [&] { LiveHintStore::read(fixture.session(), testEnv()); },
                 [&] { LiveHintStore::append(textHint("A1", "a", "b"), fixture.session(), testEnv()); },
                 [&] { LiveHintStore::sealAndRead(fixture.session(), testEnv()); }}) {
            expectRefusal(operation, c.kind, c.message);
        }
        // Compared after all three operations, so it catches a rewrite by any of them.
        EXPECT_EQ(readFile(url()), c.content) << "never rewritten";
    }
}

TEST_F(LiveHintStoreTest, ValidatesEveryHint) {
    const std::string invalid = "That live correction is not valid.";
    // Used for text that is too long and for a blank replacement or speaker name. A blank heard
    // text gets the general message above instead.
    const std::string emptyOrLong = "That live correction is empty or too long.";
    const std::string noWord = "A live text correction must contain a word or number.";
    const std::string badRules = "That live correction has invalid learned rules.";
    // Changes one thing in a hint that is otherwise valid, so that a refusal can be traced to that
    // change alone.
    const auto with = [](auto change) {
        LiveHint hint = textHint("A1", "meat", "meet");
        change(hint);
        return hint;
    };
    struct Case {
        const char* what;
        LiveHint hint;
        // No message means that the hint is accepted.
        std::optional<std::string> message;
    };
    // Limits are tested on both sides: 128 and 129 bytes of track, 16384 and 16385 bytes of text,
    // 2000 and 2001 rules. The two spellings of the accented word differ in bytes but are
    // equivalent Unicode text, so that rule counts as changing nothing and is refused, while
    // "Meat" to "meat" is a real change. Punctuation alone is refused as a replacement but
    // accepted as a speaker's name.
    const std::vector<Case> cases{
        {"valid", textHint("A1", "meat", "meet"), std::nullopt},
        {"equal word bounds", with([](LiveHint& h) { h.endWord = h.firstWord; }), invalid},
        {"negative first word", with([](LiveHint& h) { h.firstWord = -1; }), invalid},
        {"negative start", with([](LiveHint& h) { h.start = -0.5; }), invalid},
        {"end before start", with([](LiveHint& h) { h.end = 0.5; }), invalid},
        {"start not finite", with([](LiveHint& h) { h.start = std::nan(""); }), invalid},
        {"128-byte track", with([](LiveHint& h) { h.track = std::string(128, 't'); }), std::nullopt},
        {"129-byte track", with([](LiveHint& h) { h.track = std::string(129, 't'); }), invalid},
        {"blank heard", with([](LiveHint& h) { h.heard = " \t\n"; }), invalid},
        {"id with a slash", with([](LiveHint& h) { h.id = "a/b"; }), invalid},
        {"empty segment", with([](LiveHint& h) { h.segmentID = ""; }), invalid},
        {"schema version 2", with([](LiveHint& h) { h.schemaVersion = 2; }), invalid},
        {"heard not UTF-8", with([](LiveHint& h) { h.heard = "caf\xE9"; }), invalid},
        {"heard of 16384 bytes", with([](LiveHint& h) { h.heard = std::string(16384, 'h'); }), std::nullopt},
        {"heard of 16385 bytes", with([](LiveHint& h) { h.heard = std::string(16385, 'h'); }), emptyOrLong},
        {"replacement of spaces", with([](LiveHint& h) { h.action = LiveHint::Action::replaceText("   "); }),
         emptyOrLong},
        {"replacement of 16385 bytes",
         with([](LiveHint& h) { h.action = LiveHint::Action::replaceText(std::string(16385, 'm')); }), emptyOrLong},
        {"punctuation replacement", with([](LiveHint& h) { h.action = LiveHint::Action::replaceText("?!"); }),
         noWord},
        {"number replacement", with([](LiveHint& h) { h.action = LiveHint::Action::replaceText("42."); }),
         std::nullopt},
        {"punctuation name", speakerHint("A1", "?!"), std::nullopt},
        {"blank name", speakerHint("A1", "\n"), emptyOrLong},
        {"rule heard equals meant", with([](LiveHint& h) { h.learned = std::vector<Correction>{{"caf\u00E9", "cafe\u0301"}}; }),
         badRules},
        {"blank rule", with([](LiveHint& h) { h.displaced = std::vector<Correction>{{"a", " "}}; }), badRules},
        {"2000 rules", with([](LiveHint& h) { h.owned = std::vector<Correction>(2000, Correction{"a", "b"}); }),
         std::nullopt},
        {"2001 rules", with([](LiveHint& h) { h.owned = std::vector<Correction>(2001, Correction{"a", "b"}); }),
         badRules},
        {"case differs", with([](LiveHint& h) { h.learned = std::vector<Correction>{{"Meat", "meat"}}; }),
         std::nullopt},
    };
    for (const auto& c : cases) {
        // Validation is called directly, without touching the file, so the outcome depends on the
        // hint alone.
        const auto error = errorOf([&] { LiveHintStore::validate(c.hint); });
        EXPECT_EQ(error ? std::optional<std::string>(error->what()) : std::nullopt, c.message) << c.what;
    }

    // A refused hint changes nothing.
    LiveHintStore::append(textHint("A1", "meat", "meet"), fixture.session(), testEnv());
    const std::string before = readFile(url());
    // Index 1 is the case with equal word bounds. It must stay a case that is refused, so take
    // care when adding entries at the front of the list.
    EXPECT_TRUE(errorOf([&] { LiveHintStore::append(cases[1].hint, fixture.session(), testEnv()); }));
    EXPECT_EQ(readFile(url()), before);
}

// Ids need not be unique, so an append with a known id adds a hint rather than replacing the
// earlier one. Learning goes to the last match.
TEST_F(LiveHintStoreTest, RecordsLearningInTheLaterOfTwoEqualIDs) {
    LiveHintStore::append(textHint("same", "meat", "meet"), fixture.session(), testEnv());
    LiveHintStore::append(speakerHint("other", "Ada"), fixture.session(), testEnv());
    LiveHintStore::append(textHint("same", "meet", "meeting"), fixture.session(), testEnv());

    // The three lists are, in order, the learned, owned and displaced rules. Here the correction
    // from "meet" to "meeting" takes the place of the earlier rule from "meat" to "meet".
    LiveHintStore::recordLearning({{"meet", "meeting"}}, {{"meet", "meeting"}}, {{"meat", "meet"}}, "same",
                                  fixture.session(), testEnv());
    const auto hints = LiveHintStore::read(fixture.session(), testEnv()).hints;
    ASSERT_EQ(hints.size(), 3u);
    // The first hint shares the id but must stay untouched.
    EXPECT_FALSE(hints[0].learned);
    EXPECT_EQ(hints[2].learned, (std::vector<Correction>{{"meet", "meeting"}}));
    EXPECT_EQ(hints[2].displaced, (std::vector<Correction>{{"meat", "meet"}}));

    const std::string before = readFile(url());
    expectRefusal([&] { LiveHintStore::recordLearning({}, {}, {}, "gone", fixture.session(), testEnv()); },
                  AurenError::Kind::invalidInput, "That live correction is no longer in this meeting.");
    // Rules are validated here just as in an append: one whose two sides are equal changes nothing
    // and is refused.
    expectRefusal([&] { LiveHintStore::recordLearning({{"x", "x"}}, {}, {}, "same", fixture.session(), testEnv()); },
                  AurenError::Kind::invalidInput, "That live correction has invalid learned rules.");
    EXPECT_EQ(readFile(url()), before);
}

// An append reads the whole file and writes it back, so without a lock between processes one
// writer could overwrite a hint the other had just added.
TEST_F(LiveHintStoreTest, TwoProcessesAppendingAtOnceKeepEveryHint) {
    constexpr int perProcess = 40;
    const std::string helper = std::string(AUREN_TEST_HELPERS_DIR) + "/LiveHintAppender";
    const std::string folder = fixture.session().string();
    const std::string count = std::to_string(perProcess);
    // Both helpers are started before either is waited for, so that their appends can overlap.
    testsupport::ChildProcess left(helper, {folder, count, "left"});
    testsupport::ChildProcess right(helper, {folder, count, "right"});
    left.closeInput();
    right.closeInput();
    EXPECT_EQ(left.wait(), 0);
    EXPECT_EQ(right.wait(), 0);
    std::set<std::string> ids;
    for (const auto& hint : LiveHintStore::read(fixture.session(), testEnv()).hints) ids.insert(hint.id);
    // A lost hint makes the set smaller than 80, which is 2 times 40. The loop below then checks
    // that each expected id is there.
    EXPECT_EQ(ids.size(), 2u * perProcess);
    for (const char* tag : {"left", "right"}) {
        for (int i = 0; i < perProcess; ++i) EXPECT_TRUE(ids.contains(std::string(tag) + "-" + std::to_string(i)));
    }
}

// A folder without a manifest is not accepted as a session, even for a read, which otherwise
// treats an absent hint file as empty.
TEST_F(LiveHintStoreTest, NeedsTheSessionManifest) {
    std::filesystem::remove(fixture.file("manifest.json"));
    EXPECT_TRUE(errorOf([&] { LiveHintStore::read(fixture.session(), testEnv()); }));
    EXPECT_TRUE(errorOf([&] { LiveHintStore::append(textHint("A1", "a", "b"), fixture.session(), testEnv()); }));
    // The refused append must fail before it creates a hint file in such a folder.
    EXPECT_FALSE(testsupport::entryExists(url()));
}

TEST_F(LiveHintStoreTest, AppendingAndLearningWriteThroughTheirEnvironment) {
    // An environment whose file layer cannot write: neither an append nor
    // the rules a correction taught reach the file.
    SystemEnv refusing = testEnv();
    // Fails as the system call does, with -1 and errno set. Only writing is replaced; the other
    // file operations stay those of the test environment.
    refusing.files.write = [](int, const void*, std::size_t) -> ssize_t {
        errno = EIO;
        return -1;
    };
    EXPECT_TRUE(errorOf([&] { LiveHintStore::append(textHint("A1", "meat", "meet"), fixture.session(), refusing); }));
    // A failed first write must not leave an empty or partial file behind, since later reads would
    // take it for a damaged one.
    EXPECT_FALSE(testsupport::entryExists(url()));

    // Uses the working environment, because learning needs a stored hint to attach its rules to.
    LiveHintStore::append(textHint("A1", "meat", "meet"), fixture.session(), testEnv());
    const std::string before = readFile(url());
    EXPECT_TRUE(errorOf(
        [&] { LiveHintStore::recordLearning({{"meat", "meet"}}, {}, {}, "A1", fixture.session(), refusing); }));
    // The old content survives in full, so the new text cannot have been written over the file in
    // place.
    EXPECT_EQ(readFile(url()), before);
}

}  // namespace LiveHintStoreTests
}  // namespace auren
