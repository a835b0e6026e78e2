/*
 * Runs TidyReview over a tidied text plus its word changes and compares the segments, counts,
 * summary line and spoken form it yields. The first test writes the changes by hand, so each
 * placing rule is pinned alone; the second takes them from WordChanges::between, which shows that
 * computed changes land the same way. Both rest on one rule: removed words are shown in the review
 * but are no part of the tidied text.
 */
#include "AurenAppModel/Dictation/TidyReview.hpp"

#include <gtest/gtest.h>

namespace auren { namespace TidyReviewTests {

using Kind = TidyReview::Segment::Kind;
using Segments = std::vector<TidyReview::Segment>;

struct Case {
    std::string name;
    std::string text;
    // Each change is a start and a length in UTF-16 units of `text`, then the words taken out
    // there. Length 0 is a pure removal and empty words are a pure addition: {4, 3, "brown"} in
    // "the red fox" means "red" stands where "brown" was.
    std::vector<WordChanges::Change> changes;
    Segments segments;
    // Counts words, not changes: the single removal "right now" gives 2.
    std::size_t removedWords;
    // Counts changes that add text, not segments: {0, 2} and {2, 6} merge into one added segment
    // yet give 2. One wholly past the end adds nothing and gives 0.
    std::size_t addedPlaces;
    std::string summary;
    // A removal is spoken with a space on both sides, whatever its neighbours hold, hence the
    // double spaces in some rows.
    std::string spoken;
};

TEST(TidyReview, CutsTheTextIntoSegmentsAndCountsThem) {
    const std::string onlyRemoved = "1 word removed (struck through). Check them before you copy.";
    const std::vector<Case> cases = {
        {"no changes", "Hello world.", {}, {{"Hello world.", Kind::kept}}, 0, 0,
         "No words changed; only punctuation, capitals and lines.", "Hello world."},
        {"a replacement", "the red fox", {{4, 3, "brown"}},
         {{"the ", Kind::kept}, {"brown ", Kind::removed}, {"red", Kind::added}, {" fox", Kind::kept}}, 1, 1,
         "1 word removed (struck through), 1 place with words added (underlined). Check them before you copy.",
         "the  (removed: brown) (added: red) fox"},
        {"a pure removal goes after the comma", "Hello, world.", {{5, 0, "there"}},
         {{"Hello,", Kind::kept}, {" there", Kind::removed}, {" world.", Kind::kept}}, 1, 0, onlyRemoved,
         "Hello, (removed: there)  world."},
        {"a removal at the end after the full stop", "Stop.", {{4, 0, "right now"}},
         {{"Stop.", Kind::kept}, {" right now", Kind::removed}}, 2, 0,
         "2 words removed (struck through). Check them before you copy.", "Stop. (removed: right now) "},
        {"a removal at the start touches the first word", "fine", {{0, 0, "so"}},
         {{"so ", Kind::removed}, {"fine", Kind::kept}}, 1, 0, onlyRemoved, " (removed: so) fine"},
        {"additions out of order", "I really like green tea", {{14, 5, ""}, {2, 6, ""}},
         {{"I ", Kind::kept}, {"really", Kind::added}, {" like ", Kind::kept}, {"green", Kind::added},
          {" tea", Kind::kept}},
         0, 2, "2 places with words added (underlined). Check them before you copy.",
         "I (added: really) like (added: green) tea"},
        {"neighbouring additions merge", "hi there", {{0, 2, ""}, {2, 6, ""}}, {{"hi there", Kind::added}}, 0, 2,
         "2 places with words added (underlined). Check them before you copy.", "(added: hi there)"},
        {"places count UTF-16 units, not bytes", "Café au lait", {{5, 2, "with"}},
         {{"Café ", Kind::kept}, {"with ", Kind::removed}, {"au", Kind::added}, {" lait", Kind::kept}}, 1, 1,
         "1 word removed (struck through), 1 place with words added (underlined). Check them before you copy.",
         "Café  (removed: with) (added: au) lait"},
        {"a place past the end stays at the end", "ok", {{99, 0, "gone"}, {40, 3, ""}},
         {{"ok", Kind::kept}, {" gone", Kind::removed}}, 1, 0, onlyRemoved, "ok (removed: gone) "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TidyReview review(c.text, c.changes);
        EXPECT_EQ(review.text(), c.text);
        EXPECT_EQ(review.segments(), c.segments);
        EXPECT_EQ(review.removedWords(), c.removedWords);
        EXPECT_EQ(review.addedPlaces(), c.addedPlaces);
        EXPECT_EQ(review.summary(), c.summary);
        EXPECT_EQ(review.spokenText(), c.spoken);
        // Kept and added segments joined in order must give back the text exactly, so no cut may
        // lose, repeat or reorder a character, even when changes arrive unsorted or point past the
        // end.
        std::string spelled;
        for (const auto& segment : review.segments())
            if (segment.kind != Kind::removed) spelled += segment.text;
        EXPECT_EQ(spelled, c.text);
    }
}

TEST(TidyReview, PlacesTheRemovedWordsOfComputedChanges) {
    const std::string tidied = "Hello, world.";
    // The removed "there" stood before the comma, but the review shows it after, so that the comma
    // stays attached to "Hello".
    const TidyReview review(tidied, WordChanges::between("Hello there, world.", tidied));
    EXPECT_EQ(review.segments(),
              (Segments{{"Hello,", Kind::kept}, {" there", Kind::removed}, {" world.", Kind::kept}}));
}

}}  // namespace auren::TidyReviewTests
