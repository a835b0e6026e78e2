/*
 * Runs a libpulse context on its own threaded mainloop and turns the asynchronous API into
 * blocking calls. A query starts an operation under the mainloop lock and waits; callbacks on the
 * loop thread fill a query object on the caller's stack and wake the waiter through signal(). The
 * constructor returns only with a ready context, and a wait ends with a PulseError once the
 * context fails. Blocking calls must come from a thread other than the loop thread, which would
 * otherwise wait for itself.
 */
#include "AurenAudio/Capture/PulseConnection.hpp"

#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop-api.h>
#include <pulse/operation.h>
#include <pulse/proplist.h>
#include <pulse/subscribe.h>
#include <sys/prctl.h>

#include <algorithm>
#include <cassert>

namespace auren {

namespace {

// libpulse passes null for an absent string, and building a std::string from null is undefined.
std::string text(const char* value) { return value != nullptr ? std::string(value) : std::string(); }

bool isGood(pa_context_state_t state) { return PA_CONTEXT_IS_GOOD(state); }

// Collects the entries of a libpulse list query until its end mark. A
// negative end mark is the server's refusal: its error is the context's
// error at that moment, kept before another operation can replace it.
template <class Info, class Entry>
struct ListQuery {
    PulseConnection* connection;
    std::vector<Entry> entries;
    Entry (*convert)(const Info*);
    int error = PA_OK;

    // Runs on the loop thread: once per entry with eol 0, then once with a nonzero eol, which
    // wakes the waiting caller.
    static void callback(pa_context* context, const Info* info, int eol, void* userdata) {
        auto* query = static_cast<ListQuery*>(userdata);
        // The entry is converted at once because libpulse owns the info and keeps it valid only
        // during the callback.
        if (eol == 0 && info != nullptr) query->entries.push_back(query->convert(info));
        if (eol < 0) query->error = pa_context_errno(context);
        if (eol != 0) query->connection->signal();
    }

    // The entries, once the query is done; throws PulseError when the server
    // refused it.
    std::vector<Entry> take() {
        if (error != PA_OK) throw PulseError(error);
        // Moves the entries out, so a query can be taken only once.
        return std::move(entries);
    }
};

PulseSourceInfo sourceInfo(const pa_source_info* info) {
    PulseSourceInfo source;
    source.index = info->index;
    source.name = text(info->name);
    source.description = text(info->description);
    // A source that monitors no sink carries PA_INVALID_INDEX here; another value marks a monitor.
    source.isMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
    source.sampleRate = info->sample_spec.rate;
    source.channels = info->sample_spec.channels;
    source.properties = PulseConnection::properties(info->proplist);
    // Ports are optional, so activePortName stays unset for a source without an active one.
    if (info->active_port != nullptr && info->active_port->name != nullptr) {
        source.activePortName = info->active_port->name;
    }
    return source;
}

PulseSinkInfo sinkInfo(const pa_sink_info* info) {
    return {info->index, text(info->name), text(info->monitor_source_name), info->sample_spec.rate,
            info->sample_spec.channels};
}

PulseSinkInputInfo sinkInputInfo(const pa_sink_input_info* info) {
    return {info->index, info->client, info->sink, PulseConnection::properties(info->proplist)};
}

PulseClientInfo clientInfo(const pa_client_info* info) {
    return {info->index, PulseConnection::properties(info->proplist)};
}

}  // namespace

PulseError::PulseError(int code) : code_(code), text_(text(pa_strerror(code))) {}

// Holds the mainloop lock for a scope. Callbacks already run with it held on the loop thread,
// where libpulse forbids taking it, so they must not create a Lock.
PulseConnection::Lock::Lock(PulseConnection& connection) : mainloop_(connection.mainloop_) {
    pa_threaded_mainloop_lock(mainloop_);
}

PulseConnection::Lock::~Lock() { pa_threaded_mainloop_unlock(mainloop_); }

// A throwing constructor skips the destructor, so each failure releases by hand what exists by
// then: the mainloop alone when there is no context, both through close() later on.
PulseConnection::PulseConnection(const std::string& clientName, const std::string& threadName) {
    mainloop_ = pa_threaded_mainloop_new();
    if (mainloop_ == nullptr) throw PulseError(PA_ERR_INTERNAL);
    pa_proplist* list = pa_proplist_new();
    pa_proplist_sets(list, PA_PROP_APPLICATION_NAME, clientName.c_str());
    pa_proplist_sets(list, PA_PROP_APPLICATION_ID, "ca.tavaro.auren");
    context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(mainloop_), clientName.c_str(), list);
    pa_proplist_free(list);
    if (context_ == nullptr) {
        pa_threaded_mainloop_free(mainloop_);
        throw PulseError(PA_ERR_INTERNAL);
    }
    // Set before the loop thread starts, so no lock is needed yet and no state change is missed.
    pa_context_set_state_callback(context_, &PulseConnection::stateChanged, this);
    pa_context_set_subscribe_callback(context_, &PulseConnection::eventArrived, this);
    // Linux keeps at most 15 characters of a thread name: "auren.permission" has 16 and becomes
    // "auren.permissio".
    pa_threaded_mainloop_set_name(mainloop_, threadName.substr(0, 15).c_str());

    int failure = 0;
    if (pa_threaded_mainloop_start(mainloop_) < 0) {
        failure = PA_ERR_INTERNAL;
    } else {
        Lock lock(*this);
        // With PA_CONTEXT_NOAUTOSPAWN a missing server is an error; libpulse does not start one.
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            failure = pa_context_errno(context_);
        } else {
            // The intermediate connecting states count as good, so the loop keeps waiting until
            // the context is ready, failed or terminated. The wait releases the lock while it
            // sleeps, which lets the loop thread run stateChanged() and signal.
            for (;;) {
                const pa_context_state_t state = pa_context_get_state(context_);
                if (state == PA_CONTEXT_READY) break;
                if (!isGood(state)) {
                    failure = pa_context_errno(context_);
                    // Zero means success below, so a failure without a recorded error needs a code
                    // of its own.
                    if (failure == PA_OK) failure = PA_ERR_CONNECTIONREFUSED;
                    break;
                }
                pa_threaded_mainloop_wait(mainloop_);
            }
        }
        // stateChanged() reports a loss only once this is set, so a failed connection attempt
        // reaches the caller as the exception alone.
        connected_ = failure == 0;
    }
    if (failure != 0) {
        close();
        throw PulseError(failure);
    }
}

PulseConnection::~PulseConnection() {
    // Closing joins the loop thread, which cannot join itself from one of its own callbacks.
    assert(!pa_threaded_mainloop_in_thread(mainloop_));
    close();
}

// The callbacks are cleared first, so the disconnect does not count as a lost connection. The loop
// is stopped after the lock is released, because its thread needs the lock to finish, and it is
// freed last, because the context used it.
void PulseConnection::close() {
    {
        Lock lock(*this);
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    pa_threaded_mainloop_stop(mainloop_);
    pa_threaded_mainloop_free(mainloop_);
}

void PulseConnection::stateChanged(pa_context* context, void* userdata) {
    auto* self = static_cast<PulseConnection*>(userdata);
    // Wakes the constructor or a waiting query, which then looks at the context state itself.
    pa_threaded_mainloop_signal(self->mainloop_, 0);
    if (self->connected_ && !isGood(pa_context_get_state(context)) && !self->lostReported_) {
        // Set before the call, so the handler runs at most once. It runs on the loop thread with
        // the lock held and must neither run a query nor destroy this connection.
        self->lostReported_ = true;
        if (self->lostHandler_) self->lostHandler_();
    }
}

void PulseConnection::eventArrived(pa_context*, pa_subscription_event_type_t type, std::uint32_t index,
                                   void* userdata) {
    auto* self = static_cast<PulseConnection*>(userdata);
    if (!self->eventHandler_) return;
    // One value packs both parts: 0x0011 splits into facility 0x0001 (a source) and kind 0x0010 (a
    // change).
    const auto facility = static_cast<pa_subscription_event_type_t>(type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK);
    const auto kind = static_cast<pa_subscription_event_type_t>(type & PA_SUBSCRIPTION_EVENT_TYPE_MASK);
    self->eventHandler_(facility, kind, index);
}

bool PulseConnection::isUp() const { return isGood(pa_context_get_state(context_)); }

// The 0 means the signaller does not wait for the woken threads. A wake-up says only that
// something happened, so each waiter checks its own condition again.
void PulseConnection::signal() { pa_threaded_mainloop_signal(mainloop_, 0); }

// This and the next two methods record a stream's phase and then apply the resulting slack. They
// take no lock although the loop thread uses the same fields, so a caller on another thread must
// hold Lock.
void PulseConnection::streamStarting(const void* stream) {
    timerSlack_.starting(stream);
    applyTimerSlack();
}

void PulseConnection::streamSettled(const void* stream, std::chrono::nanoseconds slack) {
    timerSlack_.settled(stream, slack);
    applyTimerSlack();
}

void PulseConnection::streamGone(const void* stream) {
    timerSlack_.gone(stream);
    applyTimerSlack();
}

// The callbacks go first, so the disconnect cannot call into an owner that is being torn down. The
// caller's reference is released here, and the stream must not be used afterwards.
void PulseConnection::closeStream(pa_stream* stream) {
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_moved_callback(stream, nullptr, nullptr);
    pa_stream_set_latency_update_callback(stream, nullptr, nullptr);
    if (pa_stream_get_state(stream) != PA_STREAM_UNCONNECTED) pa_stream_disconnect(stream);
    pa_stream_unref(stream);
}

// The slack is the loop thread's own (PR_SET_TIMERSLACK acts on the calling
// thread): from another thread it is left to the loop thread, once.
void PulseConnection::applyTimerSlack() {
    // A negative slack is raised to 0 before the cast, which would otherwise make it a huge
    // unsigned value; for 0 the kernel restores the thread's default slack.
    const std::chrono::nanoseconds slack = timerSlack_.slack();
    if (appliedSlack_ == slack) return;
    if (pa_threaded_mainloop_in_thread(mainloop_) == 0) {
        // One queued pass is enough, because it reads the slack afresh when it runs: of two
        // changes made before that, only the later value is applied.
        if (slackQueued_) return;
        slackQueued_ = true;
        pa_mainloop_api_once(
            pa_threaded_mainloop_get_api(mainloop_),
            [](pa_mainloop_api*, void* userdata) {
                auto* self = static_cast<PulseConnection*>(userdata);
                // Cleared first, so a later change from another thread can queue a new pass.
                self->slackQueued_ = false;
                self->applyTimerSlack();
            },
            this);
        return;
    }
    ::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(std::max<std::chrono::nanoseconds::rep>(slack.count(), 0)));
    appliedSlack_ = slack;
}

// The caller must hold the lock exactly once, since the wait has to release it for the loop
// thread. The condition is tested before the first wait, so a result that is already there is not
// waited for, and the connection is checked before each wait, so a lost server ends the call.
void PulseConnection::waitUntil(const std::function<bool()>& done) {
    while (!done()) {
        if (!isUp()) {
            const int code = pa_context_errno(context_);
            throw PulseError(code != PA_OK ? code : PA_ERR_CONNECTIONTERMINATED);
        }
        pa_threaded_mainloop_wait(mainloop_);
    }
}

void PulseConnection::runOperation(const std::function<pa_operation*()>& begin) {
    Lock lock(*this);
    if (!isUp()) throw PulseError(PA_ERR_CONNECTIONTERMINATED);
    // Started under the lock, so the loop thread cannot deliver a result before the wait begins.
    pa_operation* operation = begin();
    if (operation == nullptr) throw PulseError(pa_context_errno(context_));
    // Also wakes the waiter when the operation is cancelled, in which case the query's own
    // callback does not run.
    pa_operation_set_state_callback(
        operation, [](pa_operation*, void* userdata) { static_cast<PulseConnection*>(userdata)->signal(); }, this);
    try {
        waitUntil([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
    } catch (...) {
        pa_operation_set_state_callback(operation, nullptr, nullptr);
        // The result callback writes to the caller's stack, so the operation must be cancelled
        // before the exception unwinds that frame.
        pa_operation_cancel(operation);
        pa_operation_unref(operation);
        throw;
    }
    // Read before the unref, which may free the operation.
    const bool cancelled = pa_operation_get_state(operation) == PA_OPERATION_CANCELLED;
    pa_operation_set_state_callback(operation, nullptr, nullptr);
    pa_operation_unref(operation);
    if (cancelled) throw PulseError(PA_ERR_CONNECTIONTERMINATED);
}

PulseServerInfo PulseConnection::serverInfo() {
    struct Query {
        PulseConnection* connection;
        PulseServerInfo info;
        int error = PA_OK;  // no info: the server refused the query
    } query{this, {}};
    runOperation([&] {
        return pa_context_get_server_info(
            context_,
            [](pa_context* context, const pa_server_info* info, void* userdata) {
                auto* q = static_cast<Query*>(userdata);
                if (info != nullptr) {
                    // Both names are copied here, since the info does not outlive the callback.
                    q->info = {text(info->default_source_name), text(info->default_sink_name)};
                } else {
                    q->error = pa_context_errno(context);
                }
                q->connection->signal();
            },
            &query);
    });
    if (query.error != PA_OK) throw PulseError(query.error);
    return query.info;
}

std::vector<PulseSourceInfo> PulseConnection::sources() {
    ListQuery<pa_source_info, PulseSourceInfo> query{this, {}, &sourceInfo};
    runOperation([&] { return pa_context_get_source_info_list(context_, &decltype(query)::callback, &query); });
    return query.take();
}

std::optional<PulseSourceInfo> PulseConnection::source(const std::string& name) {
    ListQuery<pa_source_info, PulseSourceInfo> query{this, {}, &sourceInfo};
    runOperation([&] {
        return pa_context_get_source_info_by_name(context_, name.c_str(), &decltype(query)::callback, &query);
    });
    // The server answers a name it does not know with PA_ERR_NOENTITY.
    if (query.error == PA_ERR_NOENTITY) return std::nullopt;
    // Errors other than an unknown name are thrown by take().
    auto entries = query.take();
    if (entries.empty()) return std::nullopt;
    return std::move(entries.front());
}

std::vector<PulseSinkInfo> PulseConnection::sinks() {
    ListQuery<pa_sink_info, PulseSinkInfo> query{this, {}, &sinkInfo};
    runOperation([&] { return pa_context_get_sink_info_list(context_, &decltype(query)::callback, &query); });
    return query.take();
}

// Unlike source(), an index the server does not know is an error here: its refusal is thrown by
// take().
PulseSinkInfo PulseConnection::sink(std::uint32_t index) {
    ListQuery<pa_sink_info, PulseSinkInfo> query{this, {}, &sinkInfo};
    runOperation([&] {
        return pa_context_get_sink_info_by_index(context_, index, &decltype(query)::callback, &query);
    });
    auto entries = query.take();
    // A lookup by index answers one entry or an error.
    if (entries.empty()) throw PulseError(PA_ERR_PROTOCOL);
    return std::move(entries.front());
}

std::vector<PulseSinkInputInfo> PulseConnection::sinkInputs() {
    ListQuery<pa_sink_input_info, PulseSinkInputInfo> query{this, {}, &sinkInputInfo};
    runOperation([&] { return pa_context_get_sink_input_info_list(context_, &decltype(query)::callback, &query); });
    return query.take();
}

std::vector<PulseClientInfo> PulseConnection::clients() {
    ListQuery<pa_client_info, PulseClientInfo> query{this, {}, &clientInfo};
    runOperation([&] { return pa_context_get_client_info_list(context_, &decltype(query)::callback, &query); });
    return query.take();
}

void PulseConnection::subscribe(pa_subscription_mask_t mask, EventHandler handler) {
    {
        // The handler is in place before the server is asked, so the first event finds it. This
        // lock ends before runOperation() takes its own: a wait with the lock held twice would
        // keep the loop thread out.
        Lock lock(*this);
        eventHandler_ = std::move(handler);
    }
    struct Query {
        PulseConnection* connection;
        bool succeeded = false;
    } query{this};
    runOperation([&] {
        return pa_context_subscribe(
            context_, mask,
            [](pa_context*, int success, void* userdata) {
                auto* q = static_cast<Query*>(userdata);
                q->succeeded = success != 0;
                q->connection->signal();
            },
            &query);
    });
    if (!query.succeeded) throw PulseError(pa_context_errno(context_));
}

void PulseConnection::setLostHandler(std::function<void()> handler) {
    // With the lock held, the loop thread cannot be inside the old handler while it is replaced. A
    // loss reported before this call is not repeated for the new handler.
    Lock lock(*this);
    lostHandler_ = std::move(handler);
}

PulseProperties PulseConnection::properties(const pa_proplist* list) {
    PulseProperties result;
    if (list == nullptr) return result;
    void* state = nullptr;
    // The iteration keeps its position in state, which must start as null; a null key ends it.
    while (const char* key = pa_proplist_iterate(list, &state)) {
        // pa_proplist_gets answers null for a value that is not text, so binary entries are left
        // out.
        if (const char* value = pa_proplist_gets(list, key)) result.emplace(key, value);
    }
    return result;
}

}  // namespace auren
