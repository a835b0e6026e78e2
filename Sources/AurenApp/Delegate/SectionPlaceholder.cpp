#include "AurenApp/Delegate/SectionPlaceholder.hpp"

#include <optional>

#include "AurenApp/MainWindow/History/PlaceholderPane.hpp"

namespace auren::SectionPlaceholder {

std::string text(MainSection section) {
    if (section == MainSection::meetings) return meetingsUnavailableText;
    return std::string(MainSections::title(section)) + " arrives in a later version of Murmel.";
}

QWidget* make(MainSection section, const std::string& text) {
    auto* pane = new PlaceholderPane(std::string(MainSections::title(section)), text, std::nullopt, {});
    pane->setObjectName(QStringLiteral("placeholder"));
    return pane;
}

}  // namespace auren::SectionPlaceholder
