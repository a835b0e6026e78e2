// A Qt line edit in a window of its own, for the desktop tests: it prints
// "ready" once the edit has the keyboard focus, then each text the edit
// holds, one line each as "text:" and the UTF-8 bytes in hexadecimal.
// Its window's WM_CLASS is "LineEditClient".

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication::setApplicationName("LineEditClient");
    QApplication app(argc, argv);
    QLineEdit edit;
    edit.setWindowTitle("LineEditClient");
    edit.resize(400, 40);
    QObject::connect(&edit, &QLineEdit::textChanged, [](const QString& text) {
        std::printf("text:%s\n", text.toUtf8().toHex().constData());
        std::fflush(stdout);
    });
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    QTimer ready;
    QObject::connect(&ready, &QTimer::timeout, [&] {
        if (!edit.hasFocus() || !edit.isActiveWindow()) {
            edit.activateWindow();
            return;
        }
        ready.stop();
        std::printf("ready\n");
        std::fflush(stdout);
    });
    ready.start(20);
    return app.exec();
}
