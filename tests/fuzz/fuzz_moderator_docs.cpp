// The moderator documents the main window reads itself: client lists and
// request lines, and client names made fit to show.
#include "fuzz_common.h"
#include "ui/windows/moderatordocs.h"
#include "ui/windows/networktext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    QStringList dropped;
    for (const moderatordocs::ClientListPiece& piece : moderatordocs::parseClientList(text, &dropped)) {
        for (const ClientData& c : piece)
            (void)networkDisplayText(c.name);
    }
    const moderatordocs::RequestLine r = moderatordocs::parseRequestLines(text);
    (void)networkDisplayText(r.inviter);
    (void)networkDisplayText(r.clientName);
    return 0;
}
