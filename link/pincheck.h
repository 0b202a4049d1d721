#pragma once
// Finding a receiver from its PIN: the candidate addresses, one per local
// IPv4 address, are tried in order on the command port; the first that
// accepts the PIN is asked for its feature word and greeted.
#include "link/commandchannel.h"

#include <QObject>
#include <QString>
#include <QStringList>

struct PinCheckResult {
    int status = CommandExchanges::ST_CONNECT_FAILED;  // 0 accepted, 1 not
    QString address;       // the candidate that accepted, empty otherwise
    QString featureText;   // the "sn=" value of the feature reply
    bool haveFeatures = false;
};

class PinCheck {
public:
    // Candidates for each local address in list order; addresses that are
    // not dotted IPv4 give none. Duplicates stay, as the list has them.
    static QStringList candidates(const QStringList& localAddresses, const QString& pin);
    // Runs on the calling thread (a worker's): at most about 8 s per
    // candidate plus 4 s for the feature reply.
    static PinCheckResult run(const QStringList& candidates, const QString& pin, quint16 port = PORT_COMMAND);
    // The feature text of a feature reply: the rest of the last blank-separated
    // piece that holds "sn=", from three characters after its first "sn".
    static bool featureText(const QString& reply, QString* out);
};

// Runs one check on a thread of its own and reports back queued; the thread
// ends and is released when the check is over.
class PinCheckRunner : public QObject {
    Q_OBJECT
public:
    PinCheckRunner(QStringList candidates, QString pin, quint16 port = PORT_COMMAND);
    void start();

signals:
    void finished(int status, QString address, QString featureText, bool haveFeatures);

private:
    void run();
    QStringList list;
    QString pin;
    quint16 port;
};
