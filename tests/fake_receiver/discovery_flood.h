#pragma once
// A hostile receiver that makes a crowd appear: for one probe it sends
// `count` discovery answers, each with a name of its own and from a source
// address of its own (198.18.0.1 on), over a raw socket. Needs root, and is
// only ever run inside the test namespaces.
#include <QByteArray>
#include <QHostAddress>
#include <functional>

// Returns how many answers went out, or -1 when no raw socket can be had.
// `answer(i)` gives the text of answer i.
int sendDiscoveryFlood(const QHostAddress& to, quint16 toPort, quint16 fromPort, int count,
                       const std::function<QByteArray(int)>& answer);
