#include "AurenApp/Delegate/SectionPlaceholder.hpp"

#include <QVBoxLayout>
#include <QWidget>

#include "AurenApp/MainWindow/MainSectionContent.hpp"
#include "AurenApp/MainWindow/Widgets/SectionEmptyView.hpp"

namespace auren::SectionPlaceholder {

namespace {

class PlaceholderWidget final : public QWidget, public MainSectionContent {
public:
    PlaceholderWidget(MainSection section, const std::string& text) {
        setObjectName(QStringLiteral("placeholder"));
        auto* layout = new QVBoxLayout(this);
        auto* empty = new SectionEmptyView(this);
        empty->show(SectionEmptyView::Content{.symbol = std::string(MainSections::symbol(section)),
                                              .title = std::string(MainSections::title(section)),
                                              .text = text,
                                              .action = std::nullopt,
                                              .prominent = false},
                    true);
        layout->addWidget(empty);
    }
};

}  // namespace

std::string text(MainSection section) {
    if (section == MainSection::meetings) return meetingsUnavailableText;
    return std::string(MainSections::title(section)) + " arrives in a later version of Murmel.";
}

QWidget* make(MainSection section, const std::string& text) { return new PlaceholderWidget(section, text); }

}  // namespace auren::SectionPlaceholder
