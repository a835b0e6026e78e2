/*
 * Runs the whole check of a reply against its original and compares the verdict: reject with a
 * reason, accept, or unchanged. The check works in stages, so each rejected row is built to pass
 * the earlier stages and fail at the one it names. Protected corrections must survive in the
 * reply, and taught ones add baselines that may excuse a difference from the original. The lexicon
 * knows a small fixed word list, which keeps the results independent of any installed dictionary.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/TextRepair/AIFixGuardVerdict.hpp"

namespace auren::AIFixGuard {
// Readable verdicts in test failures.
inline void PrintTo(const Verdict& verdict, std::ostream* out) {
    // The kind is used as an index, so these names must stay in the order of the enumerators.
    // GoogleTest finds PrintTo by the namespace of its argument, which is why it stands beside
    // Verdict and not with the tests.
    static const char* kinds[] = {"reject", "accept", "unchanged"};
    *out << kinds[static_cast<int>(verdict.kind)];
    if (verdict.rejection) *out << "(" << rawValue(*verdict.rejection) << ")";
}
}  // namespace auren::AIFixGuard

namespace auren {
namespace AIFixGuardVerdictTests {

using AIFixGuard::Rejection;
using AIFixGuard::Verdict;

// A blocking lexicon that knows ordinary English words of these tests.
Lexicon dictionary(SerialQueue& queue) {
    // The set is static, so the callback can use it without a capture and it outlives each
    // lexicon. Words such as "meat", "cot" and "mate" are not in it, and adding one could change a
    // verdict.
    static const std::set<std::string> words{"i", "can", "go", "the", "cat", "sat", "on", "mat", "with", "a", "hat",
                                             "am", "twenty", "five", "today", "love", "new", "york", "work", "there",
                                             "their", "house", "have", "dog", "it", "is", "here", "see", "you",
                                             "tomorrow", "want", "to", "meet", "my", "friend"};
    return Lexicon({}, true, queue, [](const std::string& word) { return words.contains(word); });
}

// The second half of a protecting entry is what the reply must keep: {"x", "New York"} guards "New
// York". A taught entry is a correction the reply may apply.
struct Case {
    const char* name;
    std::string original, reply;
    std::vector<Correction> protecting, taught;
    Verdict expected;
};

// Many rows come in pairs that mark a limit. A comma is accepted in "can, go" but refused in
// "twenty, five", where it alters the number; a capital is accepted at a sentence start or for
// "I", but not in "see You". In the nine-word row, "cot", "sit" and "hut" make three edits, which
// is too many.
TEST(AIFixGuardVerdict, Table) {
    SerialQueue queue("ca.tavaro.auren.test-spelling");
    for (const auto& c : std::vector<Case>{
             {"empty reply", "I can go", "  \n", {}, {}, Verdict::reject(Rejection::empty)},
             {"punctuation only", "I can go", "?!", {}, {}, Verdict::reject(Rejection::empty)},
             {"same after trimming", "I can go", "  I can go \n", {}, {}, Verdict::unchanged()},
             {"final mark added", "I can go", "I can go.", {}, {}, Verdict::accept()},
             {"word added", "I can go", "I can go now", {}, {}, Verdict::reject(Rejection::wordCountChanged)},
             {"inner full stop to comma", "I can. Go today", "I can, go today", {}, {},
              Verdict::reject(Rejection::changedStructure)},
             {"comma between numbers", "I am twenty five today", "I am twenty, five today", {}, {},
              Verdict::reject(Rejection::changedStructure)},
             {"comma between other words", "I can go today", "I can, go today", {}, {}, Verdict::accept()},
             {"nine words, three changed", "the cat sat on the mat with a hat", "the cot sit on the mat with a hut",
              {}, {}, Verdict::reject(Rejection::tooManyEdits)},
             {"can to can't", "I can go", "I can't go", {}, {}, Verdict::reject(Rejection::changedMeaning)},
             {"lost protected phrase", "I love New York today", "I love new work today", {{"x", "New York"}}, {},
              Verdict::reject(Rejection::changedCorrection)},
             {"protected word's case inside a sentence", "I love New York today", "I love new York today",
              {{"x", "New York"}}, {}, Verdict::reject(Rejection::changedCorrection)},
             {"capital at a sentence start", "it is here", "It is here", {}, {}, Verdict::accept()},
             {"capital inside a sentence", "see you tomorrow", "see You tomorrow", {}, {},
              Verdict::reject(Rejection::changedMeaning)},
             {"pronoun I", "see i tomorrow", "see I tomorrow", {}, {}, Verdict::accept()},
             {"listed homophone of a dictionary word", "I see their house", "I see there house", {}, {},
              Verdict::accept()},
             {"digits never change", "see mp3 today", "see mp4 today", {}, {},
              Verdict::reject(Rejection::changedMeaning)},
             {"inner capitals never change", "see iPhone today", "see iPhones today", {}, {},
              Verdict::reject(Rejection::implausibleSubstitution)},
             {"taught correction applied", "I want to meat my friend", "I want to meet my friend", {},
              {{"meat", "meet"}}, Verdict::accept()},
         }) {
        // Each row gets a new lexicon on the shared queue, so nothing a lexicon might hold passes
        // from one row to the next.
        EXPECT_EQ(AIFixGuard::check(c.original, c.reply, c.protecting, c.taught, "en", dictionary(queue)), c.expected)
            << c.name;
    }
}

TEST(AIFixGuardVerdict, FurthestBaselineWins) {
    SerialQueue queue("ca.tavaro.auren.test-spelling");
    // Against the original the reply has a word more (stage 2); against the
    // taught baseline it only alters a word the correction put in (stage 5).
    const auto verdict = AIFixGuard::check("I want to meat my friend", "I want to meet up my friend", {},
                                           {{"meat", "meet up"}}, "en", dictionary(queue));
    EXPECT_EQ(verdict, Verdict::accept());
    // Against the original, 7 words stand for 6 and the count fails. Against the taught baseline
    // the count agrees and only "meet" to "mate" is left, which fails later. The reason given
    // comes from the baseline that got further.
    EXPECT_EQ(AIFixGuard::check("I want to meat my friend", "I want to mate up my friend", {}, {{"meat", "meet up"}},
                                "en", dictionary(queue)),
              Verdict::reject(Rejection::implausibleSubstitution));
}

// The text of a reason is the name of its enumerator, and the lookup back from text gives nothing
// for an unknown name.
TEST(AIFixGuardVerdict, RawValues) {
    EXPECT_EQ(AIFixGuard::rawValue(Rejection::implausibleSubstitution), "implausibleSubstitution");
    EXPECT_EQ(AIFixGuard::rejection("changedMeaning"), Rejection::changedMeaning);
    EXPECT_EQ(AIFixGuard::rejection("other"), std::nullopt);
}

}  // namespace AIFixGuardVerdictTests
}  // namespace auren
