// lumivex-uac-publisher: stands in for the companion process that publishes
// secure-desktop frames. It creates the two shared-memory segments, fills
// them, prints "ready" and keeps them until its standard input closes or
// the time is up; then they disappear with it.
//
//   lumivex-uac-publisher --width W --height H [--color RRGGBB]
//                         [--visible N] [--seconds S]
#include "capture/uacframes.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSharedMemory>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser cli;
    cli.addHelpOption();
    cli.addOption({"width", "frame width", "W"});
    cli.addOption({"height", "frame height", "H"});
    cli.addOption({"color", "frame colour as RRGGBB", "RRGGBB", "ff8000"});
    cli.addOption({"visible", "value of the visible flag", "N", "1"});
    cli.addOption({"seconds", "give up after this long", "S", "60"});
    cli.process(app);
    const int w = cli.value("width").toInt();
    const int h = cli.value("height").toInt();
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192) {
        fprintf(stderr, "lumivex-uac-publisher: --width and --height are required (1..8192)\n");
        return 2;
    }
    const uint32_t rgb = cli.value("color").toUInt(nullptr, 16);
    const int visible = cli.value("visible").toInt();

    QSharedMemory visibleMemory, frameMemory;
    visibleMemory.setNativeKey(uacVisibleKey());
    frameMemory.setNativeKey(uacFrameKey());
    const int count = w * h * 4;
    if (!visibleMemory.create(sizeof(int)) || !frameMemory.create(sizeof(int) + count)) {
        fprintf(stderr, "lumivex-uac-publisher: %s%s\n", qPrintable(visibleMemory.errorString()),
                qPrintable(frameMemory.errorString()));
        return 1;
    }
    memcpy(visibleMemory.data(), &visible, sizeof visible);
    auto* frame = static_cast<unsigned char*>(frameMemory.data());
    memcpy(frame, &count, sizeof count);
    const unsigned char pixel[4] = {static_cast<unsigned char>(rgb), static_cast<unsigned char>(rgb >> 8),
                                    static_cast<unsigned char>(rgb >> 16), 0xff};
    for (int i = 0; i < w * h; ++i)
        memcpy(frame + sizeof count + i * 4, pixel, 4);

    printf("ready\n");
    fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[256];
        if (read(STDIN_FILENO, buf, sizeof buf) <= 0)
            app.quit();
    });
    QTimer::singleShot(cli.value("seconds").toInt() * 1000, &app, &QCoreApplication::quit);
    return app.exec();
}
