/*
 * Maps each main window section to its stored name, title, symbol and menu tag through one table.
 * The enum value serves as both table index and tag, so the enum, the table and the list of all
 * sections must keep the same order.
 */
#include "AurenAppModel/MainWindow/MainSection.hpp"

#include <cstddef>

namespace auren::MainSections {

namespace {

struct MainSectionNames {
    std::string_view storage;
    std::string_view title;
    std::string_view symbol;
};

// One row per section in enum order. A changed first column makes named() return none for a name
// stored earlier.
constexpr std::array<MainSectionNames, 7> mainSectionNames{{
    {"history", "History", "clock"},
    {"corrections", "Corrections", "text.badge.checkmark"},
    {"meetings", "Meetings", "waveform"},
    {"people", "People", "person.2"},
    {"reading", "Reading", "book"},
    {"tidy", "Tidy Up", "wand.and.stars"},
    {"settings", "Settings", "gearshape"},
}};

const MainSectionNames& namesOf(MainSection section) {
    return mainSectionNames[static_cast<std::size_t>(section)];
}

}  // namespace

std::string_view storageName(MainSection section) { return namesOf(section).storage; }

std::optional<MainSection> named(std::string_view storageName) {
    for (const MainSection section : all) {
        if (namesOf(section).storage == storageName) return section;
    }
    return std::nullopt;
}

std::optional<MainSection> tagged(int tag) {
    // Checked before the cast, which would turn a negative tag into a huge index.
    if (tag < 0 || tag >= static_cast<int>(all.size())) return std::nullopt;
    return all[static_cast<std::size_t>(tag)];
}

int tag(MainSection section) { return static_cast<int>(section); }

std::string_view title(MainSection section) { return namesOf(section).title; }

std::string_view symbol(MainSection section) { return namesOf(section).symbol; }

}  // namespace auren::MainSections
