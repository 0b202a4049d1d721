// Bytes from the moderator service as the socket hands them over, in
// pieces, into the transport's line cutting (the 512 KiB cap, NUL bytes, a
// last document without its newline), through the messenger's reading of
// each document, to the window's own readers of the texts it is given.
// Logging stays on, written to a sink that keeps nothing, so the way hostile
// text is put into the log is fuzzed too.
#include "fuzz_common.h"
#include "link/messenger.h"
#include "moderator_text.h"

namespace {
void readAsTheWindowDoes(short, QString text)
{
    fuzz::readModeratorText(text);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ensureApplication(true);
    static Messenger* messenger = [] {
        auto* m = new Messenger(QStringLiteral("198.18.0.1"));
        QObject::connect(m, qOverload<short, QString>(&Messenger::signalCmd), &readAsTheWindowDoes);
        QObject::connect(m, &Messenger::signalInviteCmd, [](int kind, QString text) { readAsTheWindowDoes(short(kind), text); });
        QObject::connect(m, &Messenger::clientListReceived, [](QJsonObject document) {
            for (const ClientData& c : moderatordocs::clientListFromObject(document))
                (void)networkDisplayText(c.name);
        });
        return m;
    }();
    // The closing newline ends any unfinished line, so no input leaves a
    // tail for the next.
    SocketOwner* transport = messenger->socketOwner();
    for (const QByteArray& piece : fuzz::pieces(data, size))
        transport->consume(piece);
    transport->consume(QByteArray("\n"));
    return 0;
}
