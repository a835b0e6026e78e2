/*
 * Runs WordFixStage::fix as a whole against a scripted local model and checks what it asks, writes
 * and reports. Corrections are applied without a question, while each place where a listed term
 * may have been misheard is put to the model unless an existing fix or an earlier accepted term
 * settles it. The Script object is shared between the test and the model function: the test fills
 * its steps before the run, the model consumes one step a question and records the prompt, and the
 * test reads the prompts afterwards. Short timeouts and a stop source drive the late and cancelled
 * paths.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/TextRepair/HeardAsJudge.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/WordFixComputation.hpp"
#include "WordFixFixtures.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace WordFixComputationTests {

using namespace std::chrono_literals;
using Kind = TranscriptWordFixKind;
using WordFixFixtures::timedSegment;
using WordFixFixtures::transcriptOf;
using WordFixFixtures::withFix;

// A model that replies by script, one step a question: a reply text, "block"
// (answers only once its question is given up) or "throw". Past the script
// it keeps the words ("cube").
struct Script {
    // Guards `next` and `prompts`, since a question that was given up may still be running in the
    // model while the test reads them. The steps are filled in before the run starts.
    std::mutex mutex;
    std::vector<std::string> steps;
    std::size_t next = 0;
    std::vector<std::string> prompts;

    // Counts the questions that reached the model, which can differ from the stage's own `asked`
    // when a question times out at once.
    std::size_t asked() {
        std::lock_guard lock(mutex);
        return prompts.size();
    }
};

// The returned function shares ownership of the script, so a call that ends late still finds it
// alive. `stopWhenAsked` is a plain pointer and must outlive every call.
ModelFunction scripted(std::shared_ptr<Script> script, std::stop_source* stopWhenAsked = nullptr) {
    return [script, stopWhenAsked](const std::string&, const std::string& prompt, std::stop_token token) {
        std::string step = "cube";
        {
            std::lock_guard lock(script->mutex);
            // Recorded before the step is acted on, so questions that block or throw are counted
            // too.
            script->prompts.push_back(prompt);
            if (script->next < script->steps.size()) step = script->steps[script->next];
            script->next += 1;
        }
        // The stop comes while the question is open, after its prompt was recorded. A test can
        // therefore rely on one recorded question and on a blocking step that sees the stop.
        if (stopWhenAsked) stopWhenAsked->request_stop();
        if (step == "throw") throw std::runtime_error("the model failed");
        if (step == "block") {
            while (!token.stop_requested()) std::this_thread::sleep_for(1ms);
        }
        // A further step: it takes 20 ms without looking at the token and then accepts the term.
        // This lets a test set a limit below or above the time the answer takes.
        if (step == "slow") {
            std::this_thread::sleep_for(20ms);
            step = "Kubernetes";
        }
        return step;
    };
}

// Dependencies whose model for every language is the script. The limit of a
// question is long enough for an answer on a busy machine, unless the test
// shortens it to give up on blocking steps.
WordFixDependencies askingScript(std::shared_ptr<Script> script, std::stop_source* stopWhenAsked = nullptr) {
    // Starts from the dependencies without a model and replaces only the model and the limit.
    WordFixDependencies dependencies = WordFixDependencies::none();
    // The scripted function is made once and handed out for every language, so languages use up
    // the same steps in the order their questions are asked.
    dependencies.model = [model = scripted(std::move(script), stopWhenAsked)](const std::string&) {
        return WordFixDependencies::Model::available(model);
    };
    dependencies.timeout = 10s;
    return dependencies;
}

// The first text is the heard phrase, the second the term to write. The default reply "cube"
// therefore keeps the place as it is, and "Kubernetes" accepts the term.
const CorrectionList cubeTerm(std::vector<Correction>{{"cube", "Kubernetes"}});

// `count` 'cube' places: one in each segment, a second apart, or up to
// `perSegment` in each of fewer segments.
Transcript cubes(std::size_t count, std::size_t perSegment = 1) {
    // Segments start 10 s apart. Even one with 20 places has 23 words of 0.3 s, or 6.9 s, so it
    // ends before the next begins. `perSegment` must be above zero, or the loop would not advance;
    // a count of zero gives a transcript without segments.
    std::vector<TranscriptSegment> segments;
    for (std::size_t placed = 0; placed < count; placed += perSegment) {
        std::string text = "we run";
        for (std::size_t i = placed; i < count && i < placed + perSegment; ++i) text += " cube";
        segments.push_back(timedSegment("s" + std::to_string(segments.size()), text + " here",
                                        static_cast<double>(segments.size()) * 10));
    }
    return transcriptOf(std::move(segments));
}

// Runs the stage with the title "Standup", which the test on neighbouring words looks for in the
// prompt. Progress and cancelling are left out here; the tests that need them call the stage
// themselves.
WordFixStage::Computed fixing(const Transcript& transcript, const WordFixDependencies& dependencies,
                              const CorrectionList& corrections = {}, const CorrectionList& terms = cubeTerm,
                              const std::optional<Transcript>& earlier = std::nullopt) {
    return WordFixStage::fix(transcript,
                             {.title = "Standup",
                              .corrections = corrections,
                              .terms = terms,
                              .preservingTermsFrom = earlier,
                              .screenContext = std::nullopt,
                              .env = testsupport::testEnv()},
                             dependencies,
                             nullptr);
}

TEST(WordFixComputation, NothingToFixStillMakesANewRevision) {
    const Transcript input = transcriptOf({timedSegment("s1", "nothing here", 0)});
    const auto computed = fixing(input, WordFixDependencies::none());
    EXPECT_EQ(computed.asked, 0);
    EXPECT_TRUE(computed.notes.empty());
    // There is no model here either, but no place needs one, so its absence is not reported and
    // the term checks count as complete.
    EXPECT_FALSE(computed.unavailable);
    EXPECT_TRUE(computed.termChecksComplete);
    // The segments stay equal, yet the result gets its own id and points back to the input through
    // `fixedFrom`.
    EXPECT_NE(computed.transcript.id, input.id);
    EXPECT_EQ(computed.transcript.fixedFrom, std::optional<std::string>(input.id));
    EXPECT_EQ(computed.transcript.segments, input.segments);
    EXPECT_EQ(computed.counts, (WordFixes::Counts{0, 0}));
}

TEST(WordFixComputation, CorrectionsApplyUnaskedAndATermIsNeverOfferedOverAFix) {
    struct Case {
        std::string name;
        TranscriptSegment segment;
        CorrectionList corrections;
        std::optional<Transcript> earlier;
        std::string text;
    };
    const TranscriptSegment plain = timedSegment("s1", "we run cube here", 0);
    const Case cases[] = {
        {"a correction just made", plain, CorrectionList(std::vector<Correction>{{"cube", "Cube"}}), std::nullopt,
         "we run Cube here"},
        {"a fix the segment carries", withFix(plain, 2, 3, "kube", Kind::liveCorrection), {}, std::nullopt,
         "we run cube here"},
        {"a restored review revert", plain, {},
         transcriptOf({withFix(plain, 2, 3, "Kubernetes", Kind::reviewRevert, std::nullopt)}), "we run cube here"},
    };
    for (const Case& c : cases) {
        auto script = std::make_shared<Script>();
        // Should a question be asked after all, this answer would accept the term and change the
        // text, so a wrongly offered place shows in the wording as well as in the counts.
        script->steps = {"Kubernetes"};
        // In the first case the corrected 'Cube' would still match the heard phrase, since
        // matching ignores case. The fix standing there is what keeps the term from being offered.
        // In the third, the revert is known only from the earlier revision.
        const auto computed = fixing(transcriptOf({c.segment}), askingScript(script), c.corrections, cubeTerm, c.earlier);
        EXPECT_EQ(script->asked(), 0u) << c.name;
        EXPECT_EQ(computed.asked, 0) << c.name;
        EXPECT_EQ(computed.transcript.segments.at(0).text, c.text) << c.name;
        EXPECT_TRUE(computed.termChecksComplete) << c.name;
    }
}

TEST(WordFixComputation, ATermIsWrittenAsTheListWritesIt) {
    // The list writes the term in lower case; the text writes the phrase with a capital.
    const CorrectionList terms(std::vector<Correction>{{"cube", "kubectl"}});
    auto script = std::make_shared<Script>();
    script->steps = {"kubectl"};
    const auto computed = fixing(transcriptOf({timedSegment("s1", "Cube is down", 0)}), askingScript(script), {}, terms);
    EXPECT_EQ(computed.asked, 1);
    EXPECT_EQ(computed.transcript.segments.at(0).text, "kubectl is down");
    // The question has to offer the term in the list's own spelling, since that is what gets
    // written if the model picks it.
    EXPECT_NE(script->prompts.at(0).find("or \"kubectl\"?"), std::string::npos);
    EXPECT_EQ(computed.counts, (WordFixes::Counts{0, 1}));

    // A correction there takes the capital instead.
    const CorrectionList corrections(std::vector<Correction>{{"cube", "kubectl"}});
    // The same phrase and replacement, now listed as a correction: it is applied without a model
    // and follows the capital at the place, giving 'Kubectl' where the term gave 'kubectl'.
    const auto corrected = fixing(transcriptOf({timedSegment("s1", "Cube is down", 0)}), WordFixDependencies::none(),
                                  corrections, {});
    EXPECT_EQ(corrected.transcript.segments.at(0).text, "Kubectl is down");
    EXPECT_EQ(corrected.counts, (WordFixes::Counts{1, 0}));
}

// With 20 places a segment, 501 places make 25 full segments and one more with a single place. The
// two counts on either side of one also check the singular and plural wording of the note.
TEST(WordFixComputation, AtMostFiveHundredPlacesAreAsked) {
    struct Case {
        std::size_t places;
        std::string note;
    };
    for (const Case& c : {Case{501, "1 place past the first 500 was not checked."},
                          Case{502, "2 places past the first 500 were not checked."}}) {
        auto script = std::make_shared<Script>();
        const auto computed = fixing(cubes(c.places, 20), askingScript(script));
        EXPECT_EQ(computed.asked, 500);
        EXPECT_EQ(script->asked(), 500u);
        EXPECT_EQ(computed.notes, std::vector<std::string>{c.note});
        // Every question asked was answered, but the places past the limit were not checked, and
        // that alone makes the checks incomplete.
        EXPECT_FALSE(computed.termChecksComplete);
    }
}

TEST(WordFixComputation, LateAndFailedAnswersLeaveTheirPlacesAsWritten) {
    struct Case {
        std::string name;
        std::size_t places;
        std::vector<std::string> steps;
        std::int64_t asked;
        std::vector<std::string> notes;
        std::size_t termsPut;
    };
    // The stage stops asking after three timeouts in a row, and an answer or a failure sets that
    // run back to zero. In the fourth case, two late, one failed and two late again never reach
    // three, so the sixth question is asked and its term is written. In the last case the third
    // timeout falls on the final place: nothing is left over, so the note about unchecked places
    // is absent.
    const Case cases[] = {
        {"three late in a row stop the questions", 10, {"block", "block", "block"}, 3,
         {"The local model did not answer in time for 3 places, which stay as written.",
          "The local model stopped answering, so the last 7 places were not checked."},
         0},
        {"one place left after the stop", 4, {"block", "block", "block"}, 3,
         {"The local model did not answer in time for 3 places, which stay as written.",
          "The local model stopped answering, so the last 1 place was not checked."},
         0},
        {"an answer between ends the run", 4, {"block", "block", "cube", "block"}, 4,
         {"The local model did not answer in time for 3 places, which stay as written."}, 0},
        {"a failure ends the run too", 6, {"block", "block", "throw", "block", "block", "Kubernetes"}, 6,
         {"The local model did not answer in time for 4 places, which stay as written.",
          "The local model could not answer for 1 place, which stay as written."},
         1},
        {"the third in a row on the last place", 4, {"Kubernetes", "block", "block", "block"}, 4,
         {"The local model did not answer in time for 3 places, which stay as written."}, 1},
    };
    for (const Case& c : cases) {
        auto script = std::make_shared<Script>();
        script->steps = c.steps;
        WordFixDependencies dependencies = askingScript(script);
        // Has to be well above what an immediate answer takes, or "cube" and "Kubernetes" steps
        // would time out too. It is kept short because each blocking step uses up all of it: three
        // in a row cost about 150 ms.
        dependencies.timeout = 50ms;  // what a blocking step waits
        const auto computed = fixing(cubes(c.places), dependencies);
        EXPECT_EQ(computed.asked, c.asked) << c.name;
        // This holds because each script is used to its end, so each "block" in it was one
        // question that timed out.
        EXPECT_EQ(computed.timedOut, std::count(c.steps.begin(), c.steps.end(), "block")) << c.name;
        EXPECT_EQ(script->asked(), static_cast<std::size_t>(c.asked)) << c.name;
        EXPECT_EQ(computed.notes, c.notes) << c.name;
        EXPECT_FALSE(computed.termChecksComplete) << c.name;
        EXPECT_EQ(computed.counts.terms, static_cast<std::int64_t>(c.termsPut)) << c.name;
    }
}

// A model that tells how long a question needs gets the longer of that and
// the usual limit, asked with the question's own texts.
TEST(WordFixComputation, AQuestionGetsTheLongerOfTheLimitAndWhatTheModelSaysItNeeds) {
    struct Case {
        const char* name;
        std::optional<std::chrono::nanoseconds> needed;
        std::int64_t timedOut;
        std::int64_t termsPut;
    };
    // The usual limit is set to 1 ns below and the answer takes 20 ms. Only the 10 s estimate
    // leaves room for it; an estimate of 1 ns is no longer than the limit, so that question times
    // out just as it does without an estimate.
    for (const Case& c : std::vector<Case>{{"the model's longer time is waited for", 10s, 0, 1},
                                           {"a time no longer than the limit changes nothing", 1ns, 1, 0},
                                           {"no time of its own", std::nullopt, 1, 0}}) {
        SCOPED_TRACE(c.name);
        auto script = std::make_shared<Script>();
        script->steps = {"slow"};
        std::vector<std::pair<std::string, std::string>> asked;
        WordFixDependencies dependencies = WordFixDependencies::none();
        dependencies.model = [&, model = scripted(script)](const std::string&) {
            if (!c.needed) return WordFixDependencies::Model::available(model);
            // The second function is asked for the time a question needs. It gets the instructions
            // and prompt that the model gets, and it notes them so the test can compare the two.
            return WordFixDependencies::Model::available(
                model, [&asked, needed = *c.needed](const std::string& instructions, const std::string& prompt) {
                    asked.emplace_back(instructions, prompt);
                    return needed;
                });
        };
        dependencies.timeout = 1ns;
        const auto computed = fixing(cubes(1), dependencies);
        EXPECT_EQ(computed.timedOut, c.timedOut);
        EXPECT_EQ(computed.counts.terms, c.termsPut);
        if (c.needed) {
            // The estimate is requested once for the single question, even when that question then
            // times out.
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0].first, HeardAsJudge::instructions);
            // A question that times out at once may end before the model
            // itself was reached; one that was answered reached it.
            std::lock_guard lock(script->mutex);
            if (!script->prompts.empty()) EXPECT_EQ(asked[0].second, script->prompts.front());
            else EXPECT_EQ(c.timedOut, 1) << "an answered question never reached the model";
        }
    }
}

TEST(WordFixComputation, EachLanguageAsksItsOwnModelOnce) {
    std::vector<std::string> languages;
    auto script = std::make_shared<Script>();
    script->steps = {"Kubernetes", "Kubernetes"};
    WordFixDependencies dependencies = askingScript(script);
    // Replaces the model but keeps the 10 s limit. The list records each lookup, so a language
    // looked up twice would appear twice.
    dependencies.model = [&languages, model = scripted(script)](const std::string& language) {
        languages.push_back(language);
        if (language == "fr") return WordFixDependencies::Model::unavailable("French has no model here");
        return WordFixDependencies::Model::available(model);
    };
    Transcript transcript = cubes(4);
    // The first segment has no language of its own and takes the transcript's locale.
    transcript.locale = "en-GB";
    transcript.segments[1].language = "fr";
    transcript.segments[2].language = "fr";
    transcript.segments[3].language = "de";
    const auto computed = fixing(transcript, dependencies);
    EXPECT_EQ(languages, (std::vector<std::string>{"en-GB", "fr", "de"}));
    // Four places, two of them French: only the English and German ones are asked, and each uses
    // one "Kubernetes" step. Two French segments still lead to one lookup and one note.
    EXPECT_EQ(computed.asked, 2);
    EXPECT_EQ(computed.counts.terms, 2);
    EXPECT_EQ(computed.transcript.segments[1].text, "we run cube here");
    EXPECT_EQ(computed.unavailable, std::optional<std::string>("French has no model here"));
    EXPECT_EQ(computed.notes, std::vector<std::string>{
                                  "The word list's often-heard-as phrases were not checked: French has no model here."});
    EXPECT_FALSE(computed.termChecksComplete);
}

TEST(WordFixComputation, AcceptedTermsOfTheEarlierRevisionClaimTheirNearestPlace) {
    const CorrectionList terms(std::vector<Correction>{{"cube", "Kubernetes"}});
    // 'cube' at 0.6-0.9 s and at 1.2-1.5 s; an earlier term over 0.0-2.0 s
    // (midpoint 1.0 s, tolerance 0.5 s) has both within reach.
    const TranscriptSegment now = timedSegment("s1", "we run cube cube here", 0);
    const TranscriptSegment wide =
        WordFixFixtures::segmentAt("s1", "we run Kubernetes here", {{0, 0.3}, {0.3, 0.6}, {0, 2}, {2, 2.3}});
    const TranscriptSegment lowerCase =
        WordFixFixtures::segmentAt("s1", "we run kubernetes here", {{0, 0.3}, {0.3, 0.6}, {0, 2}, {2, 2.3}});
    struct Case {
        std::string name;
        std::vector<TranscriptSegment> earlier;
        std::size_t asked;
        std::string text;  // with every question answered "keep"
    };
    // A claimed term is used up: one term settles one place and leaves the other to a question.
    // Two terms, given as two segments with the same id, settle both. The written form is compared
    // with its case, so an earlier 'kubernetes' does not vouch for the listed 'Kubernetes'.
    const Case cases[] = {
        {"one term, two places: the first is claimed", {withFix(wide, 2, 3, "cube", Kind::term)}, 1,
         "we run Kubernetes cube here"},
        {"two terms, one each", {withFix(wide, 2, 3, "cube", Kind::term), withFix(wide, 2, 3, "cube", Kind::term)}, 0,
         "we run Kubernetes Kubernetes here"},
        {"the term no longer written so", {withFix(lowerCase, 2, 3, "cube", Kind::term)}, 2, "we run cube cube here"},
        {"another heard phrase", {withFix(wide, 2, 3, "tube", Kind::term)}, 2, "we run cube cube here"},
    };
    for (const Case& c : cases) {
        const Transcript earlier = transcriptOf(c.earlier);
        auto script = std::make_shared<Script>();
        const auto computed = fixing(transcriptOf({now}), askingScript(script), {}, terms, earlier);
        EXPECT_EQ(computed.asked, static_cast<std::int64_t>(c.asked)) << c.name;
        EXPECT_EQ(computed.transcript.segments.at(0).text, c.text) << c.name;
        // A place counts as checked whether it was claimed or answered with "keep", so the checks
        // are complete in every case.
        EXPECT_TRUE(computed.termChecksComplete) << c.name;
    }
}

TEST(WordFixComputation, TheNearerOfTwoAcceptedTermsClaimsAPlaceAndTheOtherStaysFree) {
    // 'cube' at 0.6-0.9 s and 0.9-1.2 s. The first earlier term (0.3-1.5 s)
    // reaches both places, the second (0.6-0.9 s) only the first place.
    const TranscriptSegment now = timedSegment("s1", "we run cube cube here", 0);
    const auto earlierAt = [](double start, double end) {
        return withFix(WordFixFixtures::segmentAt("s1", "we run Kubernetes here",
                                                  {{0, 0.3}, {0.3, 0.6}, {start, end}, {1.5, 1.8}}),
                       2, 3, "cube", Kind::term);
    };
    // The wide term has midpoint 0.9 s and tolerance 0.3 s, and both places lie 0.15 s from it.
    // The narrow one has midpoint 0.75 s and tolerance 0.075 s, and fits the first place exactly.
    // If the first place took the wide term because it is listed first, the second place would
    // have none within reach and would have to be asked.
    const Transcript earlier = transcriptOf({earlierAt(0.3, 1.5), earlierAt(0.6, 0.9)});
    auto script = std::make_shared<Script>();
    const auto computed = fixing(transcriptOf({now}), askingScript(script), {}, cubeTerm, earlier);
    EXPECT_EQ(computed.asked, 0);
    EXPECT_EQ(computed.transcript.segments.at(0).text, "we run Kubernetes Kubernetes here");
    EXPECT_EQ(computed.counts.terms, 2);
}

TEST(WordFixComputation, ProgressComesOnlyBeforeQuestions) {
    Transcript transcript = cubes(4);
    transcript.segments[1].language = "none";
    std::vector<double> reported;
    WordFixDependencies dependencies = askingScript(std::make_shared<Script>());
    // Copied before `model` is replaced, because the new function passes every other language on
    // to it.
    const auto asking = dependencies.model;
    dependencies.model = [asking](const std::string& language) {
        return language == "none" ? WordFixDependencies::Model::unavailable("no model") : asking(language);
    };
    WordFixStage::fix(transcript,
                      {.title = "",
                       .corrections = {},
                       .terms = cubeTerm,
                       .preservingTermsFrom = std::nullopt,
                       .screenContext = std::nullopt,
                       .env = testsupport::testEnv()},
                      dependencies,
                      [&](double fraction) { reported.push_back(fraction); });
    // The fraction is the number of questions already asked over all four places, the one without
    // a model included. The three questions thus report 0/4, 1/4 and 2/4; the skipped place
    // reports nothing, and there is no closing report of 1.
    EXPECT_EQ(reported, (std::vector<double>{0, 0.25, 0.5}));
}

TEST(WordFixComputation, AStopMidQuestionCancels) {
    std::stop_source stop;
    auto script = std::make_shared<Script>();
    script->steps = {"block"};
    WordFixDependencies dependencies = askingScript(script, &stop);
    // Far longer than the test should take, so it is the stop and not the limit that ends the
    // blocked question.
    dependencies.timeout = 10s;
    EXPECT_THROW(WordFixStage::fix(cubes(3),
                                   {.title = "",
                                    .corrections = {},
                                    .terms = cubeTerm,
                                    .preservingTermsFrom = std::nullopt,
                                    .screenContext = std::nullopt,
                                    .env = testsupport::testEnv()},
                                   dependencies,
                                   nullptr,
                                   stop.get_token()),
                 CancellationError);
    // The stop is raised during the first of three questions; the other two must not be asked.
    EXPECT_EQ(script->asked(), 1u);
}

TEST(WordFixComputation, QuestionsBorrowFromTheNeighboursInTimeOrder) {
    // Stored out of time order: by start, then track name, and a segment
    // without a start number last.
    std::vector<TranscriptSegment> segments = {timedSegment("nan", "never timed", 0),
                                               timedSegment("late", "later words", 5),
                                               timedSegment("system", "system words", 3),
                                               timedSegment("early", "earlier words", 1),
                                               timedSegment("middle", "cube", 3)};
    // NaN compares false with every number, so ordering by start alone would be inconsistent; such
    // a segment needs a place of its own at the end.
    segments[0].start = std::numeric_limits<double>::quiet_NaN();
    segments[2].track = "system";
    segments[4].track = "microphone";
    auto script = std::make_shared<Script>();
    fixing(transcriptOf(std::move(segments)), askingScript(script));
    ASSERT_EQ(script->asked(), 1u);
    // 'middle' is stored last, so in stored order nothing would follow the marked word. Finding
    // 'system words' after it shows that the neighbours come from the sorted order.
    EXPECT_NE(script->prompts[0].find("Passage: earlier words [[cube]] system words"), std::string::npos)
        << script->prompts[0];
    EXPECT_NE(script->prompts[0].find("Meeting title: Standup"), std::string::npos);
}

TEST(WordFixComputation, ScreenTextComesFromAroundThePlace) {
    const auto keyframe = [](double start, double end, std::string line) {
        // Values in braces are evaluated from left to right, so the id is built from `line` before
        // `line` is moved into the text.
        return ScreenKeyframe{"K" + line, start, end, std::vector<ScreenTextLine>{{std::move(line), 0, 0, 1, 1, 0.9f}},
                              std::nullopt, std::nullopt};
    };
    ScreenContextRecord screen;
    // The window is one second to either side of the word's midpoint: 0.75 s gives -0.25 to 1.75
    // s. The frame at 2.2 s lies inside the segment but outside that window, so it would appear
    // only if the whole segment were used.
    screen.frames = {keyframe(0.5, 1.0, "kubectl apply"), keyframe(2.2, 2.5, "later slide"),
                     keyframe(20, 21, "far away")};
    // 'cube' at 0.6-0.9 s looks at -0.25-1.75 s, not at the whole of its
    // segment (0-2.7 s); 'cube' at 10.6-10.9 s finds no screen text.
    const Transcript transcript = transcriptOf({timedSegment("s0", "we run cube and then some more talk here", 0),
                                                timedSegment("s1", "we run cube here", 10)});
    auto script = std::make_shared<Script>();
    WordFixStage::fix(transcript,
                      {.title = "Standup",
                       .corrections = {},
                       .terms = cubeTerm,
                       .preservingTermsFrom = std::nullopt,
                       .screenContext = screen,
                       .env = testsupport::testEnv()},
                      askingScript(script),
                      nullptr);
    ASSERT_EQ(script->asked(), 2u);
    EXPECT_NE(script->prompts[0].find("\"kubectl apply\""), std::string::npos) << script->prompts[0];
    EXPECT_EQ(script->prompts[0].find("far away"), std::string::npos);
    EXPECT_EQ(script->prompts[0].find("later slide"), std::string::npos);
    // The second window runs from 9.75 to 11.75 s and meets no frame. The screen part of the
    // prompt is then left out entirely instead of standing there empty.
    EXPECT_EQ(script->prompts[1].find("Nearby screen"), std::string::npos) << script->prompts[1];
}

TEST(WordFixComputation, WithoutAModelThePlacesStayAndTheNoteSaysWhy) {
    const auto computed = fixing(cubes(2), WordFixDependencies::none());
    EXPECT_EQ(computed.asked, 0);
    EXPECT_EQ(computed.counts.terms, 0);
    // The reason comes from the dependencies without a model, and the note repeats it word for
    // word after its own opening.
    EXPECT_EQ(computed.unavailable, std::optional<std::string>("No model was given."));
    EXPECT_EQ(computed.notes,
              std::vector<std::string>{"The word list's often-heard-as phrases were not checked: No model was given."});
    EXPECT_FALSE(computed.termChecksComplete);
}

TEST(WordFixComputation, NormalizedCollapsesSpaceAndCase) {
    // Space at both ends is dropped, and the inner run of blanks and a tab becomes a single space.
    EXPECT_EQ(WordFixStage::normalized("  New \t YORK\n"), "new york");
    EXPECT_EQ(WordFixStage::normalized(""), "");
}

}  // namespace WordFixComputationTests
}  // namespace auren
