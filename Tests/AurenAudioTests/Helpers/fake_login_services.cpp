// Stand-ins for logind and UPower on a private bus, for tests.
//
//   fake_login_services <bus address>
//
// Owns "org.freedesktop.login1" and "org.freedesktop.UPower" on the bus and
// prints "ready" once both names are held. It serves:
//   - org.freedesktop.login1.Manager at /org/freedesktop/login1: Inhibit
//     (answers a real pipe descriptor; the inhibitor lasts until every copy
//     of it is closed, which the fake notices), ListInhibitors, GetSession,
//     GetSessionByPID, and the PrepareForSleep signal;
//   - org.freedesktop.login1.Session at /org/freedesktop/login1/session/c1
//     with its Lock and Unlock signals and its LockedHint and Active
//     properties;
//   - org.freedesktop.UPower at /org/freedesktop/UPower with the properties
//     OnBattery, LidIsClosed and LidIsPresent (changes are announced with
//     PropertiesChanged);
//   - the test's controls, ca.tavaro.auren.FakeServices at
//     /ca/tavaro/auren/FakeServices: EmitPrepareForSleep(b), EmitLock(),
//     EmitUnlock(), SetLockedHint(b), SetActive(b), SetOnBattery(b), SetLidIsClosed(b) and FailInhibit(s): a
//     D-Bus error name that later Inhibit calls answer with ("" to succeed
//     again).
// It runs until it is killed or the bus goes away.

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <list>
#include <string>

namespace {

constexpr const char* loginPath = "/org/freedesktop/login1";
constexpr const char* loginManager = "org.freedesktop.login1.Manager";
constexpr const char* sessionPath = "/org/freedesktop/login1/session/c1";
constexpr const char* sessionInterface = "org.freedesktop.login1.Session";
constexpr const char* upowerPath = "/org/freedesktop/UPower";
constexpr const char* upowerInterface = "org.freedesktop.UPower";
constexpr const char* controlPath = "/ca/tavaro/auren/FakeServices";
constexpr const char* controlInterface = "ca.tavaro.auren.FakeServices";

// Has no destructor, so copies share the descriptor and the event source. The entry in the list is
// the one that counts as owner, and inhibitorClosed releases both.
struct Inhibitor {
    std::string what, who, why, mode;
    int readEnd = -1;
    sd_event_source* source = nullptr;
};

struct Fake {
    sd_bus* bus = nullptr;
    sd_event* event = nullptr;
    std::list<Inhibitor> inhibitors;
    // The D-Bus error name for Inhibit to answer with; while it is empty, Inhibit succeeds.
    std::string inhibitFailure;
};

// UPower's properties, read by sd-bus's own getters at their offsets
// (booleans are ints on sd-bus).
struct UPowerState {
    int onBattery = 0;
    int lidIsClosed = 0;
    // No control changes this one, and the property table declares it constant.
    int lidIsPresent = 1;
};

// Global because the method handlers are registered without user data. They all run on the one
// event loop, so no locking is needed.
Fake fake;
UPowerState upower;

// Runs when the read end of an inhibitor's pipe hangs up, which epoll reports even though only
// EPOLLIN was asked for. It finds the entry by its event source, releases what the entry owns and
// erases it.
int inhibitorClosed(sd_event_source* source, int, uint32_t, void*) {
    for (auto it = fake.inhibitors.begin(); it != fake.inhibitors.end(); ++it) {
        if (it->source != source) continue;
        ::close(it->readEnd);
        sd_event_source_unref(it->source);
        fake.inhibitors.erase(it);
        // The iterator is invalid after the erase, so the loop must end here.
        break;
    }
    return 0;
}

// Answers with the write end of a new pipe and keeps the read end to notice the release. A refusal
// set by the test comes before the pipe is made, so it leaves no entry behind.
int inhibit(sd_bus_message* message, void*, sd_bus_error* error) {
    const char *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
    int result = sd_bus_message_read(message, "ssss", &what, &who, &why, &mode);
    if (result < 0) return result;
    if (!fake.inhibitFailure.empty()) {
        return sd_bus_error_set(error, fake.inhibitFailure.c_str(), "Inhibiting is refused by the test.");
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return -errno;
    // Copies the four strings, since the pointers lead into the message and do not outlive it.
    Inhibitor inhibitor{what, who, why, mode, ends[0], nullptr};
    // The write end goes to the caller; once every copy of it is closed the
    // read end hangs up. Served before bus messages, so a call that follows
    // a close already sees the inhibitor gone.
    result = sd_event_add_io(fake.event, &inhibitor.source, ends[0], EPOLLIN, inhibitorClosed, nullptr);
    if (result >= 0) result = sd_event_source_set_priority(inhibitor.source, SD_EVENT_PRIORITY_IMPORTANT);
    // The message takes its own duplicate of the descriptor, so the local write end is closed next
    // whatever the result. Were it kept open, the read end would never hang up.
    if (result >= 0) result = sd_bus_reply_method_return(message, "h", ends[1]);
    ::close(ends[1]);
    // No entry exists yet, so the source and the read end are released here. The source may still
    // be null, which the unref accepts.
    if (result < 0) {
        sd_event_source_unref(inhibitor.source);
        ::close(ends[0]);
        return result;
    }
    // Adding the entry last is soon enough, because inhibitorClosed can run only after this
    // handler has returned to the event loop.
    fake.inhibitors.push_back(inhibitor);
    return 1;
}

// Builds the reply step by step, with each step skipped once one has failed, and drops the message
// at the end in either case. With no inhibitors the answer is an empty array.
int listInhibitors(sd_bus_message* message, void*, sd_bus_error*) {
    sd_bus_message* reply = nullptr;
    int result = sd_bus_message_new_method_return(message, &reply);
    if (result >= 0) result = sd_bus_message_open_container(reply, 'a', "(ssssuu)");
    for (const auto& inhibitor : fake.inhibitors) {
        if (result < 0) break;
        // The two numbers that close each entry, user and process id in logind's interface, are
        // given as 0.
        result = sd_bus_message_append(reply, "(ssssuu)", inhibitor.what.c_str(), inhibitor.who.c_str(),
                                       inhibitor.why.c_str(), inhibitor.mode.c_str(), 0u, 0u);
    }
    if (result >= 0) result = sd_bus_message_close_container(reply);
    if (result >= 0) result = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    // A positive result tells sd-bus that the call has been handled, as the reply was sent here
    // and not by a helper.
    return result < 0 ? result : 1;
}

// Reads the id only to check that the argument is there: whatever session is named, the answer is
// the one session served.
int getSession(sd_bus_message* message, void*, sd_bus_error*) {
    const char* id = nullptr;
    const int result = sd_bus_message_read(message, "s", &id);
    if (result < 0) return result;
    return sd_bus_reply_method_return(message, "o", sessionPath);
}

// Gives the same session for any process id, so a test process need not belong to a real login
// session.
int getSessionByPID(sd_bus_message* message, void*, sd_bus_error*) {
    std::uint32_t pid = 0;
    const int result = sd_bus_message_read(message, "u", &pid);
    if (result < 0) return result;
    return sd_bus_reply_method_return(message, "o", sessionPath);
}

int emitPrepareForSleep(sd_bus_message* message, void*, sd_bus_error*) {
    // sd-bus reads a boolean into an int, so a bool variable here would be overrun.
    int start = 0;
    int result = sd_bus_message_read(message, "b", &start);
    // Sent before the reply, and the bus keeps the order of one sender's messages, so a test that
    // has its reply knows the signal went out ahead of it.
    if (result >= 0) result = sd_bus_emit_signal(fake.bus, loginPath, loginManager, "PrepareForSleep", "b", start);
    if (result < 0) return result;
    return sd_bus_reply_method_return(message, "");
}

// Shared by the lock and unlock controls, which differ only in the signal's name. The signals
// carry no arguments.
int emitSessionSignal(sd_bus_message* message, const char* member) {
    const int result = sd_bus_emit_signal(fake.bus, sessionPath, sessionInterface, member, "");
    if (result < 0) return result;
    return sd_bus_reply_method_return(message, "");
}

// The session's LockedHint, as a screen locker sets it (an int on sd-bus).
struct SessionState {
    int lockedHint = 0;
    int active = 1;
} session;

int setLockedHint(sd_bus_message* message, void*, sd_bus_error*) {
    int value = 0;
    int result = sd_bus_message_read(message, "b", &value);
    if (result < 0) return result;
    // Stored before the announcement, because sd-bus reads the current value to put it into
    // PropertiesChanged. In the other order listeners would be told the old value.
    session.lockedHint = value;
    // The null ends the variable list of property names.
    result = sd_bus_emit_properties_changed(fake.bus, sessionPath, sessionInterface, "LockedHint", nullptr);
    if (result < 0) return result;
    return sd_bus_reply_method_return(message, "");
}

// The session's Active, false while another session of the seat is in front.
int setActive(sd_bus_message* message, void*, sd_bus_error*) {
    int value = 0;
    int result = sd_bus_message_read(message, "b", &value);
    if (result < 0) return result;
    // Follows the same order as the locked hint: store, announce, then reply.
    session.active = value;
    result = sd_bus_emit_properties_changed(fake.bus, sessionPath, sessionInterface, "Active", nullptr);
    if (result < 0) return result;
    return sd_bus_reply_method_return(message, "");
}

int emitLock(sd_bus_message* message, void*, sd_bus_error*) { return emitSessionSignal(message, "Lock"); }
int emitUnlock(sd_bus_message* message, void*, sd_bus_error*) { return emitSessionSignal(message, "Unlock"); }

// The flag must be the field that the UPower table binds to the given property name, or the
// announcement would carry another field's value.
int setUPowerFlag(sd_bus_message* message, int* flag, const char* property) {
    int value = 0;
    int result = sd_bus_message_read(message, "b", &value);
    if (result < 0) return result;
    *flag = value;
    result = sd_bus_emit_properties_changed(fake.bus, upowerPath, upowerInterface, property, nullptr);
    if (result < 0) return result;
    return sd_bus_reply_method_return(message, "");
}

int setOnBattery(sd_bus_message* message, void*, sd_bus_error*) {
    return setUPowerFlag(message, &upower.onBattery, "OnBattery");
}
int setLidIsClosed(sd_bus_message* message, void*, sd_bus_error*) {
    return setUPowerFlag(message, &upower.lidIsClosed, "LidIsClosed");
}

int failInhibit(sd_bus_message* message, void*, sd_bus_error*) {
    const char* name = nullptr;
    const int result = sd_bus_message_read(message, "s", &name);
    if (result < 0) return result;
    // Affects later Inhibit calls only. Inhibitors already granted stay in the list until their
    // descriptors are closed.
    fake.inhibitFailure = name;
    return sd_bus_reply_method_return(message, "");
}

// The unprivileged flag lets any client on the bus call these methods, where sd-bus would
// otherwise demand a privileged caller.
const sd_bus_vtable managerTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Inhibit", "ssss", "h", inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("ListInhibitors", "", "a(ssssuu)", listInhibitors, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetSession", "s", "o", getSession, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetSessionByPID", "u", "o", getSessionByPID, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("PrepareForSleep", "b", 0),
    SD_BUS_VTABLE_END,
};

// With no getter given, sd-bus reads an int at the stated offset from the object's user data, so
// this table must be registered with a pointer to a SessionState.
const sd_bus_vtable sessionTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_SIGNAL("Lock", "", 0),
    SD_BUS_SIGNAL("Unlock", "", 0),
    SD_BUS_PROPERTY("LockedHint", "b", nullptr, offsetof(SessionState, lockedHint), SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("Active", "b", nullptr, offsetof(SessionState, active), SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_VTABLE_END,
};

// Works on the same offsets and needs a UPowerState as user data. Only the first two properties
// announce changes.
const sd_bus_vtable upowerTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("OnBattery", "b", nullptr, offsetof(UPowerState, onBattery), SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("LidIsClosed", "b", nullptr, offsetof(UPowerState, lidIsClosed),
                    SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("LidIsPresent", "b", nullptr, offsetof(UPowerState, lidIsPresent), SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END,
};

const sd_bus_vtable controlTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("EmitPrepareForSleep", "b", "", emitPrepareForSleep, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("EmitLock", "", "", emitLock, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("EmitUnlock", "", "", emitUnlock, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SetLockedHint", "b", "", setLockedHint, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SetActive", "b", "", setActive, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SetOnBattery", "b", "", setOnBattery, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SetLidIsClosed", "b", "", setLidIsClosed, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("FailInhibit", "s", "", failInhibit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

// Returns the exit status 1, so main can report a failed step and leave in one statement.
int fail(const char* step, int result) {
    std::fprintf(stderr, "fake_login_services: %s failed (%d)\n", step, result);
    return 1;
}

}  // namespace

// Connects to the bus, registers the objects, claims the names and only then reports ready. The
// exit status is 2 for wrong usage and 1 for a failed step.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fake_login_services <bus address>\n");
        return 2;
    }
    int result = sd_event_default(&fake.event);
    if (result < 0) return fail("sd_event_default", result);
    if ((result = sd_bus_new(&fake.bus)) < 0) return fail("sd_bus_new", result);
    if ((result = sd_bus_set_address(fake.bus, argv[1])) < 0) return fail("sd_bus_set_address", result);
    // Must come before the start: it makes the connection introduce itself to the bus daemon,
    // without which it could own no names.
    if ((result = sd_bus_set_bus_client(fake.bus, 1)) < 0) return fail("sd_bus_set_bus_client", result);
    // Losing the bus ends the event loop, so the process does not linger after its private bus is
    // gone.
    if ((result = sd_bus_set_exit_on_disconnect(fake.bus, 1)) < 0) return fail("sd_bus_set_exit_on_disconnect", result);
    if ((result = sd_bus_start(fake.bus)) < 0) return fail("sd_bus_start", result);
    if ((result = sd_bus_attach_event(fake.bus, fake.event, SD_EVENT_PRIORITY_NORMAL)) < 0) {
        return fail("sd_bus_attach_event", result);
    }

    // The objects are in place before either name is requested, so a client that waits for a name
    // can call at once. Session and UPower pass their state structs as user data, on which the
    // offsets in their tables rely.
    if ((result = sd_bus_add_object_vtable(fake.bus, nullptr, loginPath, loginManager, managerTable, nullptr)) < 0 ||
        (result = sd_bus_add_object_vtable(fake.bus, nullptr, sessionPath, sessionInterface, sessionTable,
                                           &session)) < 0 ||
        (result = sd_bus_add_object_vtable(fake.bus, nullptr, upowerPath, upowerInterface, upowerTable, &upower)) < 0 ||
        (result = sd_bus_add_object_vtable(fake.bus, nullptr, controlPath, controlInterface, controlTable,
                                           nullptr)) < 0) {
        return fail("sd_bus_add_object_vtable", result);
    }
    // With no flags the request fails if another connection already owns the name, instead of
    // queueing for it.
    if ((result = sd_bus_request_name(fake.bus, "org.freedesktop.login1", 0)) < 0) {
        return fail("requesting org.freedesktop.login1", result);
    }
    if ((result = sd_bus_request_name(fake.bus, "org.freedesktop.UPower", 0)) < 0) {
        return fail("requesting org.freedesktop.UPower", result);
    }
    std::printf("ready\n");
    // Output to a pipe is buffered in full, so without the flush a parent waiting for the word
    // would not see it while the loop runs.
    std::fflush(stdout);

    result = sd_event_loop(fake.event);
    sd_bus_flush_close_unref(fake.bus);
    sd_event_unref(fake.event);
    // The loop returns the exit code it was ended with, and any value that is not negative counts
    // as success, including the one set when the bus disconnects.
    return result < 0 ? fail("sd_event_loop", result) : 0;
}
