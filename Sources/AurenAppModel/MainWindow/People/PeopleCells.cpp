/*
 * Maps a person or a voice sample, together with a column, to the content of one cell, taking the
 * wording from PeopleTexts. Text cells share one helper; the Forget button is built separately
 * because it depends on `busy`.
 */
#include "AurenAppModel/MainWindow/People/PeopleCells.hpp"

#include "AurenAppModel/MainWindow/People/PeopleTexts.hpp"

namespace auren {

namespace {

// One string fills all three text fields, so the tool tip and the spoken text cannot drift from
// what the cell shows.
PeopleCells::Cell peopleTextCell(std::string text) {
    return PeopleCells::Cell{.text = text, .toolTip = text, .accessibleText = text, .enabled = true};
}

}  // namespace

PeopleCells::Cell PeopleCells::person(const SpeakerProfile& person, PersonColumn column) {
    switch (column) {
        case PersonColumn::person: return peopleTextCell(PeopleTexts::listedName(person));
        case PersonColumn::summary: return peopleTextCell(PeopleTexts::summary(person));
    }
    // Reached only by a value outside the enumerators; the cell is then blank but still enabled,
    // as its defaults say.
    return {};
}

PeopleCells::Cell PeopleCells::sample(const VoiceprintSample& sample, SampleColumn column, bool busy) {
    switch (column) {
        case SampleColumn::meeting: return peopleTextCell(sample.sessionName);
        case SampleColumn::date: return peopleTextCell(PeopleTexts::addedDate(sample.addedAt));
        case SampleColumn::condition: return peopleTextCell(PeopleTexts::condition(sample));
        case SampleColumn::speech: return peopleTextCell(PeopleTexts::speech(sample));
        case SampleColumn::forget:
            // Disabled while a change runs; its tool tip stays empty, unlike that of the text
            // cells.
            return Cell{.text = "Forget", .toolTip = {}, .accessibleText = "Forget", .enabled = !busy};
    }
    return {};
}

}  // namespace auren
