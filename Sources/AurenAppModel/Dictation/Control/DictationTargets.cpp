/*
 * Builds the set of desktop calls a key press uses: none() answers with nothing, live() asks the X
 * display. completed() fills the gaps of a partial set from none(), so its callers need not test
 * for empty members. Both sets carry a TextInsertion of their own; the live one treats a keyboard
 * grab as the app's while Control–Alt–Space is the watched key, and otherwise leaves the base
 * class's answer as it is.
 */
#include "AurenAppModel/Dictation/Control/DictationTargets.hpp"

#include <fstream>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenDesktop/Insertion/KeystrokeTarget.hpp"

namespace auren {

namespace {

// The field calls without a display: nothing focused, nothing secure, no
// field to capture.
class AbsentFields final : public TextInsertion {
public:
    explicit AbsentFields(const SystemEnv& env) : TextInsertion(DesktopAccess{env, std::string(), nullptr}) {}
    bool isSecureInputActive() const override { return false; }
    std::optional<Focus> currentFocus() const override { return std::nullopt; }
    bool stillFocused(const Focus&) const override { return false; }
    InsertionTarget captureTarget() const override {
        throw TextInsertionError::unsupported("There is no desktop to write into.");
    }
    void enableAccessibility(pid_t) const override {}
};

// The display's field calls while the hold-to-talk key may hold a grab of
// the app's own: with Control–Alt–Space held, the keyboard is grabbed by the
// key's watch, never by a password prompt.
class WatchedKeyFields final : public TextInsertion {
public:
    WatchedKeyFields(DesktopAccess access, std::function<HotkeyChoice()> watched)
        : TextInsertion(std::move(access)), watched_(std::move(watched)) {}

    // The own grab is tested first; while it may exist the base class is not asked, since it could
    // not tell that grab from a prompt's.
    bool isSecureInputActive() const override { return !ownGrab() && TextInsertion::isSecureInputActive(); }
    InsertionTarget captureTarget() const override {
        try {
            return TextInsertion::captureTarget();
        } catch (const TextInsertionError& error) {
            // Other errors pass unchanged, and so does secure input when the watched key takes no
            // grab.
            if (error.kind() != TextInsertionError::Kind::secureInput || !ownGrab()) throw;
        }
        // Reached only when secure input was reported under the app's own grab. The caller then
        // learns that the field cannot be written, not that a password is being typed.
        throw TextInsertionError::notWritable("this application's text fields cannot be read back");
    }

private:
    // Asked on each call, so a changed shortcut counts at once. An empty function means no grab of
    // the app's own.
    bool ownGrab() const { return watched_ && watched_() == HotkeyChoice::controlOptionSpace; }

    std::function<HotkeyChoice()> watched_;
};

std::optional<std::string> processName(int pid) {
    if (pid <= 0) return std::nullopt;
    // Linux cuts this name to 15 characters: "a-rather-long-program" comes back as
    // "a-rather-long-p". A process that has ended has no such file and gives none.
    std::ifstream file("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    if (!std::getline(file, name) || name.empty()) return std::nullopt;
    return name;
}

std::optional<KeystrokeDestination> typedInto(const std::optional<KeystrokeTarget>& target) {
    if (!target) return std::nullopt;
    return KeystrokeDestination::of(*target);
}

}  // namespace

DictationTargets DictationTargets::none(const SystemEnv& env) {
    return DictationTargets{
        .frontmost = [] { return std::optional<ActiveApplication::Application>(); },
        .fields = std::make_shared<AbsentFields>(env),
        .captureTerminal = [](HotkeyChoice) { return std::optional<KeystrokeDestination>(); },
        .captureWebEditor = [] { return std::optional<KeystrokeDestination>(); },
        .captureEditableField = [] { return std::optional<KeystrokeDestination>(); },
        .applicationName = [](int) { return std::optional<std::string>(); },
    };
}

DictationTargets DictationTargets::live(const SystemEnv& env, std::function<HotkeyChoice()> watched,
                                        std::shared_ptr<SyntheticKeyLedger> syntheticKeys) {
    // Each closure below copies this, so they outlive the call, and the copies point to the same
    // key ledger.
    const DesktopAccess access{env, std::nullopt, nullptr, std::move(syntheticKeys)};
    return DictationTargets{
        .frontmost = []() -> std::optional<ActiveApplication::Application> {
            std::optional<ActiveApplication::Application> front = ActiveApplication::current(std::nullopt);
            if (front && front->pid == 0) return std::nullopt;
            return front;
        },
        .fields = std::make_shared<WatchedKeyFields>(access, std::move(watched)),
        .captureTerminal = [access](HotkeyChoice) { return typedInto(KeystrokeTarget::captureTerminal(access)); },
        .captureWebEditor = [access] { return typedInto(KeystrokeTarget::captureWebEditor(access)); },
        .captureEditableField = [access] { return typedInto(KeystrokeTarget::captureEditableField(access)); },
        .applicationName = [](int pid) -> std::optional<std::string> {
            const std::optional<ActiveApplication::Application> front = ActiveApplication::current(std::nullopt);
            // The desktop's name is preferred, but only if it belongs to the process asked about.
            // With 640 in front, a question about 812 falls through to the process name.
            if (front && static_cast<int>(front->pid) == pid && !front->name.empty()) return front->name;
            return processName(pid);
        },
    };
}

// Callable on an expiring object only, as its members are moved into the result.
DictationTargets DictationTargets::completed(const SystemEnv& env) && {
    DictationTargets absent = none(env);
    if (!frontmost) frontmost = std::move(absent.frontmost);
    if (!fields) fields = std::move(absent.fields);
    if (!captureTerminal) captureTerminal = std::move(absent.captureTerminal);
    if (!captureWebEditor) captureWebEditor = std::move(absent.captureWebEditor);
    if (!captureEditableField) captureEditableField = std::move(absent.captureEditableField);
    if (!applicationName) applicationName = std::move(absent.applicationName);
    return std::move(*this);
}

}  // namespace auren
