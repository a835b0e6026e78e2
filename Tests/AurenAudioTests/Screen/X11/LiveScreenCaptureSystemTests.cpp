/*
 * Runs the X11 screen capture against an Xvfb server and checks what it leaves in the session: the
 * record and the JPEG keyframes. Desktop puts coloured windows on the screen through a connection
 * of its own, while LiveHarness owns the server, the session and the capture. A test starts the
 * capture, pumps the manual executor until the record read back from the session meets a
 * condition, stops, and then decodes the image to look at single pixels. The server must be up
 * before a Desktop connects, so the harness is declared first in the tests that use both. The last
 * test runs with no display at all.
 */
#include <gtest/gtest.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "AudioTestSupport.hpp"
#include "AurenAudio/Capture/HostClock.hpp"
#include "AurenAudio/Screen/MeetingScreenCapture.hpp"
#include "AurenAudio/Screen/X11/LiveScreenCaptureSystem.hpp"
#include "AurenAudio/Screen/X11/ScreenCapturePermission.hpp"
#include "AurenStorage/Session/Screen/ScreenContextStore.hpp"
#include "Screen/ScreenTestSupport.hpp"
#include "Support/XvfbServer.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace LiveScreenCaptureSystemTests {

using namespace auren::testsupport;
using namespace std::chrono_literals;

// Windows the test puts on the screen, through its own connection.
class Desktop {
public:
    // With null arguments, xcb takes the server and screen from the DISPLAY variable, so the
    // server has to be running and named there by now. screen_ points into the setup data that
    // belongs to the connection and is valid only until the disconnect.
    Desktop() : connection_(xcb_connect(nullptr, nullptr)) {
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    }
    ~Desktop() { xcb_disconnect(connection_); }

    // A mapped top-level window filled with `rgb`, claiming process `pid`
    // (0: none) and the WM_CLASS `names`.
    xcb_window_t window(int x, int y, int width, int height, std::uint32_t rgb, std::uint32_t pid,
                        const std::string& names = "") {
        const xcb_window_t window = xcb_generate_id(connection_);
        // The value is used directly as a pixel, so 0xRRGGBB only gives the intended colour on a
        // root visual with that layout. The server paints the background itself when the window is
        // mapped, which is why nothing is drawn here.
        const std::uint32_t values[] = {rgb};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen_->root, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                          static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen_->root_visual, XCB_CW_BACK_PIXEL, values);
        if (pid != 0) {
            // The 0 lets the server create the atom if no client has used it yet; 11 is the length
            // of the name. The reply is allocated by xcb with malloc and has to be freed by the
            // caller.
            const auto atom = xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, 11, "_NET_WM_PID"),
                                                    nullptr);
            // Both properties are set before the window is mapped, so the window is never on the
            // screen without its identity.
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom->atom, XCB_ATOM_CARDINAL, 32, 1, &pid);
            std::free(atom);
        }
        if (!names.empty()) {
            // WM_CLASS holds two strings, each ended by a zero byte. The length therefore comes
            // from size(), and callers build the string with an explicit length, because a plain
            // literal would stop at the first zero.
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                                static_cast<std::uint32_t>(names.size()), names.data());
        }
        xcb_map_window(connection_, window);
        xcb_aux_sync();
        return window;
    }

private:
    // Asking for the input focus forces a round trip: it flushes the buffered requests, and the
    // server answers requests in order, so once the reply is here the window exists and its map
    // request has been handled.
    void xcb_aux_sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

    xcb_connection_t* connection_;
    const xcb_screen_t* screen_;
};

struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    // Rows are packed without padding, three bytes to a pixel. In a picture 1280 wide, (640, 400)
    // starts at byte (400 * 1280 + 640) * 3 = 1537920. The point must lie inside the picture.
    const unsigned char* at(int x, int y) const { return rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3; }
};

// The header is read first because its dimensions size the buffer. The pitch of 0 asks for tightly
// packed rows, which at() relies on.
Decoded decode(const std::string& jpeg) {
    Decoded image;
    tjhandle handle = tjInitDecompress();
    int subsampling = 0, colorspace = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(jpeg.data());
    tjDecompressHeader3(handle, data, jpeg.size(), &image.width, &image.height, &subsampling, &colorspace);
    image.rgb.resize(static_cast<std::size_t>(image.width * image.height * 3));
    tjDecompress2(handle, data, jpeg.size(), image.rgb.data(), image.width, 0, image.height, TJPF_RGB, 0);
    tjDestroy(handle);
    return image;
}

// Members are built in this order and destroyed in reverse. The server comes first so that it is
// there before the capture is made and goes only after the capture has been released; `main` must
// precede the capture that is built with it.
struct LiveHarness {
    XvfbServer server;
    EnvironmentScope session{"XDG_SESSION_TYPE", std::nullopt};
    SessionFixture fixture;
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<MeetingScreenCapture> capture = MeetingScreenCapture::make(
        main, [] { return ScreenCapturePermission::granted(); }, std::make_shared<LiveScreenCaptureSystem>(40ms),
        testsupport::testEnv());

    std::string sessionID() const { return SessionArchive::readManifest(fixture.session(), testsupport::testEnv()).id; }
    // Before the first record can be read this gives an empty one, so a waiting condition sees
    // zero frames instead of failing. Conditions that index frames[0] need an earlier wait for a
    // frame.
    ScreenContextRecord record() const {
        return ScreenContextStore::read(fixture.session(), sessionID(),
                                        testsupport::testEnv()).value_or(ScreenContextRecord{});
    }
    // Runs the main executor until the record satisfies `done`.
    template <class Done>
    bool waitFor(Done done) {
        // The record is read again for each check, so the condition judges what has been stored
        // and not the state in memory. The short sleep spaces these reads out.
        return pumpUntil(*main, [&] {
            std::this_thread::sleep_for(2ms);
            return done(record());
        });
    }
    std::vector<std::string> images() const {
        std::vector<std::string> found;
        for (const auto& name : namesIn(fixture.session() / "screen")) {
            if (name.ends_with(".jpg")) found.push_back(name);  // not the record or its temporary files
        }
        return found;
    }
    // The stop task needs `main` to be pumped, which runToEnd does until the task has finished.
    // Tests that look at the final record call this first.
    void stop() { runToEnd(main, capture->stop()); }
};

TEST(LiveScreenCaptureSystem, ListsTheServersOutputAsTheMainDisplay) {
    XvfbServer server(1024, 768);
    const auto main = std::make_shared<ManualExecutor>();
    LiveScreenCaptureSystem system;
    const auto displays = runToEnd(main, system.displays());
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_TRUE(displays[0].isMain);
    EXPECT_EQ(displays[0].frame, (ScreenRect{0, 0, 1024, 768}));
    EXPECT_TRUE(ScreenCapturePermission::granted());

    // A display missing from the listing has no stream.
    try {
        // The listing has exactly one display, so the next id cannot be in it.
        system.stream({displays[0].id + 1, 1, true}, nullptr);
        FAIL() << "no error";
    } catch (const AurenError& error) {
        EXPECT_EQ(error.message(), "No display is available to capture.");
    }
    // A new system on which displays() has not run refuses even the real id: listing has to come
    // before streaming.
    EXPECT_THROW(LiveScreenCaptureSystem().stream({displays[0].id, 1, true}, nullptr), AurenError);
}

TEST(LiveScreenCaptureSystem, AStillScreenKeepsOneKeyframeAndANewPictureAddsOne) {
    LiveHarness h;
    h.capture->start(ScreenCaptureTarget::display, h.fixture.session(), hostClockSeconds());
    ASSERT_TRUE(h.waitFor([](const ScreenContextRecord& r) { return r.frames.size() == 1; }));
    const double firstEnd = h.record().frames[0].end;
    // Waiting for the end time to move on shows that the capture kept running on the still screen.
    // Without it, the single frame checked below might only mean that no second picture had been
    // taken yet.
    ASSERT_TRUE(h.waitFor([&](const ScreenContextRecord& r) { return r.frames[0].end > firstEnd + 0.1; }));

    const auto record = h.record();
    ASSERT_EQ(record.frames.size(), 1u);
    const auto& keyframe = record.frames[0];
    // The id has the form of an upper-case UUID and is also the image's file name, as the next
    // check shows.
    EXPECT_TRUE(std::regex_match(keyframe.id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")));
    EXPECT_EQ(h.images(), std::vector<std::string>{keyframe.id + ".jpg"});
    const std::string jpeg = readFile(ScreenContextStore::image(keyframe.id, h.fixture.session()));
    EXPECT_EQ(jpeg.substr(0, 3), "\xFF\xD8\xFF");
    EXPECT_LE(jpeg.size(), 1'048'576u);
    EXPECT_EQ(static_cast<std::int64_t>(jpeg.size()), keyframe.bytes);
    const Decoded picture = decode(jpeg);
    EXPECT_EQ(picture.width, 1280);
    EXPECT_EQ(picture.height, 800);
    // This is the centre of the picture. The bound stays below 255 because JPEG is lossy, and one
    // colour component is enough to tell white from dark.
    EXPECT_GT(picture.at(640, 400)[0], 230);  // the white root window

    // Another application's window covers most of the screen: a second
    // keyframe once the picture has settled.
    Desktop desktop;
    // The window covers 1100 * 700 of 1280 * 800 pixels, about 75 percent. Neither its process
    // number nor its class is one of ours, so it is not blacked out and counts as a change of
    // picture.
    desktop.window(0, 0, 1100, 700, 0x203040, 1, std::string("xterm\0XTerm\0", 12));
    ASSERT_TRUE(h.waitFor([](const ScreenContextRecord& r) { return r.frames.size() == 2; }));
    EXPECT_EQ(h.images().size(), 2u);

    h.stop();
    // After a regular stop the record names no running capture and no failure.
    EXPECT_EQ(h.record().captureID, std::nullopt);
    EXPECT_EQ(h.record().failure, std::nullopt);
}

TEST(LiveScreenCaptureSystem, OurOwnWindowsAreBlackInTheKeyframe) {
    LiveHarness h;
    Desktop desktop;
    // Our own windows are filled with white, so dark pixels in their place can only come from the
    // blacking out. The first is known by its process number alone, the second by its class, since
    // it claims process 1; the third matches neither.
    desktop.window(100, 100, 400, 300, 0xFFFFFF, static_cast<std::uint32_t>(::getpid()));
    desktop.window(700, 100, 300, 300, 0xFFFFFF, 1, std::string("murmel\0ca.tavaro.auren.app\0", 28));
    desktop.window(700, 450, 300, 200, 0x808080, 1, std::string("xterm\0XTerm\0", 12));
    // The windows are already up when the capture starts, so the first keyframe must contain them.
    h.capture->start(ScreenCaptureTarget::main, h.fixture.session(), hostClockSeconds());
    ASSERT_TRUE(h.waitFor([](const ScreenContextRecord& r) { return r.frames.size() == 1; }));
    h.stop();

    const Decoded picture = decode(readFile(ScreenContextStore::image(h.record().frames[0].id, h.fixture.session())));
    // Each point lies well inside its area: (300, 250) in the window spanning 100 to 500 by 100 to
    // 400, (850, 250) and (850, 550) in the two on the right, and (1200, 50) outside them all. The
    // margins allow for JPEG loss; 0x80 is 128.
    EXPECT_LT(picture.at(300, 250)[0], 30);  // this process's window
    EXPECT_LT(picture.at(850, 250)[0], 30);  // the desktop app's window
    const unsigned char* other = picture.at(850, 550);
    EXPECT_NEAR(other[0], 128, 12);          // another application's window stays
    EXPECT_GT(picture.at(1200, 50)[0], 230); // and so does the background
}

TEST(LiveScreenCaptureSystem, WithoutADisplayTheCaptureFailsQuietly) {
    SessionFixture fixture;
    EnvironmentScope noDisplay("DISPLAY", std::nullopt);
    const auto main = std::make_shared<ManualExecutor>();
    const auto capture = MeetingScreenCapture::live(main, testsupport::testEnv());
    // start() must not throw when there is no server to connect to; the failure shows up later, in
    // the record.
    EXPECT_NO_THROW(capture->start(ScreenCaptureTarget::display, fixture.session(), hostClockSeconds()));
    const auto id = SessionArchive::readManifest(fixture.session(), testsupport::testEnv()).id;
    ASSERT_TRUE(pumpUntil(*main, [&] {
        // Running an empty job on the receiver's queue waits for that queue before each check, so
        // the loop does not depend on `main` alone to make progress.
        capture->receiver()->queue().sync([] {});
        return capture->isStopped();
    }));
    // The capture has already stopped by itself here, and stop() must still run to its end. The
    // record then keeps the reason and has neither a capture id nor frames.
    runToEnd(main, capture->stop());
    const auto record = ScreenContextStore::read(fixture.session(), id, testsupport::testEnv());
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->failure, "captureFailed");
    EXPECT_EQ(record->captureID, std::nullopt);
    EXPECT_TRUE(record->frames.empty());
}

}  // namespace LiveScreenCaptureSystemTests
}  // namespace auren
