/*
 * Plays a reading in a ReadingPane and checks how keys, the preview, preference changes and
 * closing the window affect it. Section starts a reading, feeds it three silent parts and builds
 * the player, preview and pane around one shared main executor. Tests call playMaking() first
 * where they need playback, then act on the pane's widgets and look at the player or the held
 * speakers. Changes of position arrive later, so they are awaited with until(), which pumps the
 * controller's loop and Qt events together.
 */
#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <sndfile.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/MainWindow/ReadingSection/ReadingList.hpp"
#include "AurenApp/MainWindow/ReadingSection/ReadingPane.hpp"
#include "AurenApp/MainWindow/ReadingVoices/ReadingVoicePopup.hpp"
#include "AurenApp/MainWindow/Widgets/KeyTableView.hpp"
#include "AurenApp/Reading/Preview/VoicePreview.hpp"
#include "AurenContent/ReadingPlayback/EngineSegmentOutput.hpp"
#include "AurenContent/ReadingPlayback/ReadPart.hpp"
#include "AurenContent/ReadingPlayer/ReadingPlayer.hpp"
#include "Reading/ReadingControllerHarness.hpp"
#include "Support/WaitUntil.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace ReadingPanePlaybackTests {

namespace fs = std::filesystem;
using ReadingControllerHarness::Controller;

// A system speaker that speaks until it is stopped.
class HeldSpeaker final : public SystemSpeaker {
public:
    explicit HeldSpeaker(Ended ended) : ended_(std::move(ended)) {}
    void speak(SystemUtterance utterance) override { spoken = std::move(utterance); }
    // Reports the end from inside the call, so whoever stops the speaker has heard of it by the
    // time this returns. The count is raised first, and Section's own shared pointer keeps the
    // object alive if the callback drops the other one.
    void stopSpeaking() override {
        ++stops;
        ended_(*this, true);
    }

    // Empty until speak() is called; afterwards it holds the last utterance, with the rate the
    // tests compare.
    std::optional<SystemUtterance> spoken;
    int stops = 0;

private:
    Ended ended_;
};

// Writes 20 s of silence as a mono 16-bit file and returns its path. At 24000 frames a second that
// is 480000 frames, and with one channel also 480000 samples, so the buffer size and the frame
// count agree.
std::string silentPart(const fs::path& folder, int index) {
    const fs::path path = folder / ("part" + std::to_string(index) + ".caf");
    SF_INFO info{};
    info.samplerate = 24000;
    info.channels = 1;
    info.format = SF_FORMAT_CAF | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    const std::vector<short> silence(24000 * 20, 0);
    sf_writef_short(file, silence.data(), 24000 * 20);
    // Closing completes the file, so it has to happen before the path is handed on.
    sf_close(file);
    return path.string();
}

// The pane inside a main window of its own, a reading being made with
// three parts of 20 s each playing offline, and a preview whose system
// speakers the test holds.
struct Section {
    // Has to stay ahead of window, since a QWidget cannot be made before the application.
    bool applicationMade = (apptests::testApplication(), true);
    Controller controller;
    UUID making;
    std::shared_ptr<ReadingPlayer> player;
    std::vector<std::shared_ptr<HeldSpeaker>> speakers;
    std::shared_ptr<VoicePreview> preview;
    QWidget window;
    // Owned by window once the layout has taken it in, but deleted by hand in the destructor to
    // fix the order.
    ReadingPane* pane = nullptr;

    Section() {
        controller.launch();
        making = controller.add("Editor");
        // Parts are fed only once the making of this entry is running.
        EXPECT_TRUE(controller.loop.pumpUntil([&] { return controller.making->runs.contains(making); }));
        // Indexes 0 to 2 of 3 parts, 20 s each, give 60 s to move about in.
        for (int index = 0; index < 3; ++index) {
            controller.controller->feeds().add(
                ReadingMadePart{index, 3, silentPart(controller.home.path, index), 20.0, 0}, making);
        }
        // Opening audio throws, so playback here rests on the parts read by readPart and the
        // output made below.
        player = ReadingPlayer::make({
            .main = controller.loop.main,
            .timer = controller.loop.workers.timer(),
            .open = [](UniqueFD) -> OpenedPlayback { throw std::runtime_error("no audio in these tests"); },
            .makeOutput = [this] { return EngineSegmentOutput::make({controller.loop.main, true}); },
            .read = readPart,
        });
        VoicePreview::Services services;
        services.main = controller.loop.main;
        services.makeSpeaker = [this](SystemSpeaker::Ended ended) {
            // The test and the preview share the same object, so the test sees each utterance and
            // stop. A restarted sample adds another speaker to the end of the list.
            speakers.push_back(std::make_shared<HeldSpeaker>(std::move(ended)));
            return speakers.back();
        };
        // No voices or packs are offered, so the outcome does not depend on what the machine has
        // installed.
        services.systemVoices = [] { return std::vector<VoiceDescriptor>{}; };
        services.bestSystemVoice = [](std::string_view) { return std::optional<VoiceDescriptor>(); };
        services.installedPacks = [] { return std::set<NaturalVoicePack>{}; };
        services.preferredLanguage = [] { return std::string("en-US"); };
        preview = VoicePreview::make(std::move(services));
        pane = new ReadingPane(ReadingPane::Request{
            .controller = controller.controller,
            .player = player,
            .preview = preview,
            .main = controller.loop.main,
            .systemVoices = [] { return std::vector<VoiceDescriptor>{}; },
            .installedPacks = [] { return std::set<NaturalVoicePack>{}; },
            .voicesInstalled = nullptr,
            .defaults = UserDefaults(controller.home.path / "config", testsupport::testEnv()),
            .isDirectory = ReadingSourceParser::directoryCheck,
            .beep = [] {},
            .showItem = [](const std::string&) {},
            .openFolder = [](const std::string&) {},
            .email = {},
        });
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(pane);
        window.resize(760, 620);
        window.show();
        QApplication::processEvents();
        // Called by hand, as the plain window here has no sections to switch between.
        pane->sectionDidShow();
    }
    // The preview stops while the pane is still there, and the pane is gone before the player
    // unloads. Deleting a child widget takes it out of its parent, so window does not delete it
    // again.
    ~Section() {
        preview->stop();
        delete pane;
        player->unload();
    }
    bool until(const std::function<bool()>& condition) {
        return controller.loop.pumpUntil([&] {
            QApplication::processEvents();
            return condition();
        });
    }
    // Starts playback as a user would, with Space on the selected row. A failed ASSERT leaves only
    // this helper, so the calling test still runs on.
    void playMaking() {
        pane->list().select(making);
        QTest::keyClick(pane->list().table(), Qt::Key_Space);
        ASSERT_TRUE(until([&] { return player->entryID() == making && player->isPlaying(); }));
    }
    std::string previewTitle() const { return pane->previewButton()->text().toStdString(); }
};

TEST(ReadingPanePlayback, PreviewPausesTheReadingAndRestartsAtANewSpeed) {
    Section section;
    section.playMaking();
    section.pane->previewButton()->click();
    // Checked without pumping: the pause has to take effect within the click itself.
    EXPECT_FALSE(section.player->isPlaying()) << "the reading pauses for the sample";
    ASSERT_EQ(section.speakers.size(), 1U);
    EXPECT_EQ(section.previewTitle(), ReadingPane::stopTitle);

    // Moving the slider during the sample starts it again at the new speed.
    const std::optional<float> before = section.speakers.back()->spoken->rate;
    // The value must differ from the current one, because a slider sends no change signal when set
    // to the value it already has.
    section.pane->speedSlider()->setValue(13);
    ASSERT_EQ(section.speakers.size(), 2U);
    // The first speaker was stopped once and the second took over, so a restart never leaves both
    // speaking.
    EXPECT_EQ(section.speakers.front()->stops, 1);
    EXPECT_NE(section.speakers.back()->spoken->rate, before);

    // Stop ends the sample; the reading stays paused.
    section.pane->previewButton()->click();
    EXPECT_EQ(section.speakers.back()->stops, 1);
    EXPECT_EQ(section.previewTitle(), ReadingPane::previewTitle);
    EXPECT_FALSE(section.player->isPlaying());
    // The entry is still loaded, which tells a pause from an unload.
    EXPECT_EQ(section.player->entryID(), section.making);
}

TEST(ReadingPanePlayback, AChangeOfThePreferencesResetsVoiceAndSpeed) {
    Section section;
    section.pane->speedSlider()->setValue(8);
    // Calls the popup's closure directly, with no menu opened.
    section.pane->voicePopup()->onChoose(std::string("espeak-ng:fr"));
    EXPECT_EQ(section.pane->chosenVoice(), "espeak-ng:fr");
    section.controller.controller->preferences().setVoice(std::string("espeak-ng:de"));
    EXPECT_EQ(section.pane->chosenVoice(), "espeak-ng:de");
    // Only the voice was set in the preferences, yet the speed moved by the slider goes back to
    // 1.0 too.
    EXPECT_EQ(section.pane->speed(), 1.0);
}

TEST(ReadingPanePlayback, RightArrowSkipsOnInTheLoadedReading) {
    Section section;
    section.playMaking();
    QTest::keyClick(section.pane->list().table(), Qt::Key_Right);
    // The parts' playback tells its new place once it has moved there.
    EXPECT_TRUE(section.until([&] { return section.player->position()->current >= 15.0; }));
    // Each key waits for the move before it to show, so a check cannot pass on an old position.
    QTest::keyClick(section.pane->list().table(), Qt::Key_Left);
    EXPECT_TRUE(section.until([&] { return section.player->position()->current < 15.0; }));
    QTest::keyClick(section.pane->list().table(), Qt::Key_Left);
    EXPECT_TRUE(section.until([&] { return section.player->position()->current == 0; })) << "before the start is the start";
    EXPECT_TRUE(section.player->isPlaying());
}

TEST(ReadingPanePlayback, ClosingTheMainWindowStopsPlaybackUnlessItPlaysWithout) {
    for (const bool playsWithout : {false, true}) {
        SCOPED_TRACE(playsWithout ? "read aloud" : "from the list");
        // Built anew for each case, since closing the window may end the playback of the one
        // before.
        Section section;
        section.pane->playsWithoutWindow = [playsWithout](const UUID&) { return playsWithout; };
        section.playMaking();
        section.window.close();
        QApplication::processEvents();
        // With false the entry is unloaded and has no value; with true it stays loaded after the
        // window has closed.
        EXPECT_EQ(section.player->entryID().has_value(), playsWithout);
    }
}

}  // namespace ReadingPanePlaybackTests
}  // namespace auren
