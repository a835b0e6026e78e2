// libpulse's context teardown as every program that links this module calls
// it: these definitions stand before libpulse's own in the program (it
// exports them, see CMakeLists.txt), so Qt's calls reach them too. Each
// forwards to libpulse's, and a disconnect or a release of a context on a
// threaded loop, from another thread, holds that loop's lock while it runs
// (see PulseContextLoops).
#include <dlfcn.h>
#include <pulse/context.h>
#include <pulse/thread-mainloop.h>

#include <cstdio>
#include <cstdlib>

#include "AurenAudio/Capture/PulseContextLoops.hpp"

namespace auren {
namespace {

// libpulse's own definition of `name`, the next after this program's.
template <class Function>
Function libpulseCall(const char* name) {
    void* found = ::dlsym(RTLD_NEXT, name);
    if (found == nullptr) {
        std::fprintf(stderr, "libpulse's %s could not be found: %s\n", name, ::dlerror());
        std::abort();
    }
    return reinterpret_cast<Function>(found);
}

bool inLoopThread(pa_threaded_mainloop* loop) { return pa_threaded_mainloop_in_thread(loop) != 0; }

// Runs `call` holding the lock of `context`'s loop where a teardown from
// this thread needs it.
template <class Call>
void withContextLoopLocked(pa_context* context, Call call) {
    pa_threaded_mainloop* loop = PulseContextLoops::process().loopToLock(context, inLoopThread);
    if (loop != nullptr) pa_threaded_mainloop_lock(loop);
    call();
    if (loop != nullptr) pa_threaded_mainloop_unlock(loop);
}

}  // namespace
}  // namespace auren

extern "C" {

// What the link asks for, so that these definitions are always part of the
// program (never referred to otherwise).
int auren_pulse_teardown_locking = 1;

pa_mainloop_api* pa_threaded_mainloop_get_api(pa_threaded_mainloop* loop) {
    static const auto call = auren::libpulseCall<pa_mainloop_api* (*)(pa_threaded_mainloop*)>(
        "pa_threaded_mainloop_get_api");
    pa_mainloop_api* api = call(loop);
    auren::PulseContextLoops::process().apiOf(loop, api);
    return api;
}

void pa_threaded_mainloop_free(pa_threaded_mainloop* loop) {
    static const auto call = auren::libpulseCall<void (*)(pa_threaded_mainloop*)>("pa_threaded_mainloop_free");
    auren::PulseContextLoops::process().loopFreed(loop);
    call(loop);
}

pa_context* pa_context_new(pa_mainloop_api* api, const char* name) {
    static const auto call = auren::libpulseCall<pa_context* (*)(pa_mainloop_api*, const char*)>("pa_context_new");
    pa_context* context = call(api, name);
    auren::PulseContextLoops::process().contextMade(context, api);
    return context;
}

pa_context* pa_context_new_with_proplist(pa_mainloop_api* api, const char* name, const pa_proplist* properties) {
    static const auto call = auren::libpulseCall<pa_context* (*)(pa_mainloop_api*, const char*, const pa_proplist*)>(
        "pa_context_new_with_proplist");
    pa_context* context = call(api, name, properties);
    auren::PulseContextLoops::process().contextMade(context, api);
    return context;
}

void pa_context_disconnect(pa_context* context) {
    static const auto call = auren::libpulseCall<void (*)(pa_context*)>("pa_context_disconnect");
    auren::withContextLoopLocked(context, [context] { call(context); });
}

void pa_context_unref(pa_context* context) {
    static const auto call = auren::libpulseCall<void (*)(pa_context*)>("pa_context_unref");
    auren::withContextLoopLocked(context, [context] { call(context); });
}

}  // extern "C"
