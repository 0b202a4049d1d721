#pragma once
// What the main window does with a moderator document's text: its client
// list and request lines read, and every name made fit to show.
#include "ui/windows/moderatordocs.h"
#include "ui/windows/networktext.h"

namespace fuzz {
inline void readModeratorText(const QString& text)
{
    QStringList dropped;
    for (const moderatordocs::ClientListPiece& piece : moderatordocs::parseClientList(text, &dropped)) {
        for (const ClientData& c : piece)
            (void)networkDisplayText(c.name);
    }
    const moderatordocs::RequestLine r = moderatordocs::parseRequestLines(text);
    (void)networkDisplayText(r.inviter);
    (void)networkDisplayText(r.clientName);
}
}  // namespace fuzz
