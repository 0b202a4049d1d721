#pragma once
// The three host facts the session's machine description carries, read
// afresh from the host information at every request.
#include <QString>

struct SessionHostFacts {
    QString hostName;
    QString localIp;
    QString macAddress;
};

SessionHostFacts readSessionHostFacts();
