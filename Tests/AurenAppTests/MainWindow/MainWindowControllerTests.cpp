/*
 * These tests run a MainWindowController over a scratch defaults folder and follow what it tells
 * its sections and its owner. The harness collects the notes of its panes and of the controller's
 * callbacks in one list, so a single comparison checks both the events and their order. Other
 * tests read the defaults file back from disk to see when the sidebar state and the pane widths
 * are written. The rest cover changes of the key window, the status card and the names and tags of
 * the sections. A pane exists once its section has been shown, so a test shows a section before it
 * changes how its pane answers.
 */
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "AurenAppModel/MainWindow/MainSection.hpp"
#include "AurenAppModel/MainWindow/MainSectionContent.hpp"
#include "AurenApp/MainWindow/MainWindowController.hpp"
#include "AurenApp/MainWindow/StatusCardView.hpp"
#include "Support/TestEnv.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace MainWindowControllerTests {

using Events = std::vector<std::string>;

// "nil" stands for no section, which is what the section callback reports when the window closes.
std::string nameOf(std::optional<MainSection> section) {
    return section ? std::string(MainSections::storageName(*section)) : "nil";
}

// A section that notes what the window tells it, with a search field and,
// when asked, a preferred first responder of its own.
class NotingPane : public QWidget, public MainSectionContent {
public:
    // The search field and the optional button are children of the pane, so Qt deletes them with
    // it. The list of events is held by reference and has to outlive the pane.
    NotingPane(MainSection section, Events& events, bool preferred)
        : name_(MainSections::storageName(section)), events_(events), search_(new QLineEdit(this)) {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(search_);
        if (preferred) {
            preferred_ = new QPushButton(QStringLiteral("Preferred"), this);
            layout->addWidget(preferred_);
        }
        layout->addStretch(1);
    }

    // Tests change this on a pane that has already been made, and the next close question gets the
    // new answer.
    bool allowsClose = true;
    // Counts each question, including those answered with false, so a test can tell a second
    // question from a remembered answer.
    int closeQuestions = 0;

    bool sectionShouldClose() override {
        ++closeQuestions;
        events_.push_back(name_ + ".shouldClose");
        return allowsClose;
    }
    void sectionWindowDidResignKey() override { events_.push_back(name_ + ".didResignKey"); }
    void sectionDidShow() override { events_.push_back(name_ + ".didShow"); }
    void sectionDidHide() override { events_.push_back(name_ + ".didHide"); }
    void sectionWindowDidBecomeKey() override { events_.push_back(name_ + ".didBecomeKey"); }
    QLineEdit* searchField() const override { return search_; }
    // Null unless the pane was made with a preferred widget. The controller then gives the focus
    // to the search field.
    QWidget* preferredFirstResponder() const override { return preferred_; }

private:
    std::string name_;
    Events& events_;
    QLineEdit* search_;
    QPushButton* preferred_ = nullptr;
};

// A controller over a scratch defaults folder whose sections are noting
// panes (Settings a plain widget with nothing to focus, Reading with a
// preferred first responder), each made at most once; its callbacks note
// into the same list.
struct Harness {
    // The closures given to the controller write to events and makes through this. The controller
    // is declared last and is therefore destroyed first, while both still exist.
    Events events;
    std::map<MainSection, int> makes;
    std::filesystem::path config;
    // Optional so that it can be built late: the application, the folder and the stored defaults
    // have to be in place before it.
    std::optional<MainWindowController> controller;

    explicit Harness(const std::string& name, MainWindowAutosave autosave = standardAutosave(),
                     const nlohmann::json& stored = nlohmann::json::object()) {
        apptests::testApplication();
        config = std::filesystem::path(apptests::AppDisplay::shared().freshHome(name).at("HOME")) / "config";
        std::filesystem::create_directories(config);
        // The file is written before the controller is made, so the controller finds the values
        // whenever it reads them. The temporary stream closes at the end of the statement, which
        // flushes it to disk. An empty object writes no file at all, so "nothing stored" also
        // covers a missing file.
        if (!stored.empty()) std::ofstream(config / "defaults.json") << stored.dump();
        controller.emplace(MainWindowController::Request{
            .autosave = std::move(autosave),
            .makeSection =
                [this](MainSection section) -> QWidget* {
                    // Counted before anything else, so a second request for the same section shows
                    // up as 2.
                    ++makes[section];
                    // With no widget from here, the controller still has one for Settings once it
                    // is shown, but that one is no MainSectionContent.
                    if (section == MainSection::settings) return nullptr;
                    return new NotingPane(section, events, section == MainSection::reading);
                },
            .defaults = UserDefaults(config, testsupport::testEnv()),
        });
        controller->onVisibilityChange = [this](bool visible) {
            events.push_back(visible ? "visible:true" : "visible:false");
        };
        controller->onSectionChange = [this](std::optional<MainSection> section) {
            events.push_back("section:" + nameOf(section));
        };
        // A pane notes its own didBecomeKey in the same list, which lets a test compare the order
        // of the two.
        controller->onBecomeKey = [this](std::optional<MainSection> section) {
            events.push_back("becomeKey:" + nameOf(section));
        };
    }
    ~Harness() {
        if (controller && controller->window()->isVisible()) {
            // A Meetings pane left refusing by a test would keep the window open, so it is told to
            // allow the close first. pane() looks up existing sections and does not create one.
            if (auto* meetings = pane(MainSection::meetings)) meetings->allowsClose = true;
            controller->window()->close();
        }
    }

    static MainWindowAutosave standardAutosave() {
        // The values are the name for the pane widths, the key for the collapsed sidebar and no
        // suite, so both go to the standard defaults.
        return MainWindowAutosave{"MurmelMainSplit", "mainWindowSidebarHidden", std::nullopt};
    }
    NotingPane* pane(MainSection section) const {
        // Null in two cases: the section has not been made yet, or its widget is a plain one, as
        // for Settings.
        return dynamic_cast<NotingPane*>(controller->existingController(section));
    }
    // The events since the last call, without the key-window ones (which
    // come when the window manager gets to them).
    Events take() {
        Events taken;
        for (const std::string& event : events) {
            // "Key" with a capital K occurs in didBecomeKey, didResignKey and becomeKey, and in
            // none of the section names. These entries are dropped for good, since the list is
            // cleared below, so a test about key changes reads events directly.
            if (event.find("Key") == std::string::npos) taken.push_back(event);
        }
        events.clear();
        return taken;
    }
    // Reads the file anew on each call, so it shows what has reached the disk at that moment and
    // not what the controller holds in memory.
    nlohmann::json stored() const {
        std::ifstream file(config / "defaults.json");
        if (!file) return nlohmann::json::object();
        return nlohmann::json::parse(file);
    }
};

TEST(MainWindowController, ShowsSwitchesAndClosesSectionsInOrder) {
    Harness harness("main-window-sections");
    MainWindowController& controller = *harness.controller;
    EXPECT_EQ(controller.current(), std::nullopt);
    EXPECT_FALSE(controller.focusSearch()) << "no section yet";
    for (const MainSection section : MainSections::all) EXPECT_EQ(controller.existingController(section), nullptr);

    // A hidden window: visible first, then the section, then its show; its
    // search field takes the focus.
    controller.show(MainSection::tidy, true);
    EXPECT_EQ(harness.take(), (Events{"visible:true", "section:tidy", "tidy.didShow"}));
    EXPECT_TRUE(controller.window()->isVisible());
    EXPECT_EQ(controller.current(), MainSection::tidy);
    ASSERT_NE(harness.pane(MainSection::tidy), nullptr);
    // A window's focusWidget() is the child that has or would get the focus, so this holds even if
    // the window manager has not activated the window yet.
    EXPECT_EQ(controller.window()->focusWidget(), harness.pane(MainSection::tidy)->searchField());
    EXPECT_EQ(controller.sectionContent(MainSection::tidy), harness.pane(MainSection::tidy));
    // The tag of a section is also its row in the sidebar list, which the click on People below
    // relies on.
    EXPECT_EQ(controller.sectionList()->currentRow(), MainSections::tag(MainSection::tidy));

    // Switching hides the section left; each section is made once.
    controller.show(MainSection::history, false);
    EXPECT_EQ(harness.take(), (Events{"tidy.didHide", "section:history", "history.didShow"}));
    controller.show(MainSection::tidy, false);
    EXPECT_EQ(harness.take(), (Events{"history.didHide", "section:tidy", "tidy.didShow"}));
    controller.show(MainSection::tidy, true);
    EXPECT_EQ(harness.take(), Events{}) << "the same section again changes nothing";
    // The whole map is compared, so it also shows that no other section was made along the way.
    // Tidy was shown three times and made once.
    EXPECT_EQ(harness.makes, (std::map<MainSection, int>{{MainSection::history, 1}, {MainSection::tidy, 1}}));
    EXPECT_EQ(controller.existingController(MainSection::people), nullptr);

    // A click in the sidebar switches as well.
    QListWidget* list = controller.sectionList();
    const QRect people = list->visualItemRect(list->item(MainSections::tag(MainSection::people)));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, people.center());
    EXPECT_EQ(harness.take(), (Events{"tidy.didHide", "section:people", "people.didShow"}));
    EXPECT_EQ(controller.current(), MainSection::people);

    // The preferred first responder goes before the search field.
    controller.show(MainSection::reading, true);
    EXPECT_EQ(harness.take(), (Events{"people.didHide", "section:reading", "reading.didShow"}));
    EXPECT_EQ(controller.window()->focusWidget(), harness.pane(MainSection::reading)->preferredFirstResponder());
    // focusSearch() goes to the search field even when the pane has a preferred widget, which just
    // took the focus on show.
    EXPECT_TRUE(controller.focusSearch());
    EXPECT_EQ(controller.window()->focusWidget(), harness.pane(MainSection::reading)->searchField());

    // Closing hides the section and reports no section, then the window
    // gone; the current section stays for the next show.
    EXPECT_TRUE(controller.window()->close());
    EXPECT_EQ(harness.take(), (Events{"reading.didHide", "section:nil", "visible:false"}));
    EXPECT_FALSE(controller.window()->isVisible());
    EXPECT_EQ(controller.current(), MainSection::reading);

    // Coming back on the same section reports it again. A widget that is no
    // MainSectionContent (Settings) answers with the defaults.
    controller.show(MainSection::reading, false);
    EXPECT_EQ(harness.take(), (Events{"visible:true", "section:reading", "reading.didShow"}));
    controller.show(MainSection::settings, true);
    // Settings has no content object to notify, so the list ends with the section change and no
    // didShow follows.
    EXPECT_EQ(harness.take(), (Events{"reading.didHide", "section:settings"}));
    ASSERT_NE(controller.existingController(MainSection::settings), nullptr);
    EXPECT_EQ(controller.sectionContent(MainSection::settings), nullptr);
    EXPECT_FALSE(controller.focusSearch());
    EXPECT_EQ(controller.meetingReview(), nullptr);
}

struct CloseCase {
    const char* name;
    // Shown in this order, so the last one is the current section when the window is asked to
    // close.
    std::vector<MainSection> shown;
    // No value means that the Meetings section is never shown and so cannot be asked. Otherwise it
    // is the answer its pane gives.
    std::optional<bool> meetingsAllow;
    bool closes;
};

TEST(MainWindowController, TheMeetingsSectionMayRefuseTheCloseOnceMade) {
    const std::vector<CloseCase> cases{
        {"Meetings never made", {MainSection::history}, std::nullopt, true},
        {"Meetings refuses while History shows", {MainSection::meetings, MainSection::history}, false, false},
        {"Meetings refuses while it shows", {MainSection::meetings}, false, false},
        {"Meetings allows", {MainSection::meetings, MainSection::people}, true, true},
    };
    for (const CloseCase& closeCase : cases) {
        SCOPED_TRACE(closeCase.name);
        Harness harness("main-window-close");
        MainWindowController& controller = *harness.controller;
        for (const MainSection section : closeCase.shown) {
            controller.show(section, false);
            // The pane exists only after the show above. Reading the optional is valid because the
            // cases that list Meetings are the ones that set it.
            if (section == MainSection::meetings) harness.pane(section)->allowsClose = *closeCase.meetingsAllow;
        }
        // Throws away the events of showing the sections, so that the comparison below sees those
        // of the close alone.
        harness.take();
        EXPECT_EQ(controller.window()->close(), closeCase.closes);
        EXPECT_EQ(controller.window()->isVisible(), !closeCase.closes);
        const std::string current = nameOf(controller.current());
        Events expected;
        // The question comes first, whichever section is in front. If the answer is no, nothing
        // else may follow.
        if (closeCase.meetingsAllow) expected.push_back("meetings.shouldClose");
        if (closeCase.closes) {
            // For "Meetings allows", with People in front, the full list is meetings.shouldClose,
            // people.didHide, section:nil and visible:false.
            expected.insert(expected.end(), {current + ".didHide", "section:nil", "visible:false"});
        }
        EXPECT_EQ(harness.take(), expected);
        EXPECT_EQ(harness.makes.count(MainSection::meetings), closeCase.meetingsAllow ? 1u : 0u)
            << "asking must not make the Meetings section";
    }

    // Refused, then allowed: the second close goes through.
    Harness harness("main-window-close-later");
    harness.controller->show(MainSection::meetings, false);
    harness.pane(MainSection::meetings)->allowsClose = false;
    EXPECT_FALSE(harness.controller->window()->close());
    harness.pane(MainSection::meetings)->allowsClose = true;
    EXPECT_TRUE(harness.controller->window()->close());
    // One question per attempt: the earlier refusal is not remembered.
    EXPECT_EQ(harness.pane(MainSection::meetings)->closeQuestions, 2);
}

TEST(MainWindowController, KeepsTheSidebarsCollapsedStateUnderItsKey) {
    struct SidebarCase {
        const char* name;
        nlohmann::json stored;
        bool collapsedAtStart;
    };
    const std::vector<SidebarCase> cases{
        {"nothing stored", nlohmann::json::object(), false},
        {"stored collapsed", {{"mainWindowSidebarHidden", true}}, true},
        {"stored expanded", {{"mainWindowSidebarHidden", false}}, false},
        {"not a flag", {{"mainWindowSidebarHidden", "yes"}}, false},
    };
    for (const SidebarCase& sidebarCase : cases) {
        SCOPED_TRACE(sidebarCase.name);
        Harness harness("main-window-sidebar", Harness::standardAutosave(), sidebarCase.stored);
        MainWindowController& controller = *harness.controller;
        // The list can be visible only in a shown window, so the section is shown before the
        // check.
        controller.show(MainSection::history, false);
        EXPECT_EQ(controller.sidebarCollapsed(), sidebarCase.collapsedAtStart);
        EXPECT_EQ(controller.sectionList()->isVisible(), !sidebarCase.collapsedAtStart);
        // Every toggle writes the new state.
        for (int toggle = 1; toggle <= 3; ++toggle) {
            controller.sidebarToggle()->trigger();
            // An odd number of toggles turns the starting state around. Starting expanded gives
            // collapsed, expanded, collapsed, and starting collapsed gives the reverse.
            const bool collapsed = sidebarCase.collapsedAtStart != (toggle % 2 == 1);
            EXPECT_EQ(controller.sidebarCollapsed(), collapsed);
            // The fallback is the opposite of the expected state, so a key that was not written
            // fails the check instead of passing by chance.
            EXPECT_EQ(harness.stored().value("mainWindowSidebarHidden", !collapsed), collapsed);
            // The action's title names what the next trigger will do, so a collapsed sidebar
            // offers to show it.
            EXPECT_EQ(controller.sidebarToggle()->text().toStdString(),
                      collapsed ? MainWindowController::showSidebarTitle : MainWindowController::hideSidebarTitle);
        }
    }

    // Without a key nothing is read or written; with a suite, the suite's
    // defaults take it and the standard ones are left alone.
    Harness keyless("main-window-sidebar-keyless", MainWindowAutosave{}, {{"mainWindowSidebarHidden", true}});
    EXPECT_FALSE(keyless.controller->sidebarCollapsed());
    keyless.controller->sidebarToggle()->trigger();
    EXPECT_EQ(keyless.stored(), (nlohmann::json{{"mainWindowSidebarHidden", true}}));

    const std::filesystem::path suite = std::filesystem::path(
        apptests::AppDisplay::shared().freshHome("main-window-suite").at("HOME")) / "suite";
    Harness suited("main-window-sidebar-suite",
                   MainWindowAutosave{std::nullopt, "hidden", UserDefaults(suite, testsupport::testEnv())});
    suited.controller->sidebarToggle()->trigger();
    // The value is read through a second UserDefaults over the same folder, not through the one
    // handed to the controller.
    EXPECT_EQ(UserDefaults(suite, testsupport::testEnv()).boolean("hidden"), true);
    EXPECT_FALSE(suited.stored().contains("hidden"));
}

TEST(MainWindowController, KeepsThePaneWidthsUnderTheSplitName) {
    struct SplitCase {
        const char* name;
        nlohmann::json stored;
        int sidebarWidth;
    };
    const std::vector<SplitCase> cases{
        {"nothing stored", nlohmann::json::object(), MainWindowController::defaultSidebarWidth},
        {"stored widths", {{"MurmelMainSplit", {300, 580}}}, 300},
        {"one width too few", {{"MurmelMainSplit", {300}}}, MainWindowController::defaultSidebarWidth},
        {"not numbers", {{"MurmelMainSplit", {"300", "580"}}}, MainWindowController::defaultSidebarWidth},
        {"not a list", {{"MurmelMainSplit", "300,580"}}, MainWindowController::defaultSidebarWidth},
        {"a negative width", {{"MurmelMainSplit", {-5, 580}}}, MainWindowController::defaultSidebarWidth},
    };
    // Anything but a list of two usable widths falls back to the default: too few entries, strings
    // in place of numbers, text in place of a list, or a negative number.
    for (const SplitCase& splitCase : cases) {
        SCOPED_TRACE(splitCase.name);
        Harness harness("main-window-split", Harness::standardAutosave(), splitCase.stored);
        harness.controller->show(MainSection::history, false);
        // The splitter shares out its real width once the window is laid out, so the sizes are
        // read after the window is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(harness.controller->window()));
        EXPECT_EQ(harness.controller->splitter()->sizes().value(0), splitCase.sidebarWidth);
    }

    // The end of a drag of the handle keeps the widths.
    Harness harness("main-window-split-save");
    harness.controller->show(MainSection::history, false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(harness.controller->window()));
    QSplitter* splitter = harness.controller->splitter();
    // Handle 1 lies between the first and the second pane. Qt also has a handle 0, but keeps it
    // hidden.
    QWidget* handle = splitter->handle(1);
    const QPoint grip(handle->width() / 2, handle->height() / 2);
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    // The move to 40 pixels further right must widen the sidebar, and the file must not hold the
    // widths until the button is released.
    QTest::mouseMove(handle, grip + QPoint(40, 0));
    EXPECT_FALSE(harness.stored().contains("MurmelMainSplit")) << "kept before the drag ended";
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(40, 0));
    ASSERT_TRUE(harness.stored().contains("MurmelMainSplit"));
    EXPECT_EQ(harness.stored().at("MurmelMainSplit").at(0), splitter->sizes().value(0));
    EXPECT_GT(splitter->sizes().value(0), MainWindowController::defaultSidebarWidth);

    // Closing keeps the widths of the moment.
    const int total = splitter->sizes().value(0) + splitter->sizes().value(1);
    // The new sizes add up to the old total, so the splitter has no reason to rescale them and 260
    // can be expected exactly. Setting them from code is no drag, so it is the close that has to
    // write them.
    splitter->setSizes({260, total - 260});
    EXPECT_TRUE(harness.controller->window()->close());
    EXPECT_EQ(harness.stored().at("MurmelMainSplit"), (nlohmann::json{260, total - 260}));
}

TEST(MainWindowController, KeyWindowChangesReachTheCurrentSection) {
    Harness harness("main-window-key");
    MainWindowController& controller = *harness.controller;
    controller.show(MainSection::history, true);
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller.window()));
    // The window manager activates windows in its own time, so the test waits for the event to
    // arrive instead of checking at once.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return std::find(harness.events.begin(), harness.events.end(), "becomeKey:history") != harness.events.end();
    }));
    const auto becomeKey = std::find(harness.events.begin(), harness.events.end(), "history.didBecomeKey");
    ASSERT_NE(becomeKey, harness.events.end());
    // The two entries must be neighbours: nothing else is noted between the section's call and the
    // callback.
    EXPECT_EQ(*(becomeKey + 1), "becomeKey:history") << "the section hears it before the callback";

    // Another window takes the key: the section hears it resign.
    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return std::find(harness.events.begin(), harness.events.end(), "history.didResignKey") !=
               harness.events.end();
    }));
}

TEST(MainWindowController, TheStatusCardShowsTheStateTitleAndDetail) {
    Harness harness("main-window-status");
    MainWindowController& controller = *harness.controller;
    StatusCardView* card = controller.statusCard();
    // The window is never shown in this test. isVisibleTo() answers whether the card would be
    // visible if the window were, where isVisible() would be false throughout.
    EXPECT_FALSE(card->isVisibleTo(controller.window())) << "no status yet";
    EXPECT_FALSE(controller.dictationOff());
    struct StatusCase {
        MainStatus status;
        QColor dot;
        bool off;
    };
    // The grey of the off state comes from the card's own palette, so the expected colour follows
    // the theme in use, while the other two dots have fixed colours.
    const QColor dimmed = card->palette().color(QPalette::PlaceholderText);
    const std::vector<StatusCase> cases{
        {{MainStatus::State::ready, "Ready", "Hold Right Alt in any app to dictate."}, QColor(0x34, 0xc7, 0x59), false},
        {{MainStatus::State::working, "Listening\u2026", "Release to insert."}, QColor(0x0a, 0x84, 0xff), false},
        {{MainStatus::State::off, "Dictation is off", ""}, dimmed, true},
    };
    for (const StatusCase& statusCase : cases) {
        SCOPED_TRACE(statusCase.status.title);
        controller.updateStatus(statusCase.status);
        EXPECT_TRUE(card->isVisibleTo(controller.window()));
        EXPECT_EQ(card->titleLabel()->text().toStdString(), statusCase.status.title);
        EXPECT_EQ(card->detailLabel()->text().toStdString(), statusCase.status.detail);
        // An empty detail hides its label instead of leaving a blank line under the title.
        EXPECT_EQ(card->detailLabel()->isVisibleTo(card), !statusCase.status.detail.empty());
        EXPECT_EQ(card->dotColor(), statusCase.dot);
        // The middle pixel lies well inside the dot, away from the smoothed edge, so its colour
        // can be compared exactly.
        EXPECT_EQ(card->dot()->pixmap().toImage().pixelColor(StatusCardView::dotSize / 2, StatusCardView::dotSize / 2),
                  statusCase.dot);
        EXPECT_EQ(controller.dictationOff(), statusCase.off);
    }
}

TEST(MainSection, NamesItsSectionsInOrder) {
    const std::vector<std::string> names{"history", "corrections", "meetings", "people", "reading", "tidy",
                                         "settings"};
    // Each section must survive both round trips, through its name and through its tag, and its
    // tag must equal its place in the list. A new section or a changed order has to be entered in
    // the names above too.
    for (int tag = 0; tag < 7; ++tag) {
        const MainSection section = MainSections::all[static_cast<std::size_t>(tag)];
        EXPECT_EQ(MainSections::storageName(section), names[static_cast<std::size_t>(tag)]);
        EXPECT_EQ(MainSections::named(names[static_cast<std::size_t>(tag)]), section);
        EXPECT_EQ(MainSections::tagged(tag), section);
        EXPECT_EQ(MainSections::tag(section), tag);
    }
    // Names match exactly: a capital, a trailing space, a display title or a cut-off name finds
    // nothing.
    for (const char* other : {"", "History", "tidy ", "Tidy Up", "setting"}) {
        EXPECT_EQ(MainSections::named(other), std::nullopt) << other;
    }
    // Valid tags run from 0 to 6, so -1 and 7 are the nearest values outside and must give no
    // section instead of reading past the list.
    EXPECT_EQ(MainSections::tagged(-1), std::nullopt);
    EXPECT_EQ(MainSections::tagged(7), std::nullopt);
}

}  // namespace MainWindowControllerTests
}  // namespace auren
