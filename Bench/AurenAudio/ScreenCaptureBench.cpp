// The screen capture's work per frame and per keyframe on a 2560 × 1440
// display: a grab of the X server's screen (MIT-SHM, own windows looked up
// and blacked out) plus its fingerprint, beside the bound of one
// xcb_shm_get_image called directly; and the keyframe's JPEG, beside one
// tjCompress2 at the first quality called directly.

#include <benchmark/benchmark.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <turbojpeg.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstring>
#include <memory>

#include "AurenAudio/Screen/ScreenFrameDifference.hpp"
#include "AurenAudio/Screen/ScreenFrameEncoding.hpp"
#include "AurenAudio/Screen/X11/X11ScreenGrabber.hpp"
#include "Support/XvfbServer.hpp"

namespace {

// Two pairs of benchmarks share this display size. The grab pair needs a running X server, so each
// calls server() before it connects, and the first call starts the one virtual display that both
// use. The JPEG pair needs no display: both sides compress the same synthetic picture from
// desktop(), and their "bytes" counters allow the output sizes to be compared as well as the
// times.
constexpr int width = 2560;
constexpr int height = 1440;

// The static local starts the server on first use and keeps it until the process exits.
auren::testsupport::XvfbServer& server() {
    static auren::testsupport::XvfbServer xvfb(width, height);
    return xvfb;
}

// A desktop-like picture: a gradient with blocks of "text".
auren::ScreenImage desktop() {
    auren::ScreenImage image = auren::ScreenImage::black(width, height);
    for (std::int64_t y = 0; y < height; ++y) {
        for (std::int64_t x = 0; x < width; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            // Text fills alternate bands of 24 rows, right of x = 200, with a 9-pixel gap in every
            // 63 and 5 of 11 pixels dark between the gaps. At x = 213, y = 0 the last test gives
            // 6603 % 11 = 3, so that pixel is dark.
            const bool text = (y / 24) % 2 == 0 && (x / 9) % 7 != 0 && ((x * 31 + y * 17) % 11) < 5 && x > 200;
            // The background falls from 230 to 159 down the screen, and the third byte from 240 to
            // 177 across it, so neither cast can wrap.
            const auto shade = static_cast<std::uint8_t>(text ? 30 : 230 - y / 20);
            p[0] = shade;
            p[1] = shade;
            p[2] = static_cast<std::uint8_t>(text ? 30 : 240 - x / 40);
        }
    }
    return image;
}

void BM_X11ScreenGrabber_GrabAndFingerprint2560x1440(benchmark::State& state) {
    server();
    auren::X11ScreenGrabber grabber({0, 0, width, height});
    for (auto _ : state) {
        const auto image = grabber.grab();
        auto print = auren::ScreenFrameDifference::fingerprint(image);
        benchmark::DoNotOptimize(print);
    }
    // A value of 0 means the grabs went without shared memory, and the time is then no
    // like-for-like match for the shared-memory bound.
    state.counters["shm"] = grabber.usesSharedMemory() ? 1 : 0;
}
BENCHMARK(BM_X11ScreenGrabber_GrabAndFingerprint2560x1440)->Unit(benchmark::kMillisecond);

void BM_Bound_ShmGetImageDirect2560x1440(benchmark::State& state) {
    server();
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const std::size_t size = static_cast<std::size_t>(width) * height * 4;
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    void* memory = shmat(id, nullptr, 0);
    const xcb_shm_seg_t segment = xcb_generate_id(c);
    // The checked request waits for the server's answer, so its attach has been handled before the
    // segment is marked for removal below.
    std::free(xcb_request_check(c, xcb_shm_attach_checked(c, segment, static_cast<std::uint32_t>(id), 0)));
    // Marked now, the segment disappears once both sides have detached, even if the process ends
    // early.
    shmctl(id, IPC_RMID, nullptr);
    std::vector<std::uint8_t> copy(size);
    for (auto _ : state) {
        std::free(xcb_shm_get_image_reply(
            c, xcb_shm_get_image(c, screen->root, 0, 0, width, height, ~0U, XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0),
            nullptr));
        // The next request overwrites the segment, so a picture that is to outlast it has to be
        // copied out; the bound includes that cost.
        std::memcpy(copy.data(), memory, size);
        benchmark::DoNotOptimize(copy.data());
    }
    xcb_shm_detach(c, segment);
    shmdt(memory);
    xcb_disconnect(c);
}
BENCHMARK(BM_Bound_ShmGetImageDirect2560x1440)->Unit(benchmark::kMillisecond);

void BM_ScreenFrameEncoding_JpegKeyframe2560x1440(benchmark::State& state) {
    const auto image = desktop();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto jpeg = auren::ScreenFrameEncoding::jpeg(image);
        bytes = jpeg.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ScreenFrameEncoding_JpegKeyframe2560x1440)->Unit(benchmark::kMillisecond);

void BM_Bound_TurboJpegQuality65Direct(benchmark::State& state) {
    const auto image = desktop();
    tjhandle handle = tjInitCompress();
    unsigned long bytes = 0;
    for (auto _ : state) {
        // Starting from null makes TurboJPEG allocate the output buffer, which is why each
        // iteration ends with tjFree.
        unsigned char* buffer = nullptr;
        tjCompress2(handle, image.bgra.data(), width, width * 4, height, TJPF_BGRX, &buffer, &bytes, TJSAMP_420, 65, 0);
        tjFree(buffer);
        benchmark::DoNotOptimize(bytes);
    }
    tjDestroy(handle);
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Bound_TurboJpegQuality65Direct)->Unit(benchmark::kMillisecond);

}  // namespace
