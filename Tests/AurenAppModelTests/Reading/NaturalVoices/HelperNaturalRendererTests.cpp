/*
 * Renders parts through a `Rig` whose scripted tool takes the helper's place. Keys set on the tool
 * before a render, such as "stderr", "code" and "hold", shape how it behaves, and what it
 * recorded, such as "calls" and "pid", is read back afterwards. The tests drive the main loop
 * themselves, so a state is checked only after `runUntilIdle`, `pumpUntil` or `run` has let the
 * pending work through. Two things must be given back at the end of a render: its scratch folder
 * and the gate that admits one helper at a time.
 */
#include "AurenAppModel/Reading/NaturalVoices/HelperNaturalRenderer.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "NaturalVoicesHarness.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace HelperNaturalRendererTests {

using NaturalVoicesHarness::Rig;
using Settings = ReadingAudioRenderer::Settings;

// The parameters are taken by value because they then live in the coroutine's frame: a renderer
// made inside the call expression stays alive until the render has ended.
Task<RenderedAudio> renderPart(std::shared_ptr<HelperNaturalRenderer> renderer, ReadingAudioRequest part,
                               std::optional<Settings> saved) {
    co_return co_await renderer->render(std::move(part), std::move(saved));
}

// Turns a finished task into one comparable string: "no error" when `get` returns, "cancelled"
// after a cancellation, otherwise the failure's message.
std::string outcome(const LaunchedTask<RenderedAudio>& task) {
    return testsupport::thrownMessage([&] { task.get(); });
}

TEST(HelperNaturalRendererTests, theHelperGetsItsArgumentsAndTheTextAndTheOutputsLengthComesBack) {
    Rig rig;
    // 12000 frames at 24000 frames a second give the duration of 12000 / 24000 = 0.5 s expected
    // below.
    rig.tool.writesAudio(12000, 24000);
    const auto rendered = rig.loop.run(renderPart(rig.renderer(), rig.part(), std::nullopt));
    const RenderedAudio audio = rendered.get();
    EXPECT_EQ(audio.url, rig.scratch.path / "part.caf");
    EXPECT_EQ(audio.frameCount, 12000);
    EXPECT_EQ(audio.sampleRate, 24000);
    EXPECT_DOUBLE_EQ(audio.duration, 0.5);

    const std::vector<std::string> calls = rig.tool.calls();
    // An assertion that ends the test, since `calls[6]` would read past the end of a shorter list.
    ASSERT_EQ(calls.size(), 11u);
    // The folder's full name is not known beforehand, so it is taken from the argument after
    // "--scratch-directory", checked for its parent and prefix, and then used to build the whole
    // expected list.
    const std::filesystem::path folder = calls[6];
    EXPECT_EQ(folder.parent_path(), rig.scratch.temporary());
    EXPECT_TRUE(folder.filename().string().starts_with("auren-natural-"));
    EXPECT_EQ(calls, (std::vector<std::string>{"say", "--voice", "pocket:en:alba", "--text-file",
                                               (folder / "part.txt").string(), "--scratch-directory",
                                               folder.string(), "--output", (rig.scratch.path / "part.caf").string(),
                                               "--parent-pid", std::to_string(::getpid())}));
    // The spoken text reaches the tool through the file named by "--text-file"; it does not appear
    // among the arguments.
    EXPECT_EQ(rig.tool.read("text"), "Hello there.");
    // The folder goes shortly after the render returned, and the gate is free.
    EXPECT_TRUE(rig.loop.pumpUntil([&] { return rig.scratch.helperFolders().empty() && rig.helpers.folders().empty(); }));
    EXPECT_FALSE(rig.gate->isBusy());
}

TEST(HelperNaturalRendererTests, savedSettingsAndTheRateAreSpelledForTheTool) {
    struct Case {
        std::optional<Settings> saved;
        std::optional<float> rate;
        std::vector<std::string> tail;
    };
    // No saved settings add no flags at all, while empty settings spell out all three with their
    // defaults: check on, an empty fallback voice, spoken form off. The rate comes last and is
    // written in short form, so 0.8F becomes "0.8" and 1.0F keeps its decimal as "1.0".
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, {}},
        {Settings{{"check", "off"}}, std::nullopt, {"--check", "off", "--fallback-voice", "", "--spoken-form", "off"}},
        {Settings{{"check", "on"}, {"fallbackVoice", "espeak-ng:en"}, {"spokenForm", "on"}},
         1.0F,
         {"--check", "on", "--fallback-voice", "espeak-ng:en", "--spoken-form", "on", "--rate", "1.0"}},
        {Settings{}, std::nullopt, {"--check", "on", "--fallback-voice", "", "--spoken-form", "off"}},
        {std::nullopt, 0.8F, {"--rate", "0.8"}},
    };
    for (const Case& each : cases) {
        const std::vector<std::string> arguments =
            HelperNaturalRenderer::arguments({"pocket:en:alba", "/tmp/f", "/tmp/o.caf", 42, each.saved, each.rate});
        // Keeps `begin() + 11` below within the vector.
        ASSERT_GE(arguments.size(), 11u);
        EXPECT_EQ(arguments[10], "42");
        // The first eleven arguments are the fixed ones, ending with the parent's pid at index 10,
        // so the optional ones start at 11.
        EXPECT_EQ(std::vector<std::string>(arguments.begin() + 11, arguments.end()), each.tail);
    }
}

TEST(HelperNaturalRendererTests, theSettingsOfANewReadingFollowTheCheckVariable) {
    struct Case {
        std::optional<std::string> variable;
        std::string check;
    };
    // Only the exact text "0" turns the check off. An unset variable, an empty one and "00" all
    // leave it on.
    for (const Case& each : std::vector<Case>{{std::nullopt, "on"}, {"0", "off"}, {"1", "on"}, {"", "on"}, {"00", "on"}}) {
        Rig rig;
        HelperNaturalRenderer::Request request = rig.request();
        if (each.variable) request.environment["AUREN_NATURAL_CHECK"] = *each.variable;
        const HelperNaturalRenderer renderer(request);
        // The fallback voice follows the language of the voice asked for: "pocket:fr:estelle"
        // gives "espeak-ng:fr".
        EXPECT_EQ(renderer.renderSettings("pocket:fr:estelle"),
                  (Settings{{"check", each.check}, {"fallbackVoice", "espeak-ng:fr"}, {"spokenForm", "on"}}))
            << each.variable.value_or("unset");
    }
    Rig rig;
    // A system voice has no natural-voice settings to save, so the result is empty rather than a
    // set of defaults.
    EXPECT_EQ(rig.renderer()->renderSettings("espeak-ng:en"), std::nullopt);
}

TEST(HelperNaturalRendererTests, failuresNameTheirCause) {
    struct Case {
        std::string name;
        std::optional<std::string> voice;
        std::string stderrText;
        int code;
        std::string message;
        bool launched;
    };
    // The first three rows are refused before a launch, so their code and stderr play no part. In
    // the fourth, the note and the trailing blank line are passed over and "Error: " is cut off,
    // which leaves "The voice broke." Without an error line the message falls back to the exit
    // code.
    const std::vector<Case> cases = {
        {"no voice", std::nullopt, "", 0, "A natural voice must be named.", false},
        {"a system voice", "espeak-ng:en", "", 0, "Speech voice is unavailable: espeak-ng:en", false},
        {"a pack not installed", "pocket:fr:estelle", "", 0,
         "The French natural voices are not installed. Download them in Settings › Reading, then try again.", false},
        {"the tool's error", "pocket:en:alba", "Note: paragraph 1\nError: The voice broke.\n\n", 1, "The voice broke.",
         true},
        {"a silent end", "pocket:en:alba", "", 143, "The natural voice stopped (code 143).", true},
    };
    for (const Case& each : cases) {
        Rig rig;
        rig.tool.set("stderr", each.stderrText);
        rig.tool.set("code", std::to_string(each.code));
        if (!each.launched) {
            // A refused voice never waits for the gate: it is held here.
            auto holder = rig.loop.start(rig.gate->acquire());
            rig.loop.main->runUntilIdle();
        }
        const auto rendered = rig.loop.run(renderPart(rig.renderer(), rig.part(each.voice), std::nullopt));
        EXPECT_EQ(outcome(rendered), each.message) << each.name;
        EXPECT_EQ(rig.tool.has("calls"), each.launched) << each.name;
        // In the refused rows the gate is still busy because `holder` has it; in the launched rows
        // the render must have released it, even though it failed.
        EXPECT_EQ(rig.gate->isBusy(), !each.launched) << each.name;
        EXPECT_TRUE(rig.loop.pumpUntil([&] { return rig.scratch.helperFolders().empty(); })) << each.name;
    }
}

TEST(HelperNaturalRendererTests, aCancelledRenderStopsItsHelperAndKillsItIfItStaysOn) {
    struct Case {
        std::string name;
        std::string trap;
        std::vector<int> signals;
    };
    // The second row guards against trusting the exit code: a helper that answers SIGTERM by
    // exiting with 0 must still end as "cancelled", not as a finished render.
    const std::vector<Case> cases = {
        {"ends at SIGTERM", "", {SIGTERM}},
        {"ends with 0 at SIGTERM", "term-exits-0", {SIGTERM}},
        {"ignores SIGTERM", "ignore-term", {SIGTERM, SIGKILL}},
    };
    for (const Case& each : cases) {
        Rig rig;
        rig.tool.writesAudio(100, 24000);
        rig.tool.set("hold");
        if (!each.trap.empty()) rig.tool.set(each.trap);
        const auto rendered = rig.loop.start(renderPart(rig.renderer(), rig.part(), std::nullopt));
        // Both conditions are needed: the tool has written its pid, so it is really running, and
        // the helper is registered, so the cancellation has a process to signal.
        ASSERT_TRUE(rig.loop.pumpUntil([&] { return rig.tool.has("pid") && rig.helpers.helperCount() == 1; }));
        rendered.cancel();
        // The loop is not pumped between `cancel` and this line, so SIGTERM has to be sent within
        // the `cancel` call itself.
        EXPECT_EQ(rig.signals.signals(), std::vector<int>{SIGTERM}) << each.name;
        // The forced stop comes only after the grace period, and only to a
        // helper that still runs.
        if (each.trap == "ignore-term") {
            // 4900 ms stays just short of the grace period. The 100 ms added below complete five
            // seconds, and only then may SIGKILL follow.
            rig.killClock->advance(std::chrono::milliseconds(4900));
            rig.loop.main->runUntilIdle();
            EXPECT_FALSE(rendered.isFinished()) << each.name;
            rig.killClock->advance(std::chrono::milliseconds(100));
        }
        ASSERT_TRUE(rig.loop.pumpUntil([&] { return rendered.isFinished(); })) << each.name;
        // Moves well past the grace period after the render has finished. A kill timer left
        // running would add a SIGKILL to the signals compared below, which must stay at one
        // SIGTERM in the first two rows.
        rig.killClock->advance(std::chrono::seconds(10));
        EXPECT_EQ(outcome(rendered), "cancelled") << each.name;
        EXPECT_EQ(rig.signals.signals(), each.signals) << each.name;
        EXPECT_EQ(rig.helpers.helperCount(), 0u) << each.name;
        EXPECT_FALSE(rig.gate->isBusy()) << each.name;
        EXPECT_TRUE(rig.loop.pumpUntil([&] { return rig.scratch.helperFolders().empty(); })) << each.name;
    }
}

TEST(HelperNaturalRendererTests, aRenderCancelledBeforeItLaunchesStartsNoHelper) {
    Rig rig;
    // With the gate taken, the render below can get no further than waiting for it, which is where
    // the cancellation finds it.
    auto holder = rig.loop.start(rig.gate->acquire());
    rig.loop.main->runUntilIdle();
    const auto rendered = rig.loop.start(renderPart(rig.renderer(), rig.part(), std::nullopt));
    rig.loop.main->runUntilIdle();
    rendered.cancel();
    ASSERT_TRUE(rig.loop.pumpUntil([&] { return rendered.isFinished(); }));
    EXPECT_EQ(outcome(rendered), "cancelled");
    EXPECT_FALSE(rig.tool.has("calls"));
    // This gives back the holder's own turn. The gate is free at once, which shows that the
    // cancelled render left no place in the queue to be served.
    rig.gate->release();
    EXPECT_FALSE(rig.gate->isBusy());
}

TEST(HelperNaturalRendererTests, twoRendersRunOneAfterTheOther) {
    Rig rig;
    rig.tool.writesAudio(100, 24000);
    rig.tool.set("hold");
    const auto renderer = rig.renderer();
    const auto first = rig.loop.start(renderPart(renderer, rig.part(), std::nullopt));
    // A destination of its own makes the second launch recognisable in the recorded arguments.
    ReadingAudioRequest other = rig.part();
    other.destination = rig.scratch.path / "other.caf";
    const auto second = rig.loop.start(renderPart(renderer, other, std::nullopt));
    ASSERT_TRUE(rig.loop.pumpUntil([&] { return rig.tool.has("pid"); }));
    // Gives the second render every chance to go on before the counts are taken. One pid and one
    // folder show that it waits for the gate before it even makes its folder.
    rig.loop.main->runUntilIdle();
    EXPECT_EQ(rig.launcher->runningPIDs().size(), 1u);
    EXPECT_EQ(rig.helpers.folders().size(), 1u);
    rig.tool.clear("hold");
    ASSERT_TRUE(rig.loop.pumpUntil([&] { return first.isFinished() && second.isFinished(); }));
    EXPECT_EQ(outcome(first), "no error");
    EXPECT_EQ(outcome(second), "no error");
    // Index 8 is the output path. Finding the second destination there shows that the second
    // render launched last.
    EXPECT_EQ(rig.tool.calls()[8], other.destination.string());
}

TEST(HelperNaturalRendererTests, stoppingAllAtTheEndTerminatesEveryHelperAndRefusesNewFolders) {
    Rig rig;
    rig.tool.set("hold");
    // Two renderers with gates of their own, so that two helpers run.
    HelperNaturalRenderer::Request second = rig.request();
    second.gate = NaturalVoiceHelperGate::make();
    const auto one = rig.loop.start(renderPart(rig.renderer(), rig.part(), std::nullopt));
    ReadingAudioRequest otherPart = rig.part();
    otherPart.destination = rig.scratch.path / "other.caf";
    const auto two =
        rig.loop.start(renderPart(std::make_shared<HelperNaturalRenderer>(second), otherPart, std::nullopt));
    ASSERT_TRUE(rig.loop.pumpUntil([&] { return rig.helpers.helperCount() == 2; }));
    std::vector<std::int32_t> running = rig.launcher->runningPIDs();
    // The vectors are compared element by element, and `stopAll` is expected to return its pids in
    // ascending order.
    std::sort(running.begin(), running.end());
    EXPECT_EQ(rig.scratch.helperFolders().size(), 2u);

    EXPECT_EQ(rig.helpers.stopAll(true), running);
    // Checked without pumping the loop: at the app's end nothing may run afterwards, so the
    // folders must be gone when `stopAll` returns.
    EXPECT_TRUE(rig.scratch.helperFolders().empty());
    ASSERT_TRUE(rig.loop.pumpUntil([&] { return one.isFinished() && two.isFinished(); }));
    // These tasks were not cancelled themselves; their helpers were stopped from outside, so they
    // report the exit code and not "cancelled".
    EXPECT_EQ(outcome(one), "The natural voice stopped (code 143).");
    EXPECT_EQ(outcome(two), "The natural voice stopped (code 143).");
    bool made = false;
    // Once stopped, `makeFolder` refuses before it calls the function it was given, so `made`
    // stays false and nothing is left on disk.
    EXPECT_EQ(testsupport::thrownMessage([&] {
                  rig.helpers.makeFolder([&] {
                      made = true;
                      return rig.scratch.path / "never";
                  });
              }),
              "cancelled");
    EXPECT_FALSE(made);
    // A render started after the stop meets the same refusal and ends as "cancelled", though
    // nobody cancelled it.
    const auto later = rig.loop.run(renderPart(rig.renderer(), rig.part(), std::nullopt));
    EXPECT_EQ(outcome(later), "cancelled");
    EXPECT_TRUE(rig.loop.pumpUntil([&] { return rig.scratch.helperFolders().empty(); }));
}

}  // namespace HelperNaturalRendererTests
}  // namespace auren
