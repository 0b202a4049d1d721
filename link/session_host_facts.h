#pragma once
// The three host facts the session's machine description carries. A stand-in
// for the host-information object until the session uses it directly: the
// texts follow its conventions ("UNKNOWN IP" / "UNKNOWN MAC" when missing).
#include <QString>

struct SessionHostFacts {
    QString hostName;
    QString localIp;
    QString macAddress;
};

SessionHostFacts readSessionHostFacts();
