#pragma once

#include <QApplication>
#include <QColor>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QSize>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/Reading/Section/ReadingList.hpp"
#include "AurenApp/Reading/Section/ReadingPane.hpp"
#include "AurenApp/MainWindow/Widgets/KeyTableView.hpp"
#include "AurenAppModel/Reading/Preview/SystemSpeaker.hpp"
#include "AurenApp/Reading/Preview/VoicePreview.hpp"
#include "AurenAppModelTests/Reading/ReadingPlaybackHarness.hpp"
#include "Support/TestEnv.hpp"
#include "TestApplication.hpp"

// The Reading pane as its tests show it, and a voice preview whose system
// speakers the test holds.
namespace auren::ReadingPaneHarness {

using ReadingControllerHarness::Controller;

// A system speaker that speaks until it is stopped.
class HeldSpeaker final : public SystemSpeaker {
public:
    explicit HeldSpeaker(Ended ended) : ended_(std::move(ended)) {}
    void speak(SystemUtterance utterance) override { spoken = std::move(utterance); }
    void stopSpeaking() override {
        ++stops;
        ended_(*this, true);
    }

    std::optional<SystemUtterance> spoken;
    int stops = 0;

private:
    Ended ended_;
};

// A voice preview on `main` without system voices or natural packs, whose
// speakers are held ones, each kept in `speakers` as it is made.
struct HeldPreview {
    std::vector<std::shared_ptr<HeldSpeaker>> speakers;
    std::shared_ptr<VoicePreview> preview;

    explicit HeldPreview(std::shared_ptr<Executor> main) {
        VoicePreview::Services services{.env = testsupport::testEnv()};
        services.main = std::move(main);
        services.makeSpeaker = [this](SystemSpeaker::Ended ended) {
            speakers.push_back(std::make_shared<HeldSpeaker>(std::move(ended)));
            return speakers.back();
        };
        services.systemVoices = [] { return std::vector<VoiceDescriptor>{}; };
        services.bestSystemVoice = [](std::string_view) { return std::optional<VoiceDescriptor>(); };
        services.installedPacks = [] { return std::set<NaturalVoicePack>{}; };
        services.preferredLanguage = [] { return std::string("en-US"); };
        preview = VoicePreview::make(std::move(services));
    }
    HeldPreview(const HeldPreview&) = delete;
    HeldPreview& operator=(const HeldPreview&) = delete;
};

// What a shown pane is made with: its size, how its player opens a
// finished file, and whether it has a held preview.
struct ShownPaneRequest {
    QSize size{760, 620};
    // How the player opens a finished file.
    ReadingPlayer::Open open = ReadingPlaybackHarness::noFinishedFile;
    bool heldPreview = false;
};

// The pane over a controller (the caller's, or a launched one of its own),
// the offline player and, when asked, a held preview, filling a frameless
// window of its own at `size` as the main window holds it; the desktop's
// beeps, shown items and opened folders recorded (e-mail always there).
struct ShownPane {
    using Request = ShownPaneRequest;

    bool applicationMade = (apptests::testApplication(), true);
    std::unique_ptr<Controller> owned;
    Controller& controller;
    std::shared_ptr<ReadingPlayer> player;
    std::unique_ptr<HeldPreview> held;
    QWidget window;
    ReadingPane* pane = nullptr;
    int beeps = 0;
    std::vector<std::string> shownItems;
    std::vector<std::string> openedFolders;

    explicit ShownPane(Request request = {}) : owned(launched()), controller(*owned) { show(request); }
    explicit ShownPane(Controller& launched, Request request = {}) : controller(launched) { show(request); }
    ~ShownPane() {
        if (held) held->preview->stop();
        delete pane;
        player->unload();
    }
    ShownPane(const ShownPane&) = delete;
    ShownPane& operator=(const ShownPane&) = delete;

    ReadingList& list() const { return pane->list(); }
    // Pumps the main executor and Qt's events until `condition` holds.
    bool until(const std::function<bool()>& condition) {
        return controller.loop.pumpUntil([&] {
            QApplication::processEvents();
            return condition();
        });
    }
    // Lets every answer under way arrive.
    void settle() {
        for (int round = 0; round < 5; ++round) {
            controller.loop.main->runUntilIdle();
            QApplication::processEvents();
            controller.settle();
        }
    }
    std::string message() const { return pane->messageLabel()->text().toStdString(); }
    bool messageShown() const { return !pane->messageLabel()->isHidden(); }
    bool messageOrange() const {
        return pane->messageLabel()->palette().color(QPalette::WindowText) == QColor(ReadingPane::orange);
    }
    void selectRow(int row) {
        list().table()->selectRow(row);
        QApplication::processEvents();
    }
    std::optional<ReadingEntry> selected() const { return list().selectedEntry(); }
    std::optional<std::string> selectedTitle() const {
        const auto entry = selected();
        return entry ? std::optional(entry->title) : std::nullopt;
    }
    // The delete question, on the pane's window.
    QMessageBox* deleteAlert() const { return window.findChild<QMessageBox*>(QStringLiteral("readingDeleteAlert")); }

private:
    static std::unique_ptr<Controller> launched() {
        auto made = std::make_unique<Controller>();
        made->launch();
        return made;
    }

    void show(const Request& request) {
        player = ReadingPlaybackHarness::offlinePlayer(controller.loop, request.open);
        if (request.heldPreview) held = std::make_unique<HeldPreview>(controller.loop.main);
        pane = new ReadingPane(ReadingPane::Request{
            .controller = controller.controller,
            .player = player,
            .preview = held ? held->preview : nullptr,
            .main = controller.loop.main,
            .systemVoices = [] { return std::vector<VoiceDescriptor>{}; },
            .installedPacks = [] { return std::set<NaturalVoicePack>{}; },
            .voicesInstalled = nullptr,
            .defaults = UserDefaults(controller.home.path / "config", testsupport::testEnv()),
            .isDirectory = ReadingSourceParser::directoryCheck,
            .beep = [this] { beeps += 1; },
            .showItem = [this](const std::string& path) { shownItems.push_back(path); },
            .openFolder = [this](const std::string& path) { openedFolders.push_back(path); },
            .email = [](const std::string&) { return true; },
        });
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(pane);
        window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        window.resize(request.size);
        window.show();
        QGuiApplication::sync();
        EXPECT_TRUE(until([&] { return pane->size() == request.size; }));
        QApplication::processEvents();
    }
};

}  // namespace auren::ReadingPaneHarness
