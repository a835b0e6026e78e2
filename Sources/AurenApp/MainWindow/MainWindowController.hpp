#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AurenAppModel/MainWindow/MainSection.hpp"
#include "AurenAppModel/MainWindow/MainSectionContent.hpp"
#include "AurenAppModel/MainWindow/MainStatus.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"

class QAction;
class QListWidget;
class QMainWindow;
class QObject;
class QSplitter;
class QStackedWidget;
class QToolBar;
class QWidget;

namespace auren {

class MainWindowFrame;
class ReviewWindow;
class StatusCardView;

// Where the main window keeps its layout, each part optional: the name the
// splitter's pane widths are kept under, the key of the sidebar's collapsed
// state, and the defaults they go in (the standard ones when absent).
struct MainWindowAutosave {
    std::optional<std::string> splitName;
    std::optional<std::string> sidebarHiddenKey;
    std::optional<UserDefaults> suite;
};

// The main window's controller: a window with a tool bar (the sidebar's
// toggle) over a splitter of the sidebar (the sections' list above the
// status card) and the current section. Each section's widget is made by
// `makeSection` once, when the section is first shown, and kept; a widget
// that is not a MainSectionContent answers as one with the defaults. Made and
// used on the GUI thread.
class MainWindowController {
public:
    // Gives a new widget for a section (the controller takes it; a null one
    // stands for an empty widget).
    using SectionMaker = std::function<QWidget*(MainSection)>;

    struct Request {
        MainWindowAutosave autosave;
        SectionMaker makeSection;
        // The standard defaults.
        UserDefaults defaults;
    };

    static constexpr const char* windowTitle = "Murmel";
    static constexpr const char* hideSidebarTitle = "Hide Sidebar";
    static constexpr const char* showSidebarTitle = "Show Sidebar";
    static constexpr int defaultSidebarWidth = 210;

    explicit MainWindowController(Request request);
    ~MainWindowController();
    MainWindowController(const MainWindowController&) = delete;
    MainWindowController& operator=(const MainWindowController&) = delete;

    // Selects `section` and brings the window to the front, activated. A
    // hidden window first reports `onVisibilityChange(true)`, then comes up
    // with `onSectionChange(section)` and the section's `sectionDidShow`;
    // in a visible window a change of section hides the one it leaves,
    // reports the new one and shows it. With `focus`, the section's
    // preferred first responder, else its search field, takes the focus.
    void show(MainSection section, bool focus);
    // Shows `status` in the sidebar's status card.
    void updateStatus(const MainStatus& status);
    // The status last shown is off (dictation is off); false before any.
    bool dictationOff() const noexcept;

    // The section's widget when it was made; null otherwise (never makes it).
    QWidget* existingController(MainSection section) const;
    // The same as a MainSectionContent; null when it was never made or its
    // widget is not one.
    MainSectionContent* sectionContent(MainSection section) const;
    // The review embedded in the Meetings section while that section is the
    // current one; null otherwise.
    ReviewWindow* meetingReview() const;
    // Focuses the current section's search field; false when there is no
    // current section or it has no search field.
    bool focusSearch();

    QMainWindow* window() const noexcept;
    // The section shown; absent before the first one (kept while the window
    // is closed).
    std::optional<MainSection> current() const noexcept { return current_; }

    // True when the window is shown, false when it closes.
    std::function<void(bool visible)> onVisibilityChange;
    // The new current section of the visible window; absent when it closes.
    std::function<void(std::optional<MainSection>)> onSectionChange;
    // The window became the active one, with its current section.
    std::function<void(std::optional<MainSection>)> onBecomeKey;

    // The sidebar: collapsed, the toggle's action, the sections' list, the
    // status card and the splitter.
    bool sidebarCollapsed() const;
    void setSidebarCollapsed(bool collapsed);
    QAction* sidebarToggle() const noexcept { return sidebarToggle_; }
    QListWidget* sectionList() const noexcept { return sectionList_; }
    StatusCardView* statusCard() const noexcept { return statusCard_; }
    QSplitter* splitter() const noexcept { return splitter_; }

private:
    class SplitterWatch;

    MainSectionContent& contentOf(MainSection section) const;
    QWidget* madeSection(MainSection section);
    // Makes `section` current; whether it changed. In a visible window the
    // section left is hidden and the new one reported and shown.
    bool select(MainSection section, bool windowVisible);
    void focusCurrent();
    bool windowShouldClose();
    void windowClosed();
    void windowActiveChanged(bool active);
    void buildSidebar(QWidget* sidebar);
    const UserDefaults& layoutDefaults() const;
    void restoreSplit();
    void saveSplit() const;
    void store(const std::string& key, const nlohmann::json& value) const;

    MainWindowAutosave autosave_;
    SectionMaker makeSection_;
    UserDefaults defaults_;
    Log log_{"app"};
    std::unique_ptr<MainWindowFrame> frame_;
    QToolBar* toolBar_ = nullptr;
    QAction* sidebarToggle_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QWidget* sidebar_ = nullptr;
    QListWidget* sectionList_ = nullptr;
    StatusCardView* statusCard_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    std::unique_ptr<QObject> splitterWatch_;
    std::array<QWidget*, MainSections::all.size()> made_{};
    std::optional<MainSection> current_;
    bool syncingList_ = false;
    mutable MainSectionContent plainContent_;
};

}  // namespace auren
