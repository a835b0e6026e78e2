#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace auren {

// The main window's sections, in the sidebar's order; a section's position
// is its menu tag.
enum class MainSection { history, corrections, meetings, people, reading, tidy, settings };

namespace MainSections {

inline constexpr std::array<MainSection, 7> all{MainSection::history, MainSection::corrections,
                                                MainSection::meetings, MainSection::people,
                                                MainSection::reading,  MainSection::tidy,
                                                MainSection::settings};

// The name kept in the defaults: "history", "corrections", "meetings",
// "people", "reading", "tidy", "settings".
std::string_view storageName(MainSection section);
// The section of a stored name; absent for any other text.
std::optional<MainSection> named(std::string_view storageName);
// The section of a menu tag (0 to 6); absent for any other number.
std::optional<MainSection> tagged(int tag);
int tag(MainSection section);
// The sidebar's title ("History", ..., "Tidy Up", "Settings") and symbol.
std::string_view title(MainSection section);
std::string_view symbol(MainSection section);

}  // namespace MainSections

}  // namespace auren
