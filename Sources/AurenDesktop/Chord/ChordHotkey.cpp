#include "AurenDesktop/Chord/ChordHotkey.hpp"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "AurenDesktop/X11/X11KeyConnection.hpp"
#include "AurenDesktop/X11/X11KeyReader.hpp"

namespace auren {

struct ChordHotkey::Watch {
    std::shared_ptr<std::atomic<bool>> delivering = std::make_shared<std::atomic<bool>>(true);
    std::unique_ptr<X11KeyReader> reader;
};

const ChordHotkey::Chord& ChordHotkey::readSelection() {
    static const Chord chord{XK_r, ControlMask | Mod1Mask | Mod4Mask, "Ctrl+Alt+Super+R"};
    return chord;
}

ChordHotkey::ChordHotkey(Request request) : request_(std::move(request)) {}

ChordHotkey::~ChordHotkey() { stop(); }

void ChordHotkey::start() {
    if (watch_) return;
    const Chord& chord = request_.chord;
    X11KeyConnection::Opened opened =
        X11KeyConnection::open(X11KeyConnection::Target{.display = request_.display, .needsInputExtensions = false});
    if (!opened.connection) throw ChordHotkeyError::noDisplay(chord.title);
    X11KeyConnection& connection = *opened.connection;
    const KeyCode key = connection.keycode(chord.keysym);
    if (key == 0) throw ChordHotkeyError::registrationFailed(chord.title, BadValue);
    const int refused = connection.grabKey(key, chord.modifiers);
    if (refused == BadAccess) throw ChordHotkeyError::alreadyUsed(chord.title);
    if (refused != Success) throw ChordHotkeyError::registrationFailed(chord.title, refused);
    connection.detectAutoRepeat();

    auto watch = std::make_unique<Watch>();
    auto held = std::make_shared<bool>(false);  // the reader's alone
    auto onPress = std::make_shared<std::function<void()>>(request_.onPress);
    watch->reader = X11KeyReader::start(X11KeyReader::Request{
        .connection = std::move(opened.connection),
        .onEvent =
            [key, held, executor = request_.executor, onPress,
             delivering = watch->delivering](X11KeyConnection&, XEvent& event) {
                if ((event.type != KeyPress && event.type != KeyRelease) || event.xkey.keycode != key) return;
                // The press is delivered when its key comes up: while it is
                // down the grab holds the whole keyboard, and the reader's
                // connection is the client that holds it, so a check for
                // another client's keyboard grab made then would find it.
                // Once the key is up the server has ended the grab before it
                // reports the release.
                if (event.type == KeyPress) {
                    *held = true;
                    return;
                }
                if (!*held) return;
                *held = false;
                executor->post([onPress, delivering] {
                    if (delivering->load() && *onPress) (*onPress)();
                });
            },
        .onWake = [](X11KeyConnection&) {},
        .onEnd = {},
        .env = request_.env,
    });
    if (!watch->reader) throw ChordHotkeyError::registrationFailed(chord.title, BadAlloc);
    watch_ = std::move(watch);
}

void ChordHotkey::stop() noexcept {
    if (!watch_) return;
    watch_->delivering->store(false);
    watch_->reader->stop();
    watch_.reset();
}

}  // namespace auren
