#include "AurenDesktop/X11/ClipboardKeeper.hpp"

#include <X11/Xatom.h>

namespace auren {

struct ClipboardKeeper::State {
    Window window = None;
    Atom clipboard = None;
    Atom targets = None;

    std::mutex mutex;
    std::condition_variable changed;
    // The request the thread applies next: contents to own, or none to release.
    std::optional<Contents> wanted;
    std::uint64_t requested = 0;
    std::uint64_t applied = 0;
    bool lastOffered = false;
    // What the clipboard holds while this keeper owns it.
    std::optional<Contents> owned;
    std::uint64_t servedCount = 0;
    bool ended = false;

    std::unique_ptr<X11KeyReader> reader;

    void answer(X11KeyConnection& connection, const XSelectionRequestEvent& asked) {
        Display* const display = connection.display();
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = display;
        reply.requestor = asked.requestor;
        reply.selection = asked.selection;
        reply.target = asked.target;
        reply.time = asked.time;
        reply.property = None;
        // Obsolete clients name no property: the target stands for it.
        const Atom property = asked.property != None ? asked.property : asked.target;
        bool data = false;
        {
            std::lock_guard lock(mutex);
            if (owned && asked.selection == clipboard && asked.owner == window) {
                if (asked.target == targets) {
                    std::vector<Atom> list{targets};
                    for (const Item& item : *owned) list.push_back(XInternAtom(display, item.target.c_str(), False));
                    connection.checkedRequests([&] {
                        XChangeProperty(display, asked.requestor, property, XA_ATOM, 32, PropModeReplace,
                                        reinterpret_cast<const unsigned char*>(list.data()),
                                        static_cast<int>(list.size()));
                    });
                    reply.property = property;
                } else {
                    for (const Item& item : *owned) {
                        if (XInternAtom(display, item.target.c_str(), False) != asked.target) continue;
                        const std::size_t unit =
                            item.data.format == 32 ? sizeof(long) : static_cast<std::size_t>(item.data.format / 8);
                        const int refused = connection.checkedRequests([&] {
                            const Atom type = item.data.type != None
                                                  ? item.data.type
                                                  : XInternAtom(display, "UTF8_STRING", False);
                            XChangeProperty(display, asked.requestor, property, type, item.data.format,
                                            PropModeReplace,
                                            reinterpret_cast<const unsigned char*>(item.data.bytes.data()),
                                            static_cast<int>(item.data.bytes.size() / unit));
                        });
                        if (refused == Success) {
                            reply.property = property;
                            data = true;
                        }
                        break;
                    }
                }
            }
        }
        XEvent event{};
        event.xselection = reply;
        connection.checkedRequests([&] { XSendEvent(display, asked.requestor, False, NoEventMask, &event); });
        if (data) {
            std::lock_guard lock(mutex);
            ++servedCount;
            changed.notify_all();
        }
    }

    void onEvent(X11KeyConnection& connection, XEvent& event) {
        if (event.type == SelectionRequest) {
            answer(connection, event.xselectionrequest);
        } else if (event.type == SelectionClear && event.xselectionclear.selection == clipboard) {
            std::lock_guard lock(mutex);
            owned.reset();
            changed.notify_all();
        }
    }

    void onWake(X11KeyConnection& connection) {
        Display* const display = connection.display();
        std::optional<Contents> next;
        std::uint64_t generation = 0;
        {
            std::lock_guard lock(mutex);
            next = wanted;
            generation = requested;
        }
        bool offered = false;
        if (next) {
            Window owner = None;
            connection.checkedRequests([&] {
                XSetSelectionOwner(display, clipboard, window, CurrentTime);
                owner = XGetSelectionOwner(display, clipboard);
            });
            offered = owner == window;
        } else {
            connection.checkedRequests([&] {
                if (XGetSelectionOwner(display, clipboard) == window) {
                    XSetSelectionOwner(display, clipboard, None, CurrentTime);
                }
            });
        }
        std::lock_guard lock(mutex);
        if (offered) {
            owned = std::move(next);
        } else {
            owned.reset();
        }
        lastOffered = offered;
        applied = generation;
        changed.notify_all();
    }
};

std::unique_ptr<ClipboardKeeper> ClipboardKeeper::start(const Request& request) {
    X11KeyConnection::Opened opened =
        X11KeyConnection::open(X11KeyConnection::Target{.display = request.display, .needsInputExtensions = false});
    if (!opened.connection) return nullptr;
    X11KeyConnection& connection = *opened.connection;
    Display* const display = connection.display();
    auto state = std::make_shared<State>();
    connection.checkedRequests([&] {
        XSetWindowAttributes attributes{};
        state->window = XCreateWindow(display, connection.root(), -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent, 0,
                                      &attributes);
        state->clipboard = XInternAtom(display, "CLIPBOARD", False);
        state->targets = XInternAtom(display, "TARGETS", False);
    });
    if (state->window == None) return nullptr;
    State* const raw = state.get();
    state->reader = X11KeyReader::start(X11KeyReader::Request{
        .connection = std::move(opened.connection),
        .onEvent = [raw](X11KeyConnection& reading, XEvent& event) { raw->onEvent(reading, event); },
        .onWake = [raw](X11KeyConnection& reading) { raw->onWake(reading); },
        .onEnd =
            [raw] {
                std::lock_guard lock(raw->mutex);
                raw->ended = true;
                raw->owned.reset();
                raw->changed.notify_all();
            },
        .env = request.env,
    });
    if (!state->reader) return nullptr;
    return std::unique_ptr<ClipboardKeeper>(new ClipboardKeeper(std::move(state)));
}

ClipboardKeeper::~ClipboardKeeper() { state_->reader->stop(); }

ClipboardKeeper::Contents ClipboardKeeper::text(const std::string& utf8) {
    Contents contents;
    for (const char* target : {"UTF8_STRING", "text/plain;charset=utf-8", "TEXT"}) {
        contents.push_back(Item{.target = target, .data = X11SelectionRead::Data{.type = None, .format = 8, .bytes = utf8}});
    }
    return contents;
}

bool ClipboardKeeper::apply(std::optional<Contents> wanted) {
    State& state = *state_;
    std::unique_lock lock(state.mutex);
    if (state.ended) return false;
    state.wanted = std::move(wanted);
    const std::uint64_t generation = ++state.requested;
    lock.unlock();
    state.reader->wake();
    lock.lock();
    state.changed.wait(lock, [&] { return state.applied >= generation || state.ended; });
    return !state.ended && state.lastOffered;
}

bool ClipboardKeeper::offer(Contents contents) { return apply(std::move(contents)); }

void ClipboardKeeper::release() { apply(std::nullopt); }

std::optional<ClipboardKeeper::Contents> ClipboardKeeper::held() {
    std::lock_guard lock(state_->mutex);
    return state_->owned;
}

std::uint64_t ClipboardKeeper::served() {
    std::lock_guard lock(state_->mutex);
    return state_->servedCount;
}

bool ClipboardKeeper::waitServedPast(std::uint64_t count, std::chrono::milliseconds timeout) {
    State& state = *state_;
    std::unique_lock lock(state.mutex);
    return state.changed.wait_for(lock, timeout, [&] {
        return state.servedCount > count || state.ended || !state.owned;
    }) && state.servedCount > count;
}

}  // namespace auren
