// Documents from the moderator service, one JSON object per line, in
// pieces, as the messenger turns them into signals.
#include "fuzz_common.h"
#include "link/messenger.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ensureApplication();
    static Messenger* messenger = new Messenger(QStringLiteral("198.18.0.1"));
    for (const QByteArray& piece : fuzz::pieces(data, size))
        messenger->dealStateMessage(QString::fromUtf8(piece));
    return 0;
}
