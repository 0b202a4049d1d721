#pragma once
// What the extended-desktop tests share: the content they put on the
// extended monitor, connecting to the one receiver found, and checking that
// the receiver's picture shows that content.
#include "fake_receiver/video_sink.h"
#include "ui/main/devitem.h"
#include "ui/main/ui_devitem.h"
#include "window/window_test_support.h"

#include <QFile>
#include <QPainter>
#include <QPushButton>
#include <QtTest>

namespace screentest {

// What the extended monitor shows: bands of colour and a button to click.
class ExtendedContent : public QWidget {
public:
    ExtendedContent() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)
    {
        button = new QPushButton(QStringLiteral("Press"), this);
        button->setGeometry(300, 600, 300, 120);
        connect(button, &QPushButton::clicked, [this] { ++clicks; });
    }
    QPushButton* button;
    int clicks = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QColor c[] = {QColor(220, 40, 40), QColor(40, 200, 40), QColor(40, 40, 220), QColor(230, 230, 40)};
        for (int i = 0; i < 4; ++i)
            p.fillRect(width() * i / 4, 0, width() / 4 + 1, height() / 2, c[i]);
        p.fillRect(0, height() / 2, width(), height() / 2, QColor(40, 40, 50));
    }
};

// Shows the window and connects to the first receiver in its list.
inline void connectFirstReceiver(Halvu_MainWindow& w)
{
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_COMPARE_WITH_TIMEOUT(w.form()->listWidget_deviceList->count(), 1, 8000);
    QTest::mouseClick(w.form()->listWidget_deviceList->rowWidget(0)->form()->btn_connect, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(w.currentPage(), int(PAGE_CONNECTED), 10000);
}

// Puts the content on the extended monitor right of the 1920-wide primary,
// the pointer on the primary out of the picture, starts the cast and
// compares the receiver's next frame (saved at framePath, kept as the
// screenshot shotName) with the content.
inline void castShowsContent(Halvu_MainWindow& w, ExtendedContent& content, const QString& framePath,
                             const QString& shotName)
{
    content.setGeometry(1920, 0, 1920, 1080);
    content.show();
    QVERIFY(QTest::qWaitForWindowExposed(&content));
    QCursor::setPos(100, 100);

    QTest::mouseClick(w.form()->btn_mirror, Qt::LeftButton);
    QVERIFY(w.session() != nullptr);
    QFile::remove(framePath);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(framePath), 15000);
    const QImage frame(framePath);
    QCOMPARE(frame.size(), QSize(1920, 1080));
    const QImage expected = content.grab().toImage().convertToFormat(QImage::Format_RGB32);
    frame.save(windowtest::screenshotDir() + QLatin1Char('/') + shotName + QStringLiteral(".png"));
    const double db = VideoSink::psnr(frame, expected, QRect(0, 0, 1920, 500));
    QVERIFY2(db > 28, qPrintable(QStringLiteral("PSNR %1 dB").arg(db)));
}

}  // namespace screentest
