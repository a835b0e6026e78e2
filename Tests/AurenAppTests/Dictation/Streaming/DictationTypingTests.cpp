/*
 * Types dictated text as real key presses on the test X display and checks what arrives, once in a
 * Qt line edit and once in a separate xcb client that presents itself as a terminal. Each test
 * first gives its window the focus, because the keystroke target is captured from what is focused.
 * It then binds the status flow to the writer, puts the target into the session and feeds statuses
 * through report(). Every status carries the whole text so far, and the tests expect just the new
 * part to be typed.
 */
#include <QLineEdit>
#include <QTest>

#include <xcb/xcb.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenDesktop/Insertion/KeystrokeTarget.hpp"
#include "AurenAppModelTests/Dictation/Streaming/StreamingFixture.hpp"
#include "Support/WaitUntil.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace DictationTypingTests {

using apptests::StreamWriting;

// The clipboard is null because these tests deliver text by keystrokes alone.
DesktopAccess displayAccess() {
    apptests::testApplication();
    return DesktopAccess{.env = testsupport::testEnv(), .display = apptests::AppDisplay::shared().display,
                         .clipboard = nullptr};
}

// A line edit of this program in a window of its own, active with the
// keyboard focus.
struct FocusedLineEdit {
    // Must stay above edit: a QLineEdit is a widget and cannot be constructed before the
    // application exists.
    bool applicationMade = (apptests::testApplication(), true);
    QLineEdit edit;

    FocusedLineEdit() {
        edit.setWindowTitle("DictationTyping");
        edit.resize(400, 40);
        edit.show();
        edit.activateWindow();
        edit.setFocus();
        // Activation is asynchronous and a window manager may ignore a request, so it is repeated
        // on each poll. qWaitFor also runs the event loop, without which Qt would never learn of
        // the focus change. Without focus the typed keys would go elsewhere, hence the exception.
        const bool focused = QTest::qWaitFor(
            [&] {
                if (!edit.isActiveWindow()) edit.activateWindow();
                return edit.isActiveWindow() && edit.hasFocus();
            },
            30000);
        if (!focused) throw std::runtime_error("The line edit never had the keyboard focus");
    }
    // The edit's text once it is `expected`, or as it is when it never gets there.
    std::string waitForText(const std::string& expected) {
        // Typed keys reach the edit when Qt processes its events, which qWaitFor does while
        // waiting. A timeout is deliberately not an error here: the caller's comparison then shows
        // the text that did arrive.
        static_cast<void>(QTest::qWaitFor([&] { return edit.text().toStdString() == expected; }, 30000));
        return edit.text().toStdString();
    }
};

// Another application's top-level window on the fixture's display, made with
// xcb: its WM_CLASS and _NET_WM_PID as given, activated through the window
// manager, counting the keys pressed in it.
class ClientWindow {
public:
    // Uses an X connection of its own, so the server sees a client distinct from Qt. The order
    // matters: the properties are set before mapping so they are there when the window manager
    // first handles the window, and activation is requested once the window is viewable.
    ClientWindow(const std::string& className, std::uint32_t pid) {
        connection_ = xcb_connect(apptests::AppDisplay::shared().display.c_str(), nullptr);
        if (xcb_connection_has_error(connection_)) throw std::runtime_error("No connection to the display");
        xcb_screen_t* const screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        root_ = screen->root;
        window_ = xcb_generate_id(connection_);
        // Key presses are what keysPressed() counts; the structure events also land in the queue
        // and are discarded there.
        const std::uint32_t events[] = {XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root_, 40, 40, 300, 120, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, events);
        std::string instance = className;
        // std::tolower is undefined for negative values, which a plain char can hold, hence the
        // cast to unsigned char.
        for (char& c : instance) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // WM_CLASS is two null-terminated strings, instance then class: "XTerm" gives
        // "xterm\0XTerm\0", 12 bytes. The length comes from the std::string because strlen would
        // stop at the first null.
        const std::string wmClass = instance + '\0' + className + '\0';
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32,
                            1, &pid);
        xcb_map_window(connection_, window_);
        // xcb buffers requests, so without the flush the wait could begin before the server has
        // seen them.
        xcb_flush(connection_);
        if (!testsupport::waitUntil([&] { return viewable(); })) throw std::runtime_error("The client was never mapped");
        // Under the EWMH convention a window is activated by a message to the root window, sent
        // with the substructure masks so that the window manager receives it. Source indication 2
        // marks it as a direct user action, as from a pager, rather than an application's own
        // request.
        xcb_client_message_event_t activate{};
        activate.response_type = XCB_CLIENT_MESSAGE;
        activate.format = 32;
        activate.window = window_;
        activate.type = atom("_NET_ACTIVE_WINDOW");
        activate.data.data32[0] = 2;
        xcb_send_event(connection_, 0, root_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&activate));
        xcb_flush(connection_);
        // The focus and the window manager's record of the active window
        // (which the terminal check reads first) both name it.
        if (!testsupport::waitUntil([&] { return focused() && active(); })) {
            throw std::runtime_error("The client never had the focus");
        }
    }
    ~ClientWindow() {
        xcb_destroy_window(connection_, window_);
        xcb_flush(connection_);
        xcb_disconnect(connection_);
    }
    // The object owns its connection and window; a copy would destroy and disconnect them a second
    // time.
    ClientWindow(const ClientWindow&) = delete;
    ClientWindow& operator=(const ClientWindow&) = delete;

    // The key presses the window received so far.
    std::size_t keysPressed() {
        // Polling removes events from the queue, so the count is kept in pressed_ and each call
        // returns the total since the window was made, not the presses since the last call.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            // The top bit of response_type marks events sent by another client with SendEvent;
            // masking it off counts those key presses too.
            if ((event->response_type & 0x7f) == XCB_KEY_PRESS) ++pressed_;
            // xcb allocates events and replies with malloc and leaves freeing them to the caller.
            std::free(event);
        }
        return pressed_;
    }

private:
    // Waits for the server's reply. The 0 means the atom is created if it does not exist yet; a
    // failed request yields XCB_ATOM_NONE.
    xcb_atom_t atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : XCB_ATOM_NONE;
        std::free(reply);
        return found;
    }
    // Viewable requires every ancestor to be mapped as well, so a window placed in a frame that is
    // not yet mapped does not count.
    bool viewable() {
        xcb_get_window_attributes_reply_t* reply =
            xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window_), nullptr);
        const bool shown = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return shown;
    }
    // The focus must be on this very window; focus on a frame around it does not count.
    bool focused() {
        xcb_get_input_focus_reply_t* reply =
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
        const bool mine = reply && reply->focus == window_;
        std::free(reply);
        return mine;
    }

    bool active() {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, root_, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1),
            nullptr);
        // A missing property has length 0, so the length check ensures one whole 32-bit window id
        // is there before it is read.
        const bool mine = reply && xcb_get_property_value_length(reply) == 4 &&
                          *static_cast<const xcb_window_t*>(xcb_get_property_value(reply)) == window_;
        std::free(reply);
        return mine;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_window_t window_ = 0;
    std::size_t pressed_ = 0;
};

// The status flow's hand-offs to the streamed writer, as the delegate binds
// them; statuses as the controller reports them.
void bindToWriter(StreamWriting& writing) {
    // The callbacks hold writing by reference, so it must stay in place for as long as the flow is
    // used. Call this before report(), which dereferences the flow.
    writing.flow = std::make_unique<DictationStatusFlow>(DictationStatusContext{
        .state = writing.state,
        .session = writing.session,
        .stream = [&writing](const std::string& committed) { writing.commit(committed); },
        .finish =
            [&writing](const std::string& final, std::optional<DictationDestination> target) {
                writing.writer->finish(final, target, std::nullopt);
            },
    });
}

// The text is passed as both the current and the committed text, so no part of it is tentative.
// Callers give the full text so far, not the addition.
void report(StreamWriting& writing, DictationPhase phase, const std::string& text) {
    writing.flow->receive(
        DictationStatus{.phase = phase, .utteranceID = std::nullopt, .text = text, .committedText = text});
}

TEST(DictationTyping, CommittedTextsAreTypedIntoALineEditAsTheyGrowAndOnlyOnce) {
    FocusedLineEdit line;
    // The line edit must already have the focus, since the capture takes the field that is focused
    // at this moment.
    const std::optional<KeystrokeTarget> target = KeystrokeTarget::captureEditableField(displayAccess());
    ASSERT_TRUE(target);
    StreamWriting writing;
    bindToWriter(writing);
    writing.session->typedAppName = target->appName();
    writing.session->target = DictationDestination::keystrokes(KeystrokeDestination::of(*target));

    report(writing, DictationPhase::listening, "hello");
    EXPECT_EQ(line.waitForText("hello"), "hello");
    // With "hello" already typed, only " world" may follow. The finalizing and result statuses
    // repeat the same text and must add no keys.
    report(writing, DictationPhase::listening, "hello world");
    report(writing, DictationPhase::finalizing, "hello world");
    EXPECT_EQ(line.waitForText("hello world"), "hello world");
    report(writing, DictationPhase::result, "hello world");

    EXPECT_EQ(writing.session->insertedText, "hello world");
    EXPECT_EQ(writing.state->message,
              "Typed into " + target->appName() + " \u2014 hold Right Alt for another dictation");
    EXPECT_EQ(writing.session->historyOutcome,
              (DictationRecord::Outcome{.kind = DictationRecord::OutcomeKind::typed}));
    // Nothing arrives late: the edit holds the text once.
    QTest::qWait(100);
    EXPECT_EQ(line.edit.text().toStdString(), "hello world");
}

TEST(DictationTyping, ALineBreakForATerminalStopsTypingAndTheRestGoesToCopyResult) {
    // The class name is what lets this plain window be captured as a terminal.
    ClientWindow terminal("XTerm", 4242);
    const std::optional<KeystrokeTarget> target = KeystrokeTarget::captureTerminal(displayAccess());
    ASSERT_TRUE(target);
    ASSERT_TRUE(target->isTerminal());
    StreamWriting writing;
    bindToWriter(writing);
    writing.session->typedAppName = target->appName();
    writing.session->dictationForTerminal = true;
    writing.session->target = DictationDestination::keystrokes(KeystrokeDestination::of(*target));

    report(writing, DictationPhase::listening, "ls");
    // Waits for the presses of "l" and "s" to arrive, so that the final count of 2 shows that
    // nothing was typed afterwards.
    ASSERT_TRUE(testsupport::waitUntil([&] { return terminal.keysPressed() >= 2; }));
    // The addition begins with a line break, which a terminal would take as Enter and run the
    // command. Typing stops before it, and the further growth in the next status is not typed
    // either.
    report(writing, DictationPhase::listening, "ls\nrm notes");
    report(writing, DictationPhase::listening, "ls\nrm notes now");
    report(writing, DictationPhase::result, "ls\nrm notes now");

    EXPECT_EQ(writing.session->insertionBlockReason,
              "Text contains a line break or control character; copy it explicitly.");
    EXPECT_EQ(writing.session->insertedText, "ls");
    EXPECT_EQ(writing.state->message, "Inserted the first part; couldn't write the rest. Use Copy Result.");
    // The remainder is the final text without the typed "ls" and without the line break that
    // followed it, ready to be copied.
    EXPECT_EQ(writing.session->resultText, "rm notes now");
    // Still the two presses for "ls"; a Return key would have been counted as well.
    EXPECT_EQ(terminal.keysPressed(), 2u);
}

}  // namespace DictationTypingTests
}  // namespace auren
