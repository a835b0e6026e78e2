/*
 * Walks a queue of waiting corrections through its life: they are received, offered as a prefill,
 * then resolved or skipped. Heard phrases are matched without regard to case or surrounding
 * spaces, both when receiving and when resolving. An item may carry the edit it came from, which
 * gives out its corrected transcript only under strict conditions.
 */
#include "AurenAppModel/Dictation/DeclinedCorrectionQueue.hpp"

#include <gtest/gtest.h>

namespace auren { namespace DeclinedCorrectionQueueTests {

using Queue = DeclinedCorrectionQueue;
using Edit = DeclinedCorrectionQueue::PendingEdit;

Queue twoWaiting() { return Queue({{"Jon", "John"}, {"sequel", "SQL"}}); }

TEST(DeclinedCorrectionQueue, ReceivesInPlaceOfTheSameHeardPhraseElseAtTheEnd) {
    Queue queue = twoWaiting();
    EXPECT_FALSE(queue.isEmpty());
    const Edit edit{"jon wrote sequel", "John wrote SQL", UUID::random()};
    // "  JON " matches the waiting "Jon", so it takes slot 0 with its new text and spaces kept as
    // given. "cube" matches nothing and goes to the end. Only these two carry the edit; "sequel"
    // was not received again and stays without one.
    queue.receive({{"  JON ", "Johnny"}, {"cube", "kube"}}, edit);
    EXPECT_EQ(queue.pending(), (std::vector<Correction>{{"  JON ", "Johnny"}, {"sequel", "SQL"}, {"cube", "kube"}}));
    EXPECT_EQ(queue.items()[0].edit, edit);
    EXPECT_EQ(queue.items()[1].edit, std::nullopt);
    EXPECT_EQ(queue.items()[2].edit, edit);
}

TEST(DeclinedCorrectionQueue, PrefillsOnlyEmptyFieldsWhileSomethingWaits) {
    struct Case {
        bool full;
        std::string heard, meant;
        std::optional<Correction> expected;
    };
    // Fields holding only white space count as empty. One filled field is enough to hold the
    // prefill back, so nothing the user has typed is overwritten.
    const std::vector<Case> cases = {
        {true, "", "", Correction{"Jon", "John"}},
        {true, " \n", "\t", Correction{"Jon", "John"}},
        {true, "x", "", std::nullopt},
        {true, "", "y", std::nullopt},
        {false, "", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heard + "|" + c.meant + (c.full ? " full" : " empty"));
        const Queue queue = c.full ? twoWaiting() : Queue();
        EXPECT_EQ(queue.prefill(c.heard, c.meant), c.expected);
    }
}

TEST(DeclinedCorrectionQueue, ResolvesTheFirstItemOfTheAddedHeardPhrase) {
    Queue empty;
    EXPECT_EQ(empty.resolve({"sequel", "SQL"}), std::nullopt);

    Queue queue = twoWaiting();
    // A phrase that is not waiting resolves nothing and leaves both items in place.
    EXPECT_EQ(queue.resolve({"cube", "kube"}), std::nullopt);
    EXPECT_EQ(queue.pending().size(), 2u);
    // Only the heard phrase decides the match: "Sequel " finds "sequel" although the meant text
    // differs. What comes back is the stored correction, not the one passed in.
    const auto resolved = queue.resolve({"Sequel ", "S.Q.L."});
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->correction, (Correction{"sequel", "SQL"}));
    EXPECT_EQ(queue.pending(), (std::vector<Correction>{{"Jon", "John"}}));
}

TEST(DeclinedCorrectionQueue, SkipsTheFirstItem) {
    Queue queue = twoWaiting();
    EXPECT_EQ(queue.skip(), (Correction{"Jon", "John"}));
    EXPECT_EQ(queue.skip(), (Correction{"sequel", "SQL"}));
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(queue.skip(), std::nullopt);
}

TEST(DeclinedCorrectionQueue, GivesTheEditedTranscriptOnlyForItsStillLastDictation) {
    const UUID id = UUID::random();
    const Edit edit{"jon wrote", "John wrote", id};
    const Edit withoutDictation{"jon wrote", "John wrote", std::nullopt};
    // Both the id and the current text must equal those of the edit. Two missing ids do not count
    // as equal, and a right id with newer text gives nothing, so newer words are not replaced.
    EXPECT_EQ(edit.transcript(id, "jon wrote"), "John wrote");
    EXPECT_EQ(edit.transcript(std::nullopt, "jon wrote"), std::nullopt);
    EXPECT_EQ(withoutDictation.transcript(std::nullopt, "jon wrote"), std::nullopt);
    EXPECT_EQ(edit.transcript(UUID::random(), "jon wrote"), std::nullopt);
    EXPECT_EQ(edit.transcript(id, "something newer"), std::nullopt);
}

}}  // namespace auren::DeclinedCorrectionQueueTests
