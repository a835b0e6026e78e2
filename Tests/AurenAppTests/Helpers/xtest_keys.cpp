// Presses and releases keys on an X display through XTest, as a user would,
// each event handled by the server before the next: "+name" presses the key
// of the keysym "name", "-name" releases it.
//
//     xtest_keys <display> +Control_L +Alt_L +space
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    Display* const display = XOpenDisplay(argv[1]);
    if (display == nullptr) return 3;
    int status = 0;
    for (int index = 2; index < argc; ++index) {
        const std::string step = argv[index];
        const KeySym key = step.size() > 1 ? XStringToKeysym(step.c_str() + 1) : NoSymbol;
        const KeyCode code = key == NoSymbol ? 0 : XKeysymToKeycode(display, key);
        if ((step[0] != '+' && step[0] != '-') || code == 0) {
            std::fprintf(stderr, "xtest_keys: no key for %s\n", step.c_str());
            status = 4;
            break;
        }
        XTestFakeKeyEvent(display, code, step[0] == '+' ? True : False, CurrentTime);
        XSync(display, False);
    }
    XCloseDisplay(display);
    return status;
}
