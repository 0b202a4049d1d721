#pragma once
// One receiver found on the network, the feature bits it announces, and the
// 50-byte datagram layout shared by the discovery probes and the preview
// request.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QtGlobal>

enum : quint16 {
    PORT_DISCOVERY = 48689,
    PORT_DISCOVERY_ALT = 48695,
};

// Bits of the feature word (the "sn" text of a record, hexadecimal).
enum FeatureWord : quint32 {
    FEATURE_PASSWORD = 0x40,
    FEATURE_ALLOW_CAST = 0x400,
    FEATURE_HOST = 0x10000,
};

struct desktop_device {
    QString name;
    QString ip;
    QString sn;  // feature word as hexadecimal text, exactly as received
    int reserved1 = 0;
    int reserved2 = 0;
    int reserved3 = 0;
};
Q_DECLARE_METATYPE(desktop_device)

// The feature word of a record, read as unsigned so that a word at or above
// 0x80000000 keeps its bits; a leading "0x" is accepted; unreadable -> 0.
quint32 featureWord(const QString& sn);

// DiscoveryProbe: 50 bytes, multi-byte fields big-endian, the rest zero.
//   offset 0  u32 command      (0 probe, 26 preview request)
//   offset 4  8 bytes reserved
//   offset 12 u32 textLength
//   offset 16 u32 reserved
//   offset 20 30 bytes text    (textLength bytes, zero padded, no terminator)
namespace DiscoveryProbe {
constexpr int kSize = 50;
constexpr int kTextOffset = 20;
constexpr int kTextCapacity = 30;
QByteArray build(quint32 command, const QByteArray& text);
QByteArray mainProbe();       // "FindTarnquill", sent on 48689
QByteArray alternateProbe();  // "FindTarnquill_Kelvor", sent on 48695
}  // namespace DiscoveryProbe

namespace DiscoveryReply {
// Marker a datagram on the main port must contain to be considered.
extern const char* const kMainMarker;       // "Tarnquill"
extern const char* const kAlternateMarker;  // "KelvorHub204Zed"

// Address text of a sender: cut after the last ':' (so the IPv4-mapped form
// gives dotted IPv4); unchanged without ':'.
QString addressText(const QHostAddress& sender);

// Parses one reply (text up to the first zero byte, UTF-8, fields split at
// ':'). Returns false when it has fewer than six fields.
bool parse(const QByteArray& datagram, const QHostAddress& sender, desktop_device* out);

// Which datagram of one drain step is used: B (alternate port) wins whenever
// it is non-empty, and then only if it carries the alternate marker; A (main
// port) is used only when B is empty and A carries the main marker.
enum Choice { None, UseMain, UseAlternate };
Choice choose(const QByteArray& mainDatagram, const QByteArray& altDatagram);
}  // namespace DiscoveryReply
