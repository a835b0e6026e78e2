/*
 * Drives the voice pop-up button and the browser it opens, using a small catalogue that a test may
 * change. Host hands the pop-up a function that returns the voices, and update() passes in the
 * stored choice and the installed natural packs. The tests then type, press keys or click in the
 * browser, and check the highlight, the button's title and the choices reported through onChoose.
 * Moving the highlight or filtering the list is not a choice, so many tests end by checking that
 * none was reported.
 */
#include "AurenApp/Reading/VoiceChoice/ReadingVoicePopup.hpp"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenApp/Reading/VoiceChoice/ReadingVoiceBrowser.hpp"
#include "AurenApp/Reading/VoiceChoice/ReadingVoiceTableView.hpp"
#include "StoredScreenshot.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace ReadingVoicePopupTests {

using Packs = std::set<NaturalVoicePack>;

// Two English voices, one French and one German, deliberately not in list order. German stays
// last, because one test removes it with pop_back().
std::vector<VoiceDescriptor> fixtureVoices() {
    return {
        {"espeak-ng:roa/fr", "French (France)", "fr-FR", "default", false, false},
        {"flite:slt", "slt", "en-US", "enhanced", false, false},
        {"espeak-ng:gmw/en-US", "English (America)", "en-US", "default", false, false},
        {"espeak-ng:gmw/de", "German", "de-DE", "default", false, false},
    };
}

// A shown window holding one pop-up over a catalogue the test may change.
struct Host {
    // Declared before the window, so it outlives the pop-up whose function reads it.
    std::vector<VoiceDescriptor> voices = fixtureVoices();
    std::unique_ptr<QWidget> window;
    // The window owns the pop-up as its child, so this pointer is never deleted here.
    ReadingVoicePopup* popup = nullptr;
    // One entry for each report. An entry without a value is the choice of Automatic, which
    // differs from an empty list, where nothing was chosen.
    std::vector<std::optional<std::string>> chosen;

    Host() {
        // The application comes before the widgets, which is why they are made in this body and
        // not by member initialisers.
        apptests::testApplication();
        apptests::useFixedLook();
        window = std::make_unique<QWidget>(nullptr, Qt::X11BypassWindowManagerHint);
        window->resize(420, 80);
        auto* layout = new QVBoxLayout(window.get());
        // The function reads the voices when it is called, so a changed list counts from the next
        // update() on.
        popup = new ReadingVoicePopup([this] { return voices; }, window.get());
        layout->addWidget(popup);
        layout->addStretch(1);
        popup->onChoose = [this](const std::optional<std::string>& id) { chosen.push_back(id); };
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Expects a closed picker: toggling an open one would close it and fail the check. Tests fetch
    // the browser again after each opening and do not keep the old pointer.
    ReadingVoiceBrowser* open() {
        popup->togglePicker();
        EXPECT_TRUE(popup->isPickerShown());
        return popup->browser();
    }
};

// Turns the highlighted row into a voice's id. Rows count within the filtered list, so the same
// row can mean another voice after a search.
std::optional<std::string> highlighted(const ReadingVoiceBrowser& browser) {
    const auto row = browser.highlightedRow();
    if (!row) return std::nullopt;
    return browser.visibleItems()[static_cast<std::size_t>(*row)].id;
}

// Gives -1 for a language that is not offered.
int languageIndex(const ReadingVoiceBrowser& browser, const QString& name) {
    return browser.languagePopup()->findText(name);
}

TEST(ReadingVoicePopupTests, anEmptyCatalogueStillOffersAutomatic) {
    Host host;
    host.voices.clear();
    host.popup->update(std::nullopt, {});
    ReadingVoiceBrowser* browser = host.open();
    EXPECT_EQ(browser->countLabel()->text(), "0 of 0 voices");
    EXPECT_FALSE(browser->emptyLabel()->isHidden());
    EXPECT_EQ(browser->emptyLabel()->text(), "No matching voices.\nTry another search or language.");
    EXPECT_EQ(browser->highlightedRow(), std::nullopt);
    // With no row highlighted, Return has nothing to choose and Down nowhere to go, so the picker
    // stays open.
    QTest::keyClick(browser->search(), Qt::Key_Return);
    QTest::keyClick(browser->search(), Qt::Key_Down);
    EXPECT_TRUE(host.chosen.empty());
    EXPECT_TRUE(host.popup->isPickerShown());
    // Clicks near the left edge, on the radio mark, because a radio button ignores clicks in the
    // empty space beside its label.
    QTest::mouseClick(browser->automatic(), Qt::LeftButton, {}, QPoint(8, browser->automatic()->height() / 2));
    // Exactly one report, and its value is empty: Automatic was chosen.
    EXPECT_EQ(host.chosen, (std::vector<std::optional<std::string>>{std::nullopt}));
    EXPECT_FALSE(host.popup->isPickerShown());
    EXPECT_EQ(host.popup->fullTitle(), "Automatic");
}

TEST(ReadingVoicePopupTests, aSearchKeepsTheLanguageAndClearingItHighlightsTheChosenVoice) {
    struct Case {
        std::optional<std::string> selected;
        std::optional<std::string> highlightedAfter;
    };
    // English voices in list order: "English (America)", then "slt".
    for (const Case& each : std::vector<Case>{{"flite:slt", "flite:slt"},
                                              {std::nullopt, "espeak-ng:gmw/en-US"},
                                              {"espeak-ng:gmw/de", "espeak-ng:gmw/en-US"}}) {
        Host host;
        host.popup->update(each.selected, {});
        ReadingVoiceBrowser* browser = host.open();
        browser->languagePopup()->setCurrentIndex(languageIndex(*browser, "English"));
        EXPECT_EQ(browser->visibleItems().size(), 2u);
        // Matches no voice, so the highlight is lost and has to be found anew once the search is
        // cleared.
        QTest::keyClicks(browser->search(), "zzz");
        EXPECT_TRUE(browser->visibleItems().empty());
        EXPECT_FALSE(browser->emptyLabel()->isHidden());
        EXPECT_EQ(browser->highlightedRow(), std::nullopt);
        EXPECT_EQ(browser->languagePopup()->currentText(), "English");
        // The total counts the whole catalogue, not just the two English voices.
        EXPECT_EQ(browser->countLabel()->text(), "0 of 4 voices");
        browser->search()->clear();
        EXPECT_EQ(browser->visibleItems().size(), 2u);
        EXPECT_TRUE(browser->emptyLabel()->isHidden());
        EXPECT_EQ(highlighted(*browser), each.highlightedAfter) << each.selected.value_or("Automatic");
        EXPECT_TRUE(host.chosen.empty());
    }
}

TEST(ReadingVoicePopupTests, theArrowKeysMoveTheHighlightWithinTheList) {
    Host host;
    host.popup->update(std::nullopt, {});
    ReadingVoiceBrowser* browser = host.open();
    ASSERT_EQ(browser->visibleItems().size(), 4u);
    // Starts without a highlight, so that the first Down is seen to land on row 0.
    browser->table()->clearSelection();
    EXPECT_EQ(browser->highlightedRow(), std::nullopt);
    struct Step {
        Qt::Key key;
        int row;
    };
    // The highlight stops at both ends and does not wrap: Up on row 0 stays at 0, and the second
    // Down on row 3 stays at 3. The last Up leaves row 2 for Return to choose.
    for (const Step& step : std::vector<Step>{{Qt::Key_Down, 0}, {Qt::Key_Up, 0}, {Qt::Key_Down, 1}, {Qt::Key_Down, 2},
                                              {Qt::Key_Down, 3}, {Qt::Key_Down, 3}, {Qt::Key_Up, 2}}) {
        // The keys go to the search field, which keeps the focus while the list's highlight moves.
        QTest::keyClick(browser->search(), step.key);
        EXPECT_EQ(browser->highlightedRow(), step.row);
    }
    EXPECT_TRUE(host.chosen.empty());
    QTest::keyClick(browser->search(), Qt::Key_Return);
    EXPECT_EQ(host.chosen, (std::vector<std::optional<std::string>>{browser->visibleItems()[2].id}));
    EXPECT_EQ(host.popup->selectedID(), browser->visibleItems()[2].id);
    EXPECT_FALSE(host.popup->isPickerShown());
}

TEST(ReadingVoicePopupTests, escapeClosesWithoutChoosing) {
    Host host;
    host.popup->update("flite:slt", {});
    const QString title = host.popup->fullTitle();
    EXPECT_EQ(title, "slt (Enhanced)");
    ReadingVoiceBrowser* browser = host.open();
    // Typing filters the list and may move the highlight, which Escape must not turn into a
    // choice.
    QTest::keyClicks(browser->search(), "eng");
    QTest::keyClick(browser->search(), Qt::Key_Escape);
    EXPECT_FALSE(host.popup->isPickerShown());
    EXPECT_TRUE(host.chosen.empty());
    EXPECT_EQ(host.popup->fullTitle(), title);
    EXPECT_EQ(host.popup->selectedID(), "flite:slt");
    // Escape in the list too.
    browser = host.open();
    // The list handles its keys apart from the search field, so it is tried on its own.
    QTest::keyClick(browser->table(), Qt::Key_Escape);
    EXPECT_FALSE(host.popup->isPickerShown());
    EXPECT_TRUE(host.chosen.empty());
}

TEST(ReadingVoicePopupTests, aStoredVoiceThatIsNotInstalledReadsAutomatic) {
    Host host;
    host.popup->update("espeak-ng:gone", {});
    EXPECT_EQ(host.popup->fullTitle(), "Automatic");
    // The missing id is not passed on as selected, and update() reports no choice of its own
    // either.
    EXPECT_EQ(host.popup->selectedID(), std::nullopt);
    EXPECT_EQ(host.popup->toolTip(), "Automatic: best voice for the text's language. Click to search voices.");
    ReadingVoiceBrowser* browser = host.open();
    EXPECT_TRUE(browser->automatic()->isChecked());
    // A choice of a voice not listed changes nothing and keeps the picker.
    host.popup->choose("espeak-ng:gone");
    EXPECT_TRUE(host.popup->isPickerShown());
    EXPECT_TRUE(host.chosen.empty());
    // This id is not in the catalogue either, so it is refused in the same way.
    host.popup->choose("pocket:en:alba");
    EXPECT_TRUE(host.chosen.empty());
}

TEST(ReadingVoicePopupTests, theNaturalHintShowsWhileAPackHasNoVoice) {
    struct Case {
        Packs installed;
        bool hint;
    };
    // The hint goes away only when both packs are installed; one of them is not enough.
    for (const Case& each : std::vector<Case>{{{}, true},
                                              {{NaturalVoicePack::english}, true},
                                              {{NaturalVoicePack::french}, true},
                                              {{NaturalVoicePack::english, NaturalVoicePack::french}, false}}) {
        Host host;
        host.popup->update(std::nullopt, each.installed);
        ReadingVoiceBrowser* browser = host.open();
        // isHidden() tells whether the label itself was hidden, whatever the state of the windows
        // around it.
        EXPECT_EQ(!browser->naturalHint()->isHidden(), each.hint) << each.installed.size();
        EXPECT_EQ(browser->naturalHint()->text(), "Natural voices: download them in Settings \u203A Reading");
        // A refresh while open follows the packs it is given.
        host.popup->update(std::nullopt, {NaturalVoicePack::english, NaturalVoicePack::french});
        EXPECT_TRUE(browser->naturalHint()->isHidden());
        host.popup->update(std::nullopt, {NaturalVoicePack::french});
        EXPECT_FALSE(browser->naturalHint()->isHidden());
    }
}

TEST(ReadingVoicePopupTests, aRefreshKeepsTheLanguageWhileItExists) {
    Host host;
    host.popup->update(std::nullopt, {});
    ReadingVoiceBrowser* browser = host.open();
    browser->languagePopup()->setCurrentIndex(languageIndex(*browser, "German"));
    QTest::keyClicks(browser->search(), "germ");
    ASSERT_EQ(browser->visibleItems().size(), 1u);
    // The voices are the same as before, so this refresh must leave both the language and the
    // typed text alone.
    host.popup->update(std::nullopt, {NaturalVoicePack::english});
    EXPECT_EQ(browser->languagePopup()->currentText(), "German");
    EXPECT_EQ(browser->search()->text(), "germ");
    EXPECT_EQ(browser->visibleItems().size(), 1u);
    // Takes out German, the last voice of the fixture and the only one in its language.
    host.voices.pop_back();
    host.popup->update(std::nullopt, {NaturalVoicePack::english});
    // The chosen language no longer exists, so the filter falls back to all of them.
    EXPECT_EQ(browser->languagePopup()->currentText(), "All languages");
    EXPECT_EQ(browser->languagePopup()->findText("German"), -1);
    EXPECT_TRUE(host.chosen.empty());
}

TEST(ReadingVoicePopupTests, aClickChoosesARowAndClicksElsewhereClose) {
    Host host;
    host.popup->update(std::nullopt, {});
    ReadingVoiceBrowser* browser = host.open();
    // The picker is a window of its own, and its rows have a place to click only once it is shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(browser->window()));
    QListWidgetItem* item = browser->table()->item(1);
    // Copied before the click, since choosing closes the picker.
    const std::string id = browser->visibleItems()[1].id;
    // The item's rectangle is in the viewport's coordinates, so the click is sent there and not to
    // the list.
    QTest::mouseClick(browser->table()->viewport(), Qt::LeftButton, {},
                      browser->table()->visualItemRect(item).center());
    EXPECT_EQ(host.chosen, (std::vector<std::optional<std::string>>{id}));
    EXPECT_FALSE(host.popup->isPickerShown());
    EXPECT_EQ(host.popup->selectedID(), id);

    // The button again, then a click outside, each close it.
    browser = host.open();
    host.popup->togglePicker();
    EXPECT_FALSE(host.popup->isPickerShown());
    QWidget* popover = host.open()->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
    // A press outside the pop-up reaches it, as its grab of the mouse has it.
    QTest::mouseClick(popover, Qt::LeftButton, {}, QPoint(-20, -20));
    // Waits up to a minute for the close, but goes on as soon as it happens.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !host.popup->isPickerShown(); }, 60000));
    // Still the one choice from the row clicked earlier; neither way of closing added another.
    EXPECT_EQ(host.chosen.size(), 1u);
}

TEST(ReadingVoicePopupTests, aLongNameIsCutAtItsTailWithinTheWidestButton) {
    Host host;
    // 80 wide letters need far more than the 340 pixels allowed, so the name must be cut. Its
    // "default" quality gives the ending "(System)".
    host.voices.push_back({"espeak-ng:long", std::string(80, 'W') + " Voice", "en-GB", "default", false, false});
    host.popup->update("espeak-ng:long", {});
    EXPECT_LE(host.popup->sizeHint().width(), 340);
    // Holds the button at the width it asked for, so that the text is cut to a known space.
    host.popup->setFixedWidth(host.popup->sizeHint().width());
    QCoreApplication::processEvents();
    // The shown text ends in an ellipsis, while fullTitle() keeps the whole name.
    EXPECT_TRUE(host.popup->text().endsWith(QChar(0x2026))) << host.popup->text().toStdString();
    EXPECT_TRUE(host.popup->fullTitle().endsWith("Voice (System)"));
    // The cut belongs to the name and not to the button: a short title appears whole at the same
    // width.
    host.popup->update("flite:slt", {});
    EXPECT_EQ(host.popup->text(), "slt (Enhanced)");
}

TEST(ReadingVoicePopupTests, theBrowserLooksAsStored) {
    Host host;
    host.popup->update("flite:slt", {NaturalVoicePack::english});
    // Built directly from the pop-up's catalogue and choice, which update() has to fill first, so
    // the picture holds the browser alone.
    ReadingVoiceBrowser browser(host.popup->catalog(), host.popup->selectedID(), true);
    browser.setWindowFlag(Qt::X11BypassWindowManagerHint);
    browser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
    // Lets the window system catch up before the size is checked and the picture taken.
    QGuiApplication::sync();
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.size() == QSize(360, browser.sizeHint().height()) ||
                                             browser.width() == 360; }, 60000));
    apptests::expectLooksAsStored(browser.grab().toImage(), "voice-browser");
}

}  // namespace ReadingVoicePopupTests
}  // namespace auren
