/*
 * Tests the record that tells which threaded loop must be locked while a context is torn down, and
 * that this program's versions of the libpulse calls are the ones found first. The first test
 * replays short histories of events into a fresh PulseContextLoops and asks for the loop; the
 * second compares symbol addresses in the running process.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AurenAudio/Capture/PulseContextLoops.hpp"

namespace auren {
namespace PulseContextLoopsTests {

// Loops, their handed-out APIs and contexts as the record sees them: only
// their addresses, never followed.
template <class T>
T* at(std::uintptr_t address) {
    return reinterpret_cast<T*>(address);
}
// The three kinds get separate address ranges for the small numbers used here: loop 1 is 0x1100,
// api 1 is 0x2100 and context 1 is 0x3100.
pa_threaded_mainloop* loop(int n) { return at<pa_threaded_mainloop>(0x1000 + 0x100 * n); }
const pa_mainloop_api* api(int n) { return at<const pa_mainloop_api>(0x2000 + 0x100 * n); }
const pa_context* context(int n) { return at<const pa_context>(0x3000 + 0x100 * n); }

enum class Step { apiOf, contextMade, loopFreed };

struct Event {
    Step step;
    // The loop's number for apiOf and loopFreed, the context's number for contextMade. second is
    // the api's number, and loopFreed leaves it unused.
    int first;
    int second = 0;
};

struct Case {
    std::string name;
    std::vector<Event> events;
    int context;
    bool onLoopThread;
    int expectedLoop;  // 0: none
};

TEST(PulseContextLoops, AContextsTeardownLocksItsThreadedLoopFromAnyOtherThread) {
    // Api 9 is never handed out by an apiOf step, so a context made on it belongs to a loop that
    // is not threaded. Where an address comes back, the newest event decides: context 1 made on
    // api 1 and then on api 2 gives loop 2, and freeing a loop forgets its contexts even if a new
    // loop takes its address.
    const std::vector<Case> cases = {
        {"a context on a threaded loop", {{Step::apiOf, 1, 1}, {Step::contextMade, 1, 1}}, 1, false, 1},
        {"called on the loop's own thread", {{Step::apiOf, 1, 1}, {Step::contextMade, 1, 1}}, 1, true, 0},
        {"a context never seen", {{Step::apiOf, 1, 1}}, 1, false, 0},
        {"a context on another kind of loop", {{Step::apiOf, 1, 1}, {Step::contextMade, 1, 9}}, 1, false, 0},
        {"two loops, each context its own",
         {{Step::apiOf, 1, 1}, {Step::apiOf, 2, 2}, {Step::contextMade, 1, 1}, {Step::contextMade, 2, 2}},
         2,
         false,
         2},
        {"its loop freed", {{Step::apiOf, 1, 1}, {Step::contextMade, 1, 1}, {Step::loopFreed, 1}}, 1, false, 0},
        {"another loop freed",
         {{Step::apiOf, 1, 1}, {Step::apiOf, 2, 2}, {Step::contextMade, 1, 1}, {Step::loopFreed, 2}},
         1,
         false,
         1},
        {"a freed loop's address used again by a new loop",
         {{Step::apiOf, 1, 1}, {Step::contextMade, 1, 1}, {Step::loopFreed, 1}, {Step::apiOf, 1, 1}},
         1,
         false,
         0},
        {"a freed context's address taken by one on another kind of loop",
         {{Step::apiOf, 1, 1}, {Step::contextMade, 1, 1}, {Step::contextMade, 1, 9}},
         1,
         false,
         0},
        {"a freed context's address taken by one on another threaded loop",
         {{Step::apiOf, 1, 1}, {Step::apiOf, 2, 2}, {Step::contextMade, 1, 1}, {Step::contextMade, 1, 2}},
         1,
         false,
         2},
    };
    for (const auto& test : cases) {
        PulseContextLoops loops;
        for (const auto& event : test.events) {
            switch (event.step) {
                case Step::apiOf: loops.apiOf(loop(event.first), api(event.second)); break;
                case Step::contextMade: loops.contextMade(context(event.first), api(event.second)); break;
                case Step::loopFreed: loops.loopFreed(loop(event.first)); break;
            }
        }
        const auto locked =
            loops.loopToLock(context(test.context), [&](pa_threaded_mainloop*) { return test.onLoopThread; });
        EXPECT_EQ(locked, test.expectedLoop == 0 ? nullptr : loop(test.expectedLoop)) << test.name;
    }
}

// The names libpulse's other users in this program (Qt's audio engine) call
// reach this program's definitions: the process's lookup, the one their
// calls are bound by, finds them before libpulse's own.
TEST(PulseContextLoops, ThisProgramsTeardownCallsStandBeforeLibpulses) {
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so the test does
    // not bring it in itself. The handle still takes a reference, which the dlclose gives back.
    void* libpulse = ::dlopen("libpulse.so.0", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(libpulse, nullptr) << "libpulse is not loaded";
    for (const char* name : {"pa_threaded_mainloop_get_api", "pa_threaded_mainloop_free", "pa_context_new",
                             "pa_context_new_with_proplist", "pa_context_disconnect", "pa_context_unref"}) {
        // RTLD_DEFAULT searches in the process's global order, while the lookup through the handle
        // starts at libpulse itself.
        void* found = ::dlsym(RTLD_DEFAULT, name);
        void* theirs = ::dlsym(libpulse, name);
        ASSERT_NE(theirs, nullptr) << name;
        EXPECT_NE(found, theirs) << name << " is libpulse's own";
        Dl_info where{};
        // A name found nowhere would pass the comparison above as null, but it lies in no loaded
        // object and so fails here.
        ASSERT_NE(::dladdr(found, &where), 0) << name;
        EXPECT_EQ(std::string(where.dli_fname).find("libpulse"), std::string::npos) << name << " in " << where.dli_fname;
    }
    ::dlclose(libpulse);
}

}  // namespace PulseContextLoopsTests
}  // namespace auren
