// Without a sound server the cast goes on silently: the sender starts
// within its wait, ends by itself, sends nothing and stops at once.
#include "capture/desktop_audio.h"
#include "fake_receiver/rtp_sink.h"
#include "platform/pulse_audio.h"

#include <QElapsedTimer>
#include <QtTest>

class AudioNoServerTest : public QObject {
    Q_OBJECT
private slots:
    void endsCleanly();
};

void AudioNoServerTest::endsCleanly()
{
    QVERIFY(!platform::PulseAudioControl().isConnected());
    RtpSink sink(QHostAddress(QStringLiteral("127.0.0.143")));
    QVERIFY2(sink.start(), qPrintable(sink.errorString()));
    desktop_audio audio(QStringLiteral("127.0.0.143"), sink.port());
    QElapsedTimer clock;
    clock.start();
    audio.startRecorder();
    QVERIFY(clock.elapsed() <= desktop_audio::kStartWaitMs + 200);
    QTRY_VERIFY_WITH_TIMEOUT(!audio.isWorking(), 5000);
    clock.restart();
    audio.stopRecorder();
    QVERIFY(clock.elapsed() < 500);
    QCOMPARE(sink.datagramCount(), 0);
}

QTEST_GUILESS_MAIN(AudioNoServerTest)
#include "tst_audio_no_server.moc"
