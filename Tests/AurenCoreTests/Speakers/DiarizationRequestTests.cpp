/*
 * Checks that a request without a speaker count hint is unequal to one holding an empty hint, and
 * at compile time that SpeakerDiarizer is an abstract base.
 */
#include <gtest/gtest.h>

#include <optional>
#include <type_traits>

#include "AurenCore/Speakers/DiarizationRequest.hpp"
#include "AurenCore/Speakers/SpeakerDiarizer.hpp"

namespace auren {
namespace DiarizationRequestTests {

TEST(DiarizationRequest, AnAbsentHintDiffersFromAnEmptyOne) {
    const DiarizationRequest withoutHint{"/tmp/mic.wav", "mic", std::nullopt};
    const DiarizationRequest withEmptyHint{"/tmp/mic.wav", "mic", SpeakerCountHint{}};
    EXPECT_NE(withoutHint, withEmptyHint);
    EXPECT_EQ(withoutHint, (DiarizationRequest{"/tmp/mic.wav", "mic", std::nullopt}));
}

static_assert(std::is_abstract_v<SpeakerDiarizer>);
// Needed so that deleting an implementation through a base pointer runs its own destructor.
static_assert(std::has_virtual_destructor_v<SpeakerDiarizer>);

}  // namespace DiarizationRequestTests
}  // namespace auren
