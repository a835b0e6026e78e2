/*
 * Checks how post-processing progress is turned into what a user sees: a title made from the stage
 * and the audio track, and a fraction with its whole percent. Unknown stages and unusable
 * fractions still give a presentation, with a general title or without a number.
 */
#include "AurenAppModel/Meetings/MeetingProgressPresentation.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace auren { namespace MeetingProgressPresentationTests {

TEST(MeetingProgressPresentation, TitlesEveryStageAndTrack) {
    struct Case {
        std::string stage;
        std::optional<std::string> track;
        std::string title;
    };
    // Several stages share one title, and a stage without a title of its own, such as
    // "laterStage", reads "Processing". The track is added for mic and system, but not for
    // "mixed", and deepTranscription drops it even for those two.
    const std::vector<Case> cases = {
        {"transcript", std::nullopt, "Transcribing"},
        {"transcript", "mic", "Transcribing (microphone)"},
        {"languages", "system", "Transcribing (computer audio)"},
        {"deepTranscription", "mic", "Transcribing"},
        {"deepTranscription", "system", "Transcribing"},
        {"diarize", "mic", "Identifying speakers (microphone)"},
        {"align", std::nullopt, "Identifying speakers"},
        {"recognize", "system", "Identifying speakers (computer audio)"},
        {"echo", "mic", "Removing echo (microphone)"},
        {"render", "system", "Preparing audio (computer audio)"},
        {"render", "mixed", "Preparing audio"},
        {"wordFixes", std::nullopt, "Processing"},
        {"export", "mic", "Processing (microphone)"},
        {"laterStage", "system", "Processing (computer audio)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage + " " + c.track.value_or("-"));
        PostProcessingProgress progress;
        progress.stage = PostProcessingStage(c.stage);
        progress.track = c.track;
        EXPECT_EQ(MeetingProgressPresentation(progress).title, c.title);
    }
}

TEST(MeetingProgressPresentation, ClampsTheFractionAndDropsOneThatIsNotFinite) {
    struct Case {
        std::optional<double> given;
        std::optional<double> fraction;
        std::optional<int> percent;
    };
    // Numbers outside 0 to 1 are clamped, but infinity is dropped like NaN and does not become 1.
    // The percent is cut, not rounded: 0.456 gives 45, and 0.999 gives 99, so 100 is not shown
    // before the work is complete.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, std::nullopt},
        {std::nan(""), std::nullopt, std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt, std::nullopt},
        {1.7, 1.0, 100},
        {-0.2, 0.0, 0},
        {0.0, 0.0, 0},
        {0.456, 0.456, 45},
        {0.999, 0.999, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given ? std::to_string(*c.given) : "none");
        PostProcessingProgress progress;
        progress.stage = PostProcessingStage::transcript;
        progress.fraction = c.given;
        const MeetingProgressPresentation presentation(progress);
        // The fraction keeps its full precision, 0.456 and not 0.45; the cut to whole numbers
        // affects percent() alone.
        EXPECT_EQ(presentation.fraction, c.fraction);
        EXPECT_EQ(presentation.percent(), c.percent);
    }
}

}}  // namespace auren::MeetingProgressPresentationTests
