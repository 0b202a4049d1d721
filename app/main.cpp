/*
 * Builds the application object, then the style, translation, logging and main window, and runs
 * the event loop until something ends it. A refused second start never gets past the
 * SingleApplication constructor, which exits the process. The window lives in an inner block so
 * that it is destroyed before cleanexit::finish runs, while the application object still exists.
 */
#include "app/QsLog.h"
#include "app/QsLogDest.h"
#include "app/clean_exit.h"
#include "app/crashhandler.h"
#include "app/singleapplication.h"
#include "app/startup.h"
#include "platform/process.h"
#include "ui/main/halvu_mainwindow.h"

#include <QIcon>
#include <QScreen>
#include <QDir>
#include <QStandardPaths>

int main(int argc, char* argv[])
{
    qputenv("QT_BEARER_POLL_TIMEOUT", "-1");
    installUnhandledExceptionFilter();

    SingleApplication app(argc, argv, false, SingleApplication::User, 100);
    // Qt builds the AppDataLocation and DataLocation paths from this name, so it must be set
    // before the log folder or an ini file is looked up.
    QCoreApplication::setApplicationName(QStringLiteral("Lumivex"));
    // Closing the last window leaves the event loop running; the program has to be ended
    // explicitly.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // The same drawing as the menu entry's icon; the desktop file name lets
    // docks and task bars match the window to that entry.
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/res/res/icon.png")));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.lumivex.Lumivex"));

    loadStyleSheet(QStringLiteral("blue"));
    loadTranslator();

    const QString logPath = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir dir(logPath);
    if (!dir.exists())
        dir.mkpath(logPath);

    using namespace QsLogging;
    Logger& logger = Logger::instance();
    logger.setLoggingLevel(TraceLevel);
    DestinationPtr fileDest = DestinationFactory::makeFileDestination(
        logPath + QStringLiteral("/Lumivex.txt"), EnableLogRotation, 10485760, 2);
    DestinationPtr debugDest = DestinationFactory::makeDebugOutputDestination();
    logger.addDestination(debugDest);
    logger.addDestination(fileDest);

    int result = 0;
    {
        Halvu_MainWindow w;
        w.show();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const CentrePosition pos = centreOnPrimary(screen.width(), screen.height(), w.width(), w.height());
        w.move(pos.x, pos.y);

        // With a direct connection the handler runs inside the emit, so the emitting slot waits
        // until the handler's message box is closed.
        QObject::connect(&app, &SingleApplication::instanceStarted, &app,
                         instanceStartedHandler{&w}, Qt::DirectConnection);

        if (!platform::raiseProcessPriority()) {
            QLOG_DEBUG() << "process priority not raised";
        }

        // Signals end the program the way the Exit action does.
        cleanexit::installForWindow(&w);
        result = app.exec();
    }
    cleanexit::finish();
    return result;
}
