/*
 * Checks the rows AssignMenu builds for saying who spoke a paragraph: the titles, order and
 * payload of the full list, and the row and help text made from a voice hint. Small builders make
 * the speakers and people, and described flattens the returned items to strings, so one vector
 * comparison covers kind, order, title and what a row carries. The tests use literal data and
 * share no state.
 */
#include "AurenMeeting/Workspace/Review/Choices/AssignMenu.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace auren {
namespace AssignMenuTests {

// The label also serves as the name, so a title in these tests does not show which of the two it
// was taken from. Without a profileID the speaker counts as linked to no person.
ProjectedSpeaker speakerOf(const std::string& id, std::int64_t ordinal, const std::string& label,
                           std::optional<std::string> profileID = std::nullopt) {
    return ProjectedSpeaker({.id = id, .ordinal = ordinal, .name = label, .label = label, .profileID = profileID});
}

SpeakerProfile personOf(const std::string& id, const std::string& name, bool isSelf = false) {
    SpeakerProfile person;
    person.id = id;
    person.displayName = name;
    person.isSelf = isSelf;
    return person;
}

// One line per item: "-" for a separator, "[title]" for a section header,
// else the title, " -> " and what it carries.
std::vector<std::string> described(const std::vector<AssignMenuItem>& items) {
    std::vector<std::string> lines;
    for (const AssignMenuItem& item : items) {
        if (item.kind == AssignMenuItem::Kind::separator) {
            lines.push_back("-");
            continue;
        }
        if (item.kind == AssignMenuItem::Kind::section) {
            lines.push_back("[" + item.title + "]");
            continue;
        }
        // An item with neither hint nor assign reads as "nothing". One with both would show just
        // the assign, because that check runs last and overwrites the hint.
        std::string carried = "nothing";
        if (item.hint) carried = "hint " + item.hint->turnID;
        if (item.assign) {
            if (std::holds_alternative<AssignChoice::NewSpeaker>(item.assign->kind)) {
                carried = "ask for a new speaker";
            } else {
                // std::get throws if assign holds anything but a ReviewAssignTarget here, so a
                // further alternative ends the test instead of being described wrongly.
                const auto& target = std::get<ReviewAssignTarget>(item.assign->kind).value;
                if (const auto* speaker = std::get_if<ReviewAssignTarget::Speaker>(&target)) {
                    carried = "speaker " + speaker->speakerID;
                } else if (const auto* person = std::get_if<ReviewAssignTarget::Person>(&target)) {
                    carried = "person " + person->profileID;
                } else if (std::holds_alternative<ReviewAssignTarget::Unknown>(target)) {
                    carried = "unknown";
                } else {
                    // Any target other than the three tested above ends up here, so a new
                    // alternative in ReviewAssignTarget needs its own branch to be told apart.
                    carried = "new speaker at once";
                }
            }
        }
        lines.push_back(item.title + " -> " + carried);
    }
    return lines;
}

// Ordinals 1 and 9 get a digit before the title and 10 gets none, which pins the limit at one
// digit. Ada is missing under People because S1 already carries P-ada.
TEST(AssignMenu, ListsSpeakersWithTheirDigitThenThePeopleNotLinkedThenUnknownAndNew) {
    const std::vector<ProjectedSpeaker> speakers{
        speakerOf("S1", 1, "Ada", "P-ada"),
        speakerOf("S9", 9, "Speaker 9"),
        speakerOf("S10", 10, "Speaker 10"),
    };
    const std::vector<SpeakerProfile> people{personOf("P-ada", "Ada"), personOf("P-me", "Sam", true),
                                             personOf("P-bo", "Bo")};
    EXPECT_EQ(described(AssignMenu::items(speakers, people, "Unknown")),
              (std::vector<std::string>{
                  "1 \u00B7 Ada -> speaker S1",
                  "9 \u00B7 Speaker 9 -> speaker S9",
                  "Speaker 10 -> speaker S10",
                  "-",
                  "[People]",
                  "Sam (you) -> person P-me",
                  "Bo -> person P-bo",
                  "-",
                  "Unknown -> unknown",
                  "New Speaker\u2026 -> ask for a new speaker",
              }));
}

// With both people linked, the header goes and so does one separator, leaving one rather than two
// in a row. The people come in the opposite order to the speakers, so the match has to be by
// profile ID and not by position.
TEST(AssignMenu, HasNoPeopleSectionWhenEveryPersonIsLinked) {
    const std::vector<ProjectedSpeaker> speakers{speakerOf("S1", 1, "Ada", "P-ada"), speakerOf("S2", 2, "Bo", "P-bo")};
    const std::vector<SpeakerProfile> people{personOf("P-bo", "Bo"), personOf("P-ada", "Ada")};
    EXPECT_EQ(described(AssignMenu::items(speakers, people, "Unknown speaker")),
              (std::vector<std::string>{
                  "1 \u00B7 Ada -> speaker S1",
                  "2 \u00B7 Bo -> speaker S2",
                  "-",
                  "Unknown speaker -> unknown",
                  "New Speaker\u2026 -> ask for a new speaker",
              }));
}

// The part is named only when the paragraph has several turns and the hinted one is among them.
// Its start of 3725.9 seconds is 1 hour, 2 minutes and 5.9 seconds, shown as 01:02:05: the
// fraction is dropped, not rounded up.
TEST(AssignMenu, TitlesAHintByThePartItSuggestsAndExplainsIt) {
    const ProjectedTurn first{.id = "T1", .start = 3600, .end = 3700, .speakerID = "S1"};
    const ProjectedTurn second{.id = "T2", .start = 3725.9, .end = 3730, .speakerID = "S1"};
    const MeetingTurnHint hint{.turnID = "T2", .speakerID = "S3", .profileID = "P-ada", .name = "Ada"};
    struct Case {
        std::string name;
        ReviewParagraph paragraph;
        std::string title;
        std::string help;
    };
    // In the last case neither turn is T2, so there is no start time to quote and the wording for
    // a whole turn is used.
    const std::vector<Case> cases{
        {"the hinted turn alone", ReviewParagraph{{second}}, "Ada (suggested)",
         "This turn sounds like Ada, whom you named in this meeting. Choose Ada (suggested) in the speaker menu to "
         "give it to Ada."},
        {"the hinted turn of two", ReviewParagraph{{first, second}}, "Ada (suggested for the part from 01:02:05)",
         "The part from 01:02:05 sounds like Ada, whom you named in this meeting. Choose Ada (suggested) in the "
         "speaker menu to give it to Ada."},
        {"two turns without the hinted one", ReviewParagraph{{first, first}}, "Ada (suggested)",
         "This turn sounds like Ada, whom you named in this meeting. Choose Ada (suggested) in the speaker menu to "
         "give it to Ada."},
    };
    for (const Case& c : cases) {
        const std::vector<AssignMenuItem> items = AssignMenu::suggestion(hint, c.paragraph);
        // The suggestion brings its own closing separator, and the row carries the hint's turn T2
        // even when the paragraph does not contain it.
        EXPECT_EQ(described(items), (std::vector<std::string>{c.title + " -> hint T2", "-"})) << c.name;
        EXPECT_EQ(items.front().toolTip, c.help) << c.name;
        EXPECT_EQ(AssignMenu::suggestionHelp(hint, c.paragraph), c.help) << c.name;
    }
}

}  // namespace AssignMenuTests
}  // namespace auren
