/*
 * Builds discovery datagrams and turns a receiver's answer into a desktop_device. choose() picks
 * by marker which of two datagrams counts, parse() splits the text of one, and featureWord()
 * decodes the sn text that parse() stores as received. No state is kept between calls.
 */
#include "link/desktop_device.h"

#include <QStringList>
#include <QtEndian>

quint32 featureWord(const QString& sn)
{
    bool ok = false;
    QString t = sn.trimmed();
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        t = t.mid(2);
    // A value over 32 bits also clears ok: "100000000" gives 0, while "0x10440" gives 0x10440.
    const quint32 v = t.toUInt(&ok, 16);
    return ok ? v : 0;
}

namespace DiscoveryProbe {
QByteArray build(quint32 command, const QByteArray& text)
{
    QByteArray d(kSize, '\0');
    // The cut keeps replace() inside the buffer: 20 + 30 is exactly 50, so the datagram keeps its
    // size.
    const QByteArray t = text.left(kTextCapacity);
    qToBigEndian<quint32>(command, reinterpret_cast<uchar*>(d.data()));
    qToBigEndian<quint32>(quint32(t.size()), reinterpret_cast<uchar*>(d.data() + 12));
    d.replace(kTextOffset, t.size(), t);
    return d;
}

QByteArray mainProbe()
{
    return build(0, QByteArrayLiteral("FindTarnquill"));
}

QByteArray alternateProbe()
{
    return build(0, QByteArrayLiteral("FindTarnquill_Kelvor"));
}
}  // namespace DiscoveryProbe

namespace DiscoveryReply {
const char* const kMainMarker = "Tarnquill";
const char* const kAlternateMarker = "KelvorHub204Zed";

QString addressText(const QHostAddress& sender)
{
    const QString text = sender.toString();
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    return colon < 0 ? text : text.mid(colon + 1);
}

bool parse(const QByteArray& datagram, const QHostAddress& sender, desktop_device* out)
{
    const int zero = datagram.indexOf('\0');
    const QString text = QString::fromUtf8(zero < 0 ? datagram : datagram.left(zero));
    const QStringList fields = text.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    // Field 5 is the last one read below. Empty parts are kept, so an empty name does not shift
    // it.
    if (fields.size() < 6)
        return false;
    desktop_device d;
    d.name = fields.at(1);
    d.ip = addressText(sender);
    // "sn=<hex>": the value is what lies between the first and second '='.
    d.sn = fields.at(5).section(QLatin1Char('='), 1, 1);
    *out = d;
    return true;
}

Choice choose(const QByteArray& mainDatagram, const QByteArray& altDatagram)
{
    // contains() also searches past a zero byte, where parse() stops.
    if (!altDatagram.isEmpty())
        return altDatagram.contains(kAlternateMarker) ? UseAlternate : None;
    return mainDatagram.contains(kMainMarker) ? UseMain : None;
}
}  // namespace DiscoveryReply
