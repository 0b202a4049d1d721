/*
 * Provides the steps main takes around showing its window: style sheet, translation and centring,
 * plus the handler that answers a later start. The translation is picked from a Windows language
 * id and falls back to English. loadTranslator has to run before widgets are built, because text
 * is looked up when tr is called.
 */
#include "app/startup.h"

#include "app/QsLog.h"
#include "platform/locale.h"
#include "ui/main/messagebox.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QPalette>
#include <QStandardPaths>
#include <QThread>
#include <QTranslator>
#include <QUrl>
#include <QWidget>

void loadStyleSheet(const QString& name)
{
    QFile file(QStringLiteral(":/res/%1.css").arg(name));
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    // Only the text before the first zero byte is used: with one at index 120, the first 120
    // bytes. A resource that cannot be read gives an empty style sheet.
    const int end = bytes.indexOf('\0');
    const QString css = QString::fromLatin1(end >= 0 ? bytes.left(end) : bytes);
    qApp->setStyleSheet(css);
    QApplication::setPalette(QPalette(QColor(QStringLiteral("#F0F0F0"))));
}

QString translationFileForLanguage(uint16_t id)
{
    // The low 10 bits of an id are the language and the high 6 the regional variant: 0x0C07 is
    // language 7 (German), variant 3. Chinese is split by variant between tw and zh, so an
    // unlisted one such as 0x1004 falls to English.
    switch (id) {
    case 0x0401: case 0x0801: case 0x0C01: case 0x1001: case 0x1401: case 0x1801:
    case 0x1C01: case 0x2001: case 0x2401: case 0x2801: case 0x2C01: case 0x3001:
    case 0x3401: case 0x3801: case 0x3C01: case 0x4001:
        return QStringLiteral(":/res/res/ar.qm");
    case 0x0404: case 0x0C04:
        return QStringLiteral(":/res/res/tw.qm");
    case 0x0407: case 0x0807: case 0x0C07: case 0x1007: case 0x1407:
        return QStringLiteral(":/res/res/de.qm");
    case 0x0409:
        return QStringLiteral(":/res/res/en.qm");
    case 0x040A: case 0x080A: case 0x0C0A: case 0x100A: case 0x140A: case 0x180A:
    case 0x1C0A: case 0x200A: case 0x240A: case 0x280A: case 0x2C0A: case 0x300A:
    case 0x340A: case 0x380A: case 0x3C0A: case 0x400A: case 0x440A: case 0x480A:
    case 0x4C0A: case 0x500A: case 0x540A:
        return QStringLiteral(":/res/res/es.qm");
    case 0x040C: case 0x080C: case 0x0C0C: case 0x100C: case 0x140C:
        return QStringLiteral(":/res/res/fr.qm");
    case 0x0418:
        return QStringLiteral(":/res/res/ro.qm");
    case 0x0419:
        return QStringLiteral(":/res/res/ru.qm");
    case 0x0804:
        return QStringLiteral(":/res/res/zh.qm");
    default:
        return QStringLiteral(":/res/res/en.qm");
    }
}

QTranslator* loadTranslator()
{
    const uint16_t id = platform::userDefaultUILanguage();
    auto* translator = new QTranslator;
    // The source texts are keys, not words: a language without a table of
    // its own (Arabic) reads English rather than "str_..." everywhere.
    if (!translator->load(translationFileForLanguage(id), QString(), QString(), QString()))
        translator->load(QStringLiteral(":/res/res/en.qm"));
    // Qt stores only the pointer, so the translator must stay alive while it is installed.
    QCoreApplication::installTranslator(translator);
    return translator;
}

void showMessageBox(QString text)
{
    auto* box = new messageBox(nullptr);
    box->setMessage(text);
    box->exec();
}

void instanceStartedHandler::operator()() const
{
    window->raise();
    window->activateWindow();
    window->showNormal();
    // Returns only when the box's exec has ended, so the log line below is written after that.
    showMessageBox(QObject::tr("str_already_running"));
    QLOG_DEBUG() << "quindale already start..." << (void*)QThread::currentThreadId();
}

void startProcess(const QString& name)
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DataLocation) +
                         QStringLiteral("/") + name;
    // Hands the file to the desktop instead of starting a child process, so there is no handle to
    // wait on or to stop it with.
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    QLOG_INFO() << "start Process " << path;
}

CentrePosition centreOnPrimary(int screenWidth, int screenHeight, int windowWidth, int windowHeight)
{
    // An 800 x 600 window on a 1920 x 1080 screen goes to (560, 240). A window larger than the
    // screen gets a negative position: width 2000 on 1920 gives -40.
    return {(screenWidth - windowWidth) / 2, (screenHeight - windowHeight) / 2};
}
