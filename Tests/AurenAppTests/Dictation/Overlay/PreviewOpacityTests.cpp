/*
 * Runs PreviewOpacity against a real overlay, a settings store in a fresh home directory and a
 * timer moved by hand, so the two-second sample is tested without waiting. Slider wires these
 * together. A test calls change(), moves time with pass(), then reads the stored value, the
 * overlay's opacity and its labels. The overlay's contentToken is the shared state that tells
 * whether the sample or other content is on screen.
 */
#include <QLabel>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "AurenApp/Dictation/Overlay/DictationOverlay.hpp"
#include "AurenApp/Dictation/Overlay/PreviewOpacity.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "Support/TestEnv.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace PreviewOpacityTests {

using namespace std::chrono_literals;

struct Slider {
    // The comma expression creates the application and yields true. Members are initialised in
    // declaration order, so this must stay above the overlay, a widget that needs the application
    // to exist.
    bool applicationMade = (apptests::testApplication(), true);
    std::filesystem::path config =
        std::filesystem::path(apptests::AppDisplay::shared().freshHome("preview-opacity").at("HOME")) / "config";
    UserDefaults defaults{config, testsupport::testEnv()};
    DictationOverlay overlay;
    ManualExecutor main;
    // Shared with the hide timer inside opacity, so advancing it here makes that timer come due.
    std::shared_ptr<ManualTimer> timer = std::make_shared<ManualTimer>();
    bool busy = false;
    // Declared last because it refers to the members above: they are built before it and destroyed
    // after it. The isBusy lambda reads busy at each call, so a test can set it after
    // construction, but it holds `this`, so a Slider must stay where it was built.
    PreviewOpacity opacity{PreviewOpacity::Request{
        .overlay = overlay,
        .defaults = defaults,
        .hideTimer = {overlay, main, timer},
        .isBusy = [this] { return busy; },
    }};

    // The clock moves first and the executor is drained second, so work that a due timer queues on
    // main has run before this returns.
    void pass(std::chrono::milliseconds time) {
        timer->advance(time);
        main.runUntilIdle();
    }
    // A dictation preview of the caller's.
    void showDictation() {
        // A new token marks the content as no longer the sample's, so a sample's pending hide
        // leaves it alone.
        overlay.contentToken += 1;
        overlay.show(overlay.fill(DictationOverlay::Content{QStringLiteral("Listening"), std::nullopt,
                                                            QStringLiteral("dictated words"), false, true}));
    }
};

TEST(PreviewOpacity, TheStoredValueIsReadClampedWithItsDefault) {
    Slider slider;
    struct StoredCase {
        std::optional<nlohmann::json> stored;
        double read;
    };
    // Numbers are clamped to 0.3 through 1.0, so 0.1 reads as 0.3 and the integer 2 as 1.0. A
    // string or a boolean is not converted: "0.5" and true both read as the default 0.85, like an
    // absent key.
    for (const StoredCase& stored : std::vector<StoredCase>{
             {std::nullopt, 0.85}, {0.1, 0.3}, {2, 1.0}, {0.5, 0.5}, {"0.5", 0.85}, {true, 0.85}}) {
        SCOPED_TRACE(stored.stored ? stored.stored->dump() : "absent");
        if (stored.stored) {
            slider.defaults.set(PreviewOpacity::key, *stored.stored);
        } else {
            slider.defaults.remove(PreviewOpacity::key);
        }
        EXPECT_DOUBLE_EQ(slider.opacity.value(), stored.read);
    }
    EXPECT_EQ(PreviewOpacity::sampleTitle(0.85), QStringLiteral("Preview opacity 85 %"));
    EXPECT_EQ(PreviewOpacity::sampleTitle(0.3), QStringLiteral("Preview opacity 30 %"));
}

TEST(PreviewOpacity, AChangeIsStoredClampedAppliedAndSampledForTwoSeconds) {
    Slider slider;
    slider.opacity.change(0.1);
    EXPECT_EQ(slider.defaults.value(PreviewOpacity::key), nlohmann::json(0.3));
    // The tolerance is one step of an 8-bit opacity, since 0.3 may come back as 76/255, about
    // 0.298.
    EXPECT_NEAR(slider.overlay.opacity(), 0.3, 1.0 / 255);
    ASSERT_TRUE(slider.overlay.isShown());
    EXPECT_EQ(slider.overlay.titleLabel()->text(), QStringLiteral("Preview opacity 30 %"));
    EXPECT_EQ(slider.overlay.previewLabel()->text(),
              QStringLiteral("This is how the dictation preview looks over your windows."));
    EXPECT_TRUE(slider.overlay.levelView()->isHidden());
    // The sample remembers the token it was shown under; while the two are equal, the overlay
    // still holds the sample.
    EXPECT_EQ(slider.opacity.sampleToken(), slider.overlay.contentToken);

    // Moved again within the two seconds: the same sample, updated, for two
    // more seconds.
    slider.pass(1500ms);
    slider.opacity.change(2);
    EXPECT_EQ(slider.defaults.value(PreviewOpacity::key), nlohmann::json(1.0));
    EXPECT_EQ(slider.overlay.titleLabel()->text(), QStringLiteral("Preview opacity 100 %"));
    // This is 3000 ms after the first change but 1500 ms after the second, so the overlay is still
    // shown only if the second change restarted the two seconds. The next 500 ms complete them.
    slider.pass(1500ms);
    EXPECT_TRUE(slider.overlay.isShown());
    slider.pass(500ms);
    EXPECT_FALSE(slider.overlay.isShown());
    EXPECT_EQ(slider.opacity.sampleToken(), std::nullopt);
}

TEST(PreviewOpacity, TheSampleStaysHiddenOrGivesWayWhenOtherContentCounts) {
    {
        SCOPED_TRACE("new content came while the sample was shown");
        Slider slider;
        slider.opacity.change(0.6);
        slider.showDictation();
        slider.pass(2s);
        EXPECT_TRUE(slider.overlay.isShown());
        EXPECT_EQ(slider.overlay.titleLabel()->text(), QStringLiteral("Listening"));
    }
    {
        SCOPED_TRACE("a dictation preview is on screen");
        Slider slider;
        slider.showDictation();
        // An unchanged token shows that the change altered only the opacity and did not replace
        // the dictation's content.
        const int token = slider.overlay.contentToken;
        slider.opacity.change(0.4);
        EXPECT_NEAR(slider.overlay.opacity(), 0.4, 1.0 / 255);
        EXPECT_EQ(slider.overlay.contentToken, token);
        EXPECT_EQ(slider.overlay.titleLabel()->text(), QStringLiteral("Listening"));
        slider.pass(2s);
        EXPECT_TRUE(slider.overlay.isShown());
    }
    {
        SCOPED_TRACE("a dictation is under way");
        Slider slider;
        // Nothing is on screen here, so busy alone must hold the sample back while the opacity
        // still applies.
        slider.busy = true;
        slider.opacity.change(0.4);
        EXPECT_NEAR(slider.overlay.opacity(), 0.4, 1.0 / 255);
        EXPECT_FALSE(slider.overlay.isShown());
    }
    {
        SCOPED_TRACE("the preview is off");
        Slider slider;
        // Switching the preview off suppresses only the sample; the value is still stored and
        // applied.
        slider.defaults.set(PreviewOpacity::showPreviewKey, false);
        slider.opacity.change(0.7);
        EXPECT_EQ(slider.defaults.value(PreviewOpacity::key), nlohmann::json(0.7));
        EXPECT_NEAR(slider.overlay.opacity(), 0.7, 1.0 / 255);
        EXPECT_FALSE(slider.overlay.isShown());
    }
    {
        SCOPED_TRACE("the user had closed the preview");
        Slider slider;
        // Moving the slider overrides an earlier dismissal: the flag is cleared and the sample
        // appears.
        slider.overlay.dismissed = true;
        slider.opacity.change(0.5);
        EXPECT_FALSE(slider.overlay.dismissed);
        EXPECT_TRUE(slider.overlay.isShown());
    }
}

TEST(PreviewOpacity, ADamagedSettingsFileIsLeftAsItIsAndTheSliderKeepsWorking) {
    Slider slider;
    // An ofstream creates no directories, so the folder must exist before the damaged file can be
    // written. The store is already constructed by now, so the damage has to be noticed when it is
    // used.
    std::filesystem::create_directories(slider.config);
    const std::filesystem::path file = slider.config / "defaults.json";
    { std::ofstream(file) << "not json"; }
    EXPECT_NO_THROW(slider.opacity.change(0.5));
    std::ifstream kept(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "not json");
    // The value read back (the default, the file being unreadable) applies.
    EXPECT_NEAR(slider.overlay.opacity(), 0.85, 1.0 / 255);
    EXPECT_TRUE(slider.overlay.isShown());
}

}  // namespace PreviewOpacityTests
}  // namespace auren
