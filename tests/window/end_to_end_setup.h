#pragma once
// The start shared by the tests that run the program's windows against the
// fake receiver in the test namespaces.
#include "app/settings.h"
#include "app/startup.h"
#include "link/fake_receiver_process.h"

#include <QApplication>
#include <QTranslator>
#include <QtTest>

namespace windowtest {

// For initTestCase: English texts, the program's style sheet and a known
// device name. Returns the fake receiver's namespace; empty, with the test
// failed, when not run inside the test namespaces.
inline QString startEndToEnd(QTranslator& english)
{
    const QString ns = qEnvironmentVariable("LUMIVEX_NS_PEER");
    if (ns.isEmpty()) {
        QTest::qFail("runs only inside the test namespaces", __FILE__, __LINE__);
        return {};
    }
    if (!english.load(QStringLiteral(":/res/res/en.qm"))) {
        QTest::qFail("no English translation in the resources", __FILE__, __LINE__);
        return {};
    }
    qApp->installTranslator(&english);
    loadStyleSheet(QStringLiteral("blue"));
    saveDeviceName(QStringLiteral("Office-PC"));
    return ns;
}

// Every port-8121 connection's bytes as the fake receiver saw them.
inline QList<QByteArray> commandConnections(const FakeReceiverProcess& peer)
{
    QList<QByteArray> out;
    for (const auto& line : peer.linesStartingWith(QStringLiteral("command-closed ")))
        out << QByteArray::fromHex(line.text.section(QLatin1Char(' '), 2).toLatin1());
    return out;
}

}  // namespace windowtest
