/*
 * Holds the language merge that splits its scoring over several threads to the result of the plain
 * one-thread merge. Meetings are generated from fixed seeds or built by hand, merged once with
 * merge(), and merged again with many part counts, with segments moved out, and with echo spans
 * supplied by a callback. Further tests pin down which thread makes and calls each scorer, which
 * error leaves when scoring fails, and how many parts are chosen. Results pass through
 * comparable() first, as some meetings hold NaN times that would not equal themselves.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "AurenCore/Base/BesideRelease.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageMerge.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/NaturalLanguageScorer.hpp"
#include "Support/RecordBuilders.hpp"

namespace auren {
namespace LanguageMergeSideBySideTests {

using LanguageMerge::Candidate;
using LanguageMerge::Parameters;
using Strings = std::vector<std::string>;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A scorer whose answers depend on the text and the language alone, and
// differ from window to window.
std::uint64_t textHash(std::string_view text) {
    // The hash must be a pure function of the bytes: the same window may be scored on another
    // thread or by another scorer and has to get the same answer. Unsigned overflow wraps, so the
    // multiplication is well defined.
    std::uint64_t hash = 1469598103934665603ull;
    // The cast keeps bytes above 127, as in "réunion", from being sign-extended where char is
    // signed, which would change the hash between platforms.
    for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return hash;
}

LanguageScorer hashingScorer() {
    return [](std::string_view text, const Strings& languages) {
        LanguageProbabilities probabilities;
        // The language is appended to the text before hashing, so candidates get different scores
        // for one window. The remainder makes each score one of 0.000 to 0.999.
        for (const auto& language : languages)
            probabilities[language] = static_cast<double>(textHash(std::string(text) + language) % 1000) / 1000.0;
        return probabilities;
    };
}

// A scorer that knows nothing: every window is decided by confidence, ties
// by the order of the candidates.
LanguageScorer silentScorer() {
    return [](std::string_view, const Strings&) { return LanguageProbabilities{}; };
}

// Like the two scorers above, this is a plain function that makes a new scorer at each call, which
// lets MergeCase store any of them as a pointer.
LanguageScorer cld2Scorer() { return NaturalLanguageScorer().scorer(); }

TimedWord word(std::string text, double start, double end, std::int64_t offset, std::optional<double> confidence) {
    // Taken before the text is moved from on the next line. The length is in bytes, so "réunion"
    // counts 8.
    const auto length = static_cast<std::int64_t>(text.size());
    return TimedWord{std::move(text), start, end, offset, length, confidence};
}

// One segment of timed words, each a second long from `start`, its text the
// words joined by spaces.
TranscriptSegment spoken(std::string id, std::optional<std::string> track, double start, const Strings& words,
                         std::optional<double> confidence) {
    std::vector<TimedWord> timed;
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // The space goes in before the offset is taken, so each offset points at the first byte of
        // its word: "hello there" gives 0 and 6.
        if (!text.empty()) text += ' ';
        // Word i begins i seconds after the segment and lasts 0.8 s. With start 0.5, two words lie
        // at 0.5–1.3 and 1.5–2.3 while the segment runs to 2.5.
        const double at = start + static_cast<double>(i);
        timed.push_back(word(words[i], at, at + 0.8, static_cast<std::int64_t>(text.size()), confidence));
        text += words[i];
    }
    return testsupport::trackSegment(std::move(track), start, start + static_cast<double>(words.size()),
                                     std::move(text), std::move(timed), std::move(id));
}

// A meeting made from a seed: `segments` segments per candidate spread over
// the tracks, each of 1 to 6 words of its candidate's language, some without
// confidences, some whole segments without timed words, some words without
// finite times, ids shared between candidates, and microphone words judged
// echo here and there.
struct Vocabulary {
    std::string language;
    Strings words;
};

// Candidate c takes entry c modulo 3, so a fourth candidate would repeat the first language.
// "budget" stands in both the English and the French list, which the failure test below relies on.
const std::vector<Vocabulary> vocabularies = {
    {"en-US", {"the", "meeting", "starts", "with", "budget", "numbers", "and", "then", "we", "review", "plans"}},
    {"fr-CA", {"la", "réunion", "commence", "avec", "les", "chiffres", "du", "budget", "puis", "nous", "voyons"}},
    {"de-DE", {"die", "Sitzung", "beginnt", "mit", "den", "Zahlen", "und", "dann", "prüfen", "wir", "Pläne"}},
};

std::vector<Candidate> generatedMeeting(std::uint64_t seed, std::size_t languages, std::size_t segments,
                                        const std::vector<std::optional<std::string>>& tracks) {
    // All choices come from this one state, so a seed gives the same meeting on each run. Adding,
    // removing or reordering a draw changes everything generated after it.
    std::uint64_t state = seed;
    const auto next = [&state](std::uint64_t bound) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The low bits of such a generator repeat after short periods, so the high ones are used.
        // The bound must not be zero, which means `tracks` may not be empty.
        return (state >> 33) % bound;
    };
    std::vector<Candidate> candidates;
    for (std::size_t c = 0; c < languages; ++c) {
        const Vocabulary& vocabulary = vocabularies[c % vocabularies.size()];
        Candidate candidate{vocabulary.language, {}, {}};
        for (std::size_t s = 0; s < segments; ++s) {
            const auto& track = tracks[next(tracks.size())];
            // Starts are drawn independently, from 0 up to 4 * segments - 0.1 seconds, so segments
            // come in no time order and may overlap within a track.
            const double start = static_cast<double>(next(segments * 4)) + static_cast<double>(next(10)) / 10.0;
            Strings words;
            // The count is drawn once, in the loop's opening, and is at least one; the later
            // front() and next(words.size()) depend on that.
            for (std::size_t w = 0, count = 1 + next(6); w < count; ++w)
                words.push_back(vocabulary.words[next(vocabulary.words.size())]);
            // The index keeps ids apart within a candidate, while "shared-3" can turn up in
            // several candidates for different speech. A merge that looked segments up by id alone
            // would mix them.
            const std::string id =
                (next(2) == 0 ? std::string("shared") : candidate.language) + "-" + std::to_string(s);
            std::optional<double> confidence;
            // One draw in five leaves the confidence out for the whole segment; otherwise it is
            // 0.00 to 0.99.
            if (next(5) != 0) confidence = static_cast<double>(next(100)) / 100.0;
            TranscriptSegment segment = spoken(id, track, start, words, confidence);
            // A single draw picks at most one irregular shape, so a segment never has two at once
            // and about nine in twelve stay regular.
            const auto shape = next(12);
            if (shape == 0) segment.words.clear();  // a whole segment
            if (shape == 1) segment.words.front().start = nan;
            if (shape == 2) segment.text += "  ";  // offsets that do not fit the text's end
            // An unnamed track also differs from "system", so it can carry echo too. For the
            // system track the second draw is skipped. The span starts at word 0 and covers one
            // word up to all of them, even if the timed words were cleared above.
            if (track != "system" && next(3) == 0)
                candidate.echo.push_back(WordSpan{segment.id, 0, static_cast<std::int64_t>(1 + next(words.size()))});
            // Last, because the echo span above still reads the segment's id.
            candidate.segments.push_back(std::move(segment));
        }
        candidates.push_back(std::move(candidate));
    }
    return candidates;
}

// Two candidates over `windows` three-second windows of the microphone, both
// heard in each; English surer in even windows.
std::vector<Candidate> alternating(std::size_t windows) {
    std::vector<Candidate> candidates{{"en-US", {}, {}}, {"fr-CA", {}, {}}};
    for (std::size_t w = 0; w < windows; ++w) {
        // The half second keeps both words inside one window: for w = 1 they lie at 3.5–4.3 and
        // 4.5–5.3, within 3 to 6.
        const double start = 3.0 * static_cast<double>(w) + 0.5;
        const std::string id = "m" + std::to_string(w);
        const bool even = w % 2 == 0;
        // Both candidates use the same id and times, so windows differ in words and confidence
        // alone: 0.9 against 0.4 for English when w is even, the reverse when it is odd.
        candidates[0].segments.push_back(spoken(id, "mic", start, {"hello", "there"}, even ? 0.9 : 0.4));
        candidates[1].segments.push_back(spoken(id, "mic", start, {"bonjour", "alors"}, even ? 0.4 : 0.9));
    }
    return candidates;
}

// The microphone mostly echo of the system track, which chose French.
std::vector<Candidate> echoed() {
    std::vector<Candidate> candidates{{"en-US", {}, {}}, {"fr-CA", {}, {}}};
    for (std::size_t w = 0; w < 9; ++w) {
        const double start = 3.0 * static_cast<double>(w) + 0.5;
        const std::string index = std::to_string(w);
        candidates[0].segments.push_back(spoken("s" + index, "system", start, {"hello"}, 0.2));
        candidates[1].segments.push_back(spoken("s" + index, "system", start, {"bonjour"}, 0.9));
        // The microphone hears the speech 0.2 s after the system track, and its confidences favour
        // English, 0.9 against 0.3, while the system track favours French. Following the echo
        // therefore pulls against the microphone's own confidences.
        candidates[0].segments.push_back(spoken("m" + index, "mic", start + 0.2, {"hello", "friends"}, 0.9));
        candidates[1].segments.push_back(spoken("m" + index, "mic", start + 0.2, {"bonjour", "amis"}, 0.3));
        // Marks windows 1, 2, 4, 5, 7 and 8, six of nine. The spans belong to the French candidate
        // alone; the English one has none.
        if (w % 3 != 0) candidates[1].echo.push_back(WordSpan{"m" + index, 0, 2});
    }
    return candidates;
}

// The result with every NaN time or confidence marked by one number that no
// case uses, so that results holding them compare equal when alike.
LanguageMerge::Result comparable(LanguageMerge::Result result) {
    // NaN is unequal even to itself, so two identical results holding one would compare as
    // different. Both sides of each comparison have to go through this function.
    constexpr double mark = -123456.0;
    const auto marked = [](double& value) {
        if (std::isnan(value)) value = mark;
    };
    for (auto& segment : result.segments) {
        marked(segment.start);
        marked(segment.end);
        for (auto& timed : segment.words) {
            marked(timed.start);
            marked(timed.end);
            // A missing confidence is left missing, so it stays distinct from one that is NaN.
            if (timed.confidence) marked(*timed.confidence);
        }
    }
    return result;
}

struct MergeCase {
    const char* name;
    std::vector<Candidate> candidates;
    Parameters parameters;
    // A function pointer and not a scorer: merge() gets one scorer from calling it, while the
    // side-by-side merge takes it as the factory to call for each run.
    LanguageScorer (*scorer)();
};

std::vector<MergeCase> mergeCases() {
    std::vector<MergeCase> cases;
    cases.push_back({"no candidates", {}, Parameters::v1(), hashingScorer});
    cases.push_back({"candidates that heard nothing", {{"en-US", {}, {}}, {"fr-CA", {}, {}}}, Parameters::v1(),
                     hashingScorer});
    {
        auto one = generatedMeeting(7, 1, 40, {"mic", "system"});
        cases.push_back({"one candidate", std::move(one), Parameters::v1(), hashingScorer});
    }
    {
        auto some = alternating(5);
        // Gives the merge a candidate with nothing to say in any window, which must neither win
        // one nor upset the split into parts.
        some.push_back(Candidate{"de-DE", {}, {}});  // one heard nothing
        cases.push_back({"one candidate without segments among others", std::move(some), Parameters::v1(),
                         hashingScorer});
    }
    cases.push_back({"one window", alternating(1), Parameters::v1(), hashingScorer});
    cases.push_back({"eleven windows, a count no part count divides", alternating(11), Parameters::v1(),
                     hashingScorer});
    {
        // Equal confidences and a scorer that knows nothing: every window a tie.
        auto ties = alternating(10);
        // With neither scores nor confidences to tell the candidates apart, only their order is
        // left to decide, and that must not depend on where the parts are cut.
        for (auto& candidate : ties)
            for (auto& segment : candidate.segments)
                for (auto& timed : segment.words) timed.confidence = 0.5;
        cases.push_back({"ties", std::move(ties), Parameters::v1(), silentScorer});
    }
    cases.push_back({"echo windows following the system track", echoed(), Parameters::v1(), hashingScorer});
    cases.push_back({"several tracks, one unnamed",
                     generatedMeeting(11, 2, 300, {"mic", "system", "mic-2", std::nullopt}), Parameters::v1(),
                     hashingScorer});
    // Leaves the default parameters, so window length and the number of windows needed to switch
    // are not taken for granted. A switch can then span the border between two parts.
    cases.push_back({"three languages, one-second windows, three to switch",
                     generatedMeeting(23, 3, 400, {"mic", "system"}), Parameters{1.0, 3}, hashingScorer});
    cases.push_back({"the CLD2 scorer", generatedMeeting(5, 3, 250, {"mic", "system"}), Parameters::v1(), cld2Scorer});
    return cases;
}

TEST(LanguageMergeSideBySide, GivesWhatTheOneThreadMergeGives) {
    const auto caller = std::this_thread::get_id();
    for (const MergeCase& c : mergeCases()) {
        const auto expected = comparable(LanguageMerge::merge(c.candidates, c.parameters, c.scorer()));
        // 0 asks for no parts at all and 64 for more than the small cases have windows; both must
        // still give the full result.
        for (const std::size_t parts : {0, 1, 2, 3, 4, 7, 64}) {
            EXPECT_EQ(comparable(LanguageMerge::mergeSideBySide(c.candidates, c.parameters, c.scorer, parts)),
                      expected)
                << c.name << ", " << parts << " parts";
        }
        EXPECT_EQ(comparable(LanguageMerge::mergeSideBySide(c.candidates, c.parameters, c.scorer)), expected)
            << c.name;
        // Moving the segments it keeps whole out of the candidates leaves
        // those it cuts into pieces whole enough to cut.
        auto taken = c.candidates;
        // A copy is merged here because this form may move segments out of its candidates, and
        // c.candidates is needed again below. The release object is passed by reference and so
        // outlives the call.
        BesideRelease freed;
        EXPECT_EQ(comparable(LanguageMerge::mergeSideBySideFrom(taken, c.parameters, c.scorer,
                                                                LanguageMerge::partsFor(taken), {}, freed)),
                  expected)
            << c.name << ", moved";
        // The echo spans handed over once the runs have ended, in place of
        // the candidates' own: asked for in order, on the calling thread.
        for (const std::size_t parts : {1, 3, 64}) {
            auto blank = c.candidates;
            // With the candidates' own spans gone, the result can only match if the merge uses
            // those the callback returns.
            for (auto& candidate : blank) candidate.echo.clear();
            std::vector<std::size_t> asked;
            bool askedElsewhere = false;
            const auto echo = [&](std::size_t k) {
                // The plain vector and bool need no lock as long as the callback stays on the
                // calling thread, which is checked after the merge.
                asked.push_back(k);
                askedElsewhere = askedElsewhere || std::this_thread::get_id() != caller;
                return c.candidates.at(k).echo;
            };
            BesideRelease disposal;
            EXPECT_EQ(
                comparable(LanguageMerge::mergeSideBySideFrom(blank, c.parameters, c.scorer, parts, echo, disposal)),
                expected)
                << c.name << ", echo handed over, " << parts << " parts";
            // The expected order is 0, 1, 2 and so on, each candidate once. With no candidates the
            // list is empty and the callback must not be called.
            std::vector<std::size_t> each(c.candidates.size());
            std::iota(each.begin(), each.end(), std::size_t{0});
            EXPECT_EQ(asked, each) << c.name;
            EXPECT_FALSE(askedElsewhere) << c.name;
        }
    }
}

TEST(LanguageMergeSideBySide, ScoresEachRunWithAScorerOfItsOwnOnOneThread) {
    const auto candidates = generatedMeeting(3, 2, 200, {"mic", "system"});
    const auto expected = comparable(LanguageMerge::merge(candidates, Parameters::v1(), hashingScorer()));
    const auto caller = std::this_thread::get_id();
    for (const std::size_t parts : {1, 3, 4}) {
        std::size_t made = 0;
        bool madeElsewhere = false;
        // Atomic, because scorers set it from the threads they run on, and held by each scorer
        // through its own shared pointer.
        auto shared = std::make_shared<std::atomic<bool>>(false);
        const auto makeScorer = [&]() -> LanguageScorer {
            // A plain counter is enough because the factory is expected on the calling thread
            // only; madeElsewhere shows if that ceases to hold.
            ++made;
            madeElsewhere = madeElsewhere || std::this_thread::get_id() != caller;
            // Each scorer notes the thread it is first called on and flags any other.
            return [scorer = hashingScorer(), owner = std::optional<std::thread::id>(), shared](
                       std::string_view text, const Strings& languages) mutable {
                // The owner is noted at the first scoring and not when the scorer is made, since
                // the factory and the scoring may run on different threads.
                if (!owner) owner = std::this_thread::get_id();
                if (*owner != std::this_thread::get_id()) shared->store(true);
                return scorer(text, languages);
            };
        };
        EXPECT_EQ(comparable(LanguageMerge::mergeSideBySide(candidates, Parameters::v1(), makeScorer, parts)), expected)
            << parts;
        // One scorer for each part: fewer would mean that runs share one, more that some are made
        // without need.
        EXPECT_EQ(made, parts) << parts;
        EXPECT_FALSE(madeElsewhere) << parts;
        EXPECT_FALSE(shared->load()) << "a scorer was called on two threads, " << parts << " parts";
    }
}

TEST(LanguageMergeSideBySide, AScorersFailureLeavesAsTheOneThreadMergesDoes) {
    // The scorer fails on every window whose text holds "budget"; the first
    // such window in scoring order names the error.
    const auto failing = [] {
        return [](std::string_view text, const Strings& languages) -> LanguageProbabilities {
            // The message carries the window's text, so comparing messages tells which window
            // failed and not merely that one did.
            if (text.find("budget") != std::string_view::npos)
                throw std::runtime_error("cannot score \"" + std::string(text) + "\" in " + languages.front());
            return hashingScorer()(text, languages);
        };
    };
    const auto candidates = generatedMeeting(13, 2, 200, {"mic", "system"});
    std::string expected;
    try {
        // The one-thread merge scores windows in order and stops at the first failure, which makes
        // its message the one to match.
        LanguageMerge::merge(candidates, Parameters::v1(), failing());
        FAIL() << "the one-thread merge did not fail";
    } catch (const std::runtime_error& error) {
        expected = error.what();
    }
    for (const std::size_t parts : {2, 3, 4}) {
        try {
            LanguageMerge::mergeSideBySide(candidates, Parameters::v1(), failing, parts);
            ADD_FAILURE() << "no failure with " << parts << " parts";
        } catch (const std::runtime_error& error) {
            // Several parts can fail in the same merge, and a later window may fail earlier in
            // time. The error that leaves must still be that of the first window in scoring order.
            EXPECT_EQ(std::string(error.what()), expected) << parts;
        }
        // Echo spans handed over come before the scoring's failure, and the
        // first that cannot be had leaves at once.
        for (const bool echoFails : {false, true}) {
            // A new copy for each round, as the merge may have moved segments out of the last one.
            // The callback reads the untouched `candidates` instead.
            auto taken = candidates;
            std::vector<std::size_t> asked;
            const auto echo = [&](std::size_t c) {
                asked.push_back(c);
                if (echoFails && c == 0) throw std::runtime_error("no echo");
                return candidates[c].echo;
            };
            try {
                BesideRelease disposal;
                LanguageMerge::mergeSideBySideFrom(taken, Parameters::v1(), failing, parts, echo, disposal);
                ADD_FAILURE() << "no failure with " << parts << " parts";
            } catch (const std::runtime_error& error) {
                // With working echo, both spans are fetched and then the scoring's error leaves.
                // With failing echo, "no echo" wins although the scoring fails too.
                EXPECT_EQ(std::string(error.what()), echoFails ? "no echo" : expected) << parts;
            }
            // The failure at candidate 0 must end the asking there, so candidate 1 is not reached.
            const std::vector<std::size_t> expectedAsked = echoFails ? std::vector<std::size_t>{0}
                                                                     : std::vector<std::size_t>{0, 1};
            EXPECT_EQ(asked, expectedAsked) << parts;
        }
    }
}

TEST(LanguageMergeSideBySide, PartsGrowWithTheSegmentsUpToTheCoresAndTheMost) {
    // Parts are whole multiples of segmentsPerPart, rounded down: one segment short of two parts
    // still gives 1, and one more than three gives 3. The result is then held to the cores and to
    // maximumParts, and is at least 1. Zero cores is a real input, as the standard library may
    // report 0 when it cannot tell.
    const struct {
        std::size_t segments;
        std::size_t cores;
        std::size_t expected;
    } cases[] = {
        {0, 8, 1},
        {2 * LanguageMerge::segmentsPerPart - 1, 8, 1},
        {2 * LanguageMerge::segmentsPerPart, 8, 2},
        {3 * LanguageMerge::segmentsPerPart + 1, 8, 3},
        {1000 * LanguageMerge::segmentsPerPart, 64, LanguageMerge::maximumParts},
        {1000 * LanguageMerge::segmentsPerPart, 8, 8},
        {1000 * LanguageMerge::segmentsPerPart, 3, 3},
        {1000 * LanguageMerge::segmentsPerPart, 1, 1},
        {1000 * LanguageMerge::segmentsPerPart, 0, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LanguageMerge::partsFor(c.segments, c.cores), c.expected) << c.segments << " / " << c.cores;
    // Without a core count the machine's own is used, so the exact answer for many segments varies
    // and only its limits can be checked. Ten segments are too few to split on any machine.
    EXPECT_EQ(LanguageMerge::partsFor(10), 1u);
    EXPECT_GE(LanguageMerge::partsFor(1000 * LanguageMerge::segmentsPerPart), 1u);
    EXPECT_LE(LanguageMerge::partsFor(1000 * LanguageMerge::segmentsPerPart), LanguageMerge::maximumParts);
}

}  // namespace LanguageMergeSideBySideTests
}  // namespace auren
