#pragma once
// One client of the receiver's moderator service, as its client list
// reports it. A plain value record.
#include <QMetaType>
#include <QString>

struct ClientData {
    QString name;            // "ClientModel"
    QString ip;              // "ClientIp"
    int osType = 0;          // "device_os"
    int fullScreen = 0;      // "fullScreen"; 1 = shown full screen
    bool masterControl = false;
    bool screening = false;
    bool requestCasting = false;
    int castType = 0;
    int annotationMode = 0;
    int castMode = 0;
    int controlMode = 0;
    int reserved = 0;
};
