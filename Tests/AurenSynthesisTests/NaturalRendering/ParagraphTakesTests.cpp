/*
 * Checks how ParagraphTakes settles on the audio of one block: a first take, a retake when that
 * fails or is heard badly, then the system voice when neither will do. TakesRig joins it to
 * scripted services and a stepping clock, and the main test runs a table of scripts through it,
 * comparing samples, seeds, events, statistics and log lines. Hearings are used up in order, first
 * for the natural takes and then for the system voice, so their order in a script decides what
 * each one judges. The remaining tests cover the margin between voices, a missing checker and
 * cancellation.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenSynthesis/NaturalRendering/ParagraphTakes.hpp"
#include "AurenSynthesis/Voices/NaturalVoiceCatalog.hpp"
#include "NaturalRenderingTestSupport.hpp"

namespace auren {
namespace ParagraphTakesTests {

using namespace NaturalRenderingTestSupport;
namespace Events = NaturalSpeechEvents;

// Ten words; the hearings below get some of them wrong.
constexpr const char* said = "the quiet river ran past the old mill at dawn";

// The text heard with its first `wrong` words misheard.
std::string misheard(int wrong) {
    // Must match `said` word for word; otherwise misheard(0) would already contain errors and each
    // rate below would shift.
    const std::vector<std::string> words{"the", "quiet", "river", "ran", "past", "the", "old", "mill", "at", "dawn"};
    std::string text;
    for (int index = 0; index < 10; ++index) {
        if (!text.empty()) text += " ";
        // Replaces words one for one, so the word count stays at ten and the rate is wrong / 10.
        // misheard(3) gives "zebra zebra zebra ran past the old mill at dawn", a rate of 0.3.
        text += index < wrong ? "zebra" : words[static_cast<std::size_t>(index)];
    }
    return text;
}

// Has the same value as the backend's unscripted answer, so a test that queues no takes gets this
// audio from every call.
const std::vector<float> take1 = tone(0.1F);
const std::vector<float> take2 = tone(0.2F);
// Must equal the default reading of ScriptedFallback, because results are compared with it to see
// that the system voice was used.
const std::vector<float> systemVoice = tone(0.9F);

// Ten words expected and ten heard, which fits hearings made from `said` and misheard() alone.
SpeechChunkCheck::Verdict verdict(bool passed, double rate) { return SpeechChunkCheck::Verdict{passed, rate, 10, 10}; }

// Every call timed on the workers takes 0.25 s of this clock.
SystemEnv quarterSecondClock() {
    // Each reading of the clock returns the current tick times 250 ms and moves on by one: 0, 250,
    // 500 and so on. A call timed by one reading before and one after therefore lasts 0.25 s,
    // however long it really took. The counter is shared, so copies of the environment continue
    // the same sequence.
    SystemEnv env = SystemEnv::system();
    auto ticks = std::make_shared<std::atomic<std::int64_t>>(0);
    env.bootNow = [ticks] { return BootClock::time_point(std::chrono::milliseconds(250) * ticks->fetch_add(1)); };
    return env;
}

// `takes` must stay the last member: members are initialized in the order of their declaration,
// and its constructor is given the environment and the three services declared above it.
struct TakesRig {
    explicit TakesRig(bool withChecker = true)
        : takes(ParagraphTakes::Services{backend, withChecker ? checker : nullptr, fallback,
                                         [this](const NaturalSpeechEvent& event) { events.push_back(event); }},
                env) {}

    ParagraphTakes::Block block(NaturalVoicePack pack = NaturalVoicePack::english) const {
        // The block's index is 2, counted from zero, and appears as paragraph 3 in events and
        // logs. The fallback voice differs from the one ScriptedFallback proposes, so a test can
        // see that the block's own choice is passed on.
        return ParagraphTakes::Block{said, {"para graph"}, 2,
                                     NaturalVoiceCatalog::defaultVoice(pack), std::string("flite:awb")};
    }

    MainThread thread;
    SystemEnv env = quarterSecondClock();
    std::shared_ptr<ScriptedBackend> backend = std::make_shared<ScriptedBackend>();
    std::shared_ptr<ScriptedChecker> checker = std::make_shared<ScriptedChecker>();
    std::shared_ptr<ScriptedFallback> fallback = std::make_shared<ScriptedFallback>();
    std::vector<NaturalSpeechEvent> events;
    ParagraphTakes takes;
};

// Leaves the paragraph count and the audio seconds at their defaults, so comparing with it also
// demands that ParagraphTakes does not touch them.
NaturalSpeechStats counted(double synthesis, double check, std::int64_t rerenders = 0, std::int64_t fallbacks = 0,
                           std::int64_t kept = 0) {
    NaturalSpeechStats stats;
    stats.synthesisSeconds = synthesis;
    stats.checkSeconds = check;
    stats.rerenders = rerenders;
    stats.fallbacks = fallbacks;
    stats.keptNatural = kept;
    return stats;
}

struct TakesCase {
    const char* name;
    // Whether checks are on when the block starts; `checkingAfter` is the same flag once it has
    // ended. They differ only where the checker turns out not to know the language.
    bool checking;
    NaturalVoicePack pack;
    std::vector<TakeStep> takes;
    // The number of hearings is also the number of checker calls expected, so a row must list
    // exactly as many as the block uses. Silent and failed takes use none.
    std::vector<HearingStep> hearings;
    std::vector<std::uint64_t> seeds;
    std::vector<NaturalSpeechEvent> events;
    std::vector<float> result;
    NaturalSpeechStats stats;
    std::vector<std::string> logs;
    bool checkingAfter;
};

constexpr std::uint64_t s1 = ParagraphTakes::firstSeed;
constexpr std::uint64_t s2 = ParagraphTakes::secondSeed;
constexpr auto en = NaturalVoicePack::english;

// Pins both values as literals, so a changed constant fails here and not only in audio that sounds
// different. They differ in their last byte alone, which is enough to give the retake another
// seed.
TEST(ParagraphTakes, TheSeedsAreTheBytesOfTheirNames) {
    EXPECT_EQ(ParagraphTakes::firstSeed, 0x4D55524D454C5F31ULL);   // "MURMEL_1"
    EXPECT_EQ(ParagraphTakes::secondSeed, 0x4D55524D454C5F32ULL);  // "MURMEL_2"
}

TEST(ParagraphTakes, ChoosesTheAudioOfABlockAndReportsEveryDecision) {
    // The system voice wins only when its rate is lower by the margin of 0.15: against 0.3, a rate
    // of 0.1 replaces the take and 0.2 does not. Of two natural takes the lower rate is kept, and
    // the first one on a tie. Times add up in steps of 0.25 s, so two takes and three hearings
    // give 0.5 and 0.75; failed calls count too, but the system voice's reading does not. An
    // unheard system voice is logged with the rate -1.
    const std::vector<TakesCase> cases{
        {"checks off: the first take, never heard", false, en, {take(take1)}, {}, {s1}, {}, take1, counted(0.25, 0), {},
         false},
        {"checks off: two silent takes go to the system voice, unheard", false, en, {silentTake(), silentTake()}, {}, {s1, s2},
         {Events::FellBack{3, "Kal", "the voice made no sound"}}, systemVoice, counted(0.5, 0, 1, 1),
         {"Paragraph 3 read by Kal instead"}, false},
        {"a take heard right at once", true, en, {take(take1)}, {heard(said)}, {s1},
         {Events::Checked{3, 1, verdict(true, 0), 0.25}}, take1, counted(0.25, 0.25), {}, true},
        {"0.4 then 0.3: the system voice at 0.1 replaces the better take", true, en, {take(take1), take(take2)},
         {heard(misheard(4)), heard(misheard(3)), heard(misheard(1))}, {s1, s2},
         {Events::Checked{3, 1, verdict(false, 0.4), 0.25}, Events::Checked{3, 2, verdict(false, 0.3), 0.25},
          Events::FellBack{3, "Kal", "it was heard with 30% of its words wrong, Kal with 10%"}},
         systemVoice, counted(0.5, 0.75, 1, 1),
         {"Paragraph 3 failed its check (take 1, WER 0.400000)", "Paragraph 3 failed its check (take 2, WER 0.300000)",
          "Paragraph 3 read by Kal instead"},
         true},
        {"0.4 then 0.3: the system voice at 0.2 is not better by the margin", true, en, {take(take1), take(take2)},
         {heard(misheard(4)), heard(misheard(3)), heard(misheard(2))}, {s1, s2},
         {Events::Checked{3, 1, verdict(false, 0.4), 0.25}, Events::Checked{3, 2, verdict(false, 0.3), 0.25},
          Events::KeptNatural{3, "Kal", 0.3, 0.2}},
         take2, counted(0.5, 0.75, 1, 0, 1),
         {"Paragraph 3 failed its check (take 1, WER 0.400000)", "Paragraph 3 failed its check (take 2, WER 0.300000)",
          "Paragraph 3 keeps the natural voice: Kal heard with WER 0.200000"},
         true},
        {"equal rates keep the first take", true, en, {take(take1), take(take2)},
         {heard(misheard(3)), heard(misheard(3)), heard(misheard(2))}, {s1, s2},
         {Events::Checked{3, 1, verdict(false, 0.3), 0.25}, Events::Checked{3, 2, verdict(false, 0.3), 0.25},
          Events::KeptNatural{3, "Kal", 0.3, 0.2}},
         take1, counted(0.5, 0.75, 1, 0, 1),
         {"Paragraph 3 failed its check (take 1, WER 0.300000)", "Paragraph 3 failed its check (take 2, WER 0.300000)",
          "Paragraph 3 keeps the natural voice: Kal heard with WER 0.200000"},
         true},
        {"the voice fails once and the retake passes: only a log line", true, en,
         {failingTake("The engine stalled."), take(take2)}, {heard(said)}, {s1, s2},
         {Events::Checked{3, 2, verdict(true, 0), 0.25}}, take2, counted(0.5, 0.25, 1),
         {"Natural voice failed on paragraph 3, take 1"}, true},
        {"a language the checker cannot hear: used unchecked, checks off", true, NaturalVoicePack::french,
         {take(take1)}, {cannotCheck()}, {s1}, {Events::CheckUnavailable{"fr"}}, take1, counted(0.25, 0.25), {}, false},
        {"the checker fails: the take is used unchecked, no retake", true, en, {take(take1)},
         {checkError("The recognizer stopped.")}, {s1}, {Events::CheckFailed{3, "The recognizer stopped."}}, take1,
         counted(0.25, 0.25), {"Paragraph check failed to run: The recognizer stopped."}, true},
        {"the system voice heard as nothing keeps the natural take", true, en, {take(take1), take(take2)},
         {heard(misheard(4)), heard(misheard(3)), cannotCheck()}, {s1, s2},
         {Events::Checked{3, 1, verdict(false, 0.4), 0.25}, Events::Checked{3, 2, verdict(false, 0.3), 0.25},
          Events::KeptNatural{3, "Kal", 0.3, std::nullopt}},
         take2, counted(0.5, 0.75, 1, 0, 1),
         {"Paragraph 3 failed its check (take 1, WER 0.400000)", "Paragraph 3 failed its check (take 2, WER 0.300000)",
          "Paragraph 3 keeps the natural voice: Kal heard with WER -1.000000"},
         true},
        {"the system voice's check fails: the natural take stays", true, en, {take(take1), take(take2)},
         {heard(misheard(4)), heard(misheard(3)), checkError("The recognizer stopped.")}, {s1, s2},
         {Events::Checked{3, 1, verdict(false, 0.4), 0.25}, Events::Checked{3, 2, verdict(false, 0.3), 0.25},
          Events::KeptNatural{3, "Kal", 0.3, std::nullopt}},
         take2, counted(0.5, 0.75, 1, 0, 1),
         {"Paragraph 3 failed its check (take 1, WER 0.400000)", "Paragraph 3 failed its check (take 2, WER 0.300000)",
          "System voice check failed to run: The recognizer stopped.",
          "Paragraph 3 keeps the natural voice: Kal heard with WER -1.000000"},
         true},
        {"a failed check, then a silent retake: the reason is the last take's", true, en, {take(take1), silentTake()},
         {heard(misheard(4)), heard(misheard(1))}, {s1, s2},
         {Events::Checked{3, 1, verdict(false, 0.4), 0.25},
          Events::FellBack{3, "Kal", "the voice made no sound, Kal with 10%"}},
         systemVoice, counted(0.5, 0.5, 1, 1),
         {"Paragraph 3 failed its check (take 1, WER 0.400000)", "Paragraph 3 read by Kal instead"}, true},
    };
    for (const TakesCase& test : cases) {
        SCOPED_TRACE(test.name);
        TakesRig rig;
        for (const TakeStep& step : test.takes) rig.backend->add(step);
        for (const HearingStep& step : test.hearings) rig.checker->add(step);
        ParagraphTakes::RenderState state;
        state.checking = test.checking;
        // Has to exist before the block runs, since it is what collects the log lines compared
        // below.
        const LogCapture log;
        // The task writes through the pointer to `state`, which is fine here because run() returns
        // only after pumping the task to its end.
        const std::vector<float> samples = rig.thread.run(rig.takes.paragraph(rig.block(test.pack), &state));

        EXPECT_EQ(samples, test.result);
        EXPECT_EQ(rig.backend->seeds(), test.seeds);
        EXPECT_EQ(rig.events, test.events);
        EXPECT_EQ(state.stats, test.stats);
        EXPECT_EQ(log.messages("reading"), test.logs);
        EXPECT_EQ(state.checking, test.checkingAfter);
        // Catches hearings left in the queue as well as extra ones, which the scripted checker
        // would answer with an error.
        EXPECT_EQ(rig.checker->callCount(), test.hearings.size());
        const std::string language = test.pack == NaturalVoicePack::french ? "fr" : "en";
        // With checks switched off by the caller the language has not been refused, so canCheck
        // stays true although `checking` is false. After the French refusal both are false.
        EXPECT_EQ(rig.takes.canCheck(language), test.checkingAfter || !test.checking);
        for (const ScriptedChecker::Call& call : rig.checker->calls()) {
            EXPECT_EQ(call.sampleRate, 24000);
            EXPECT_EQ(call.language, language);
        }
        for (const ScriptedBackend::Call& call : rig.backend->calls()) EXPECT_EQ(call.text, said);
        // The system voice is read in two situations: when its audio is used, and when it was
        // compared and lost. Both must show exactly one reading.
        const bool fellBack = test.result == systemVoice || test.stats.keptNatural > 0;
        ASSERT_EQ(rig.fallback->calls().size(), fellBack ? 1U : 0U);
        if (fellBack) {
            const ScriptedFallback::Call call = rig.fallback->calls()[0];
            EXPECT_EQ(call.text, said);
            // The voice named in the block, not the "flite:kal" that the fallback would propose
            // for English.
            EXPECT_EQ(call.voice, "flite:awb");
            EXPECT_EQ(call.language, language);
            EXPECT_EQ(call.sampleRate, 24000);
        }
    }
}

TEST(ParagraphTakes, ASystemVoiceBetterByExactlyTheMarginReplacesTheNaturalTake) {
    // Twenty words: 7 wrong is 0.35, 4 wrong is 0.2, and 0.35 - 0.15 rounds to just below 0.2.
    const std::string twenty = std::string(said) + " " + said;
    // Puts the errors in the first ten words and adds an untouched second half, so 7 wrong words
    // count as 7 / 20 = 0.35.
    const auto wrong = [&](int count) { return misheard(count) + " " + said; };
    TakesRig rig;
    // In order: the first take, the retake, the system voice. No takes are queued, so both natural
    // ones are the same 0.1 tone and tie at 0.35.
    for (const int count : {7, 7, 4}) rig.checker->add(heard(wrong(count)));
    ParagraphTakes::Block block = rig.block();
    block.text = twenty;
    ParagraphTakes::RenderState state;
    state.checking = true;
    // In doubles, 0.2 is slightly greater than 0.35 - 0.15, so a plain comparison would keep the
    // natural take. The expected result shows that a difference of exactly the margin still
    // counts.
    EXPECT_EQ(rig.thread.run(rig.takes.paragraph(block, &state)), systemVoice);
    ASSERT_EQ(rig.events.size(), 3U);
    // An exact comparison works because 7.0 / 20 rounds to the same double as the literal 0.35.
    EXPECT_EQ(std::get<Events::Checked>(rig.events[0]).verdict.wordErrorRate, 0.35);
    EXPECT_EQ(rig.events[2], NaturalSpeechEvent(Events::FellBack{
                                 3, "Kal", "it was heard with 35% of its words wrong, Kal with 20%"}));
}

TEST(ParagraphTakes, WithoutACheckerTakesAreNeverHeardAndTheSystemVoiceIsNotChecked) {
    TakesRig rig(false);
    rig.backend->add(silentTake());
    rig.backend->add(failingTake("The engine stalled."));
    ParagraphTakes::RenderState state;
    // Checks are asked for, yet the rig passed no checker, so the flag alone must not lead to a
    // hearing.
    state.checking = true;
    EXPECT_EQ(rig.thread.run(rig.takes.paragraph(rig.block(), &state)), systemVoice);
    EXPECT_EQ(rig.checker->callCount(), 0U);
    // The first take was silent and the second failed, and the reason names the second: the last
    // take decides the wording. With nothing to compare, the system voice is used without a
    // margin.
    EXPECT_EQ(rig.events, (std::vector<NaturalSpeechEvent>{
                              Events::FellBack{3, "Kal", "the voice failed (The engine stalled.)"}}));
}

TEST(ParagraphTakes, CancellingWhileTheVoiceOrTheCheckerWorksEndsTheBlockWithoutRetakeOrFallback) {
    for (const bool inChecker : {false, true}) {
        SCOPED_TRACE(inChecker ? "in the checker" : "in the backend");
        TakesRig rig;
        if (inChecker) {
            // Without the wait this step would mean that the language cannot be checked. The gate
            // throws CancellationError first, so that answer is not reached.
            rig.checker->add(HearingStep{std::nullopt, std::nullopt, Ending::waitForStop});
        } else {
            rig.backend->add(take({}, Ending::waitForStop));
        }
        ParagraphTakes::RenderState state;
        state.checking = true;
        const auto running = rig.thread.start(rig.takes.paragraph(rig.block(), &state));
        // Calls are recorded before they are held, so a count of 1 means the block has reached the
        // scripted wait, or is just about to. Stopping the token ends the wait in either case.
        ASSERT_TRUE(rig.thread.pumpUntil([&] {
            return inChecker ? rig.checker->callCount() == 1 : rig.backend->callCount() == 1;
        }));
        running.cancel();
        ASSERT_TRUE(rig.thread.pumpUntil([&] { return running.isFinished(); }));
        EXPECT_THROW(running.get(), CancellationError);
        // One backend call in both variants: in the checker variant the unscripted take succeeded
        // and was being heard when the stop came.
        EXPECT_EQ(rig.backend->callCount(), 1U);
        EXPECT_TRUE(rig.fallback->calls().empty());
        // The cancelled hearing must not be reported as a failed check, although it reaches
        // ParagraphTakes as an exception just as a checker's error does.
        EXPECT_TRUE(rig.events.empty());
        EXPECT_EQ(state.stats.rerenders, 0);
    }
}

}  // namespace ParagraphTakesTests
}  // namespace auren
