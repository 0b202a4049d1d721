/*
 * Builds the fixed 8-byte input messages as plain byte arrays; sending them is left to the base
 * class. Each builder starts from message(), which sets type and action and zeroes the rest, then
 * writes its numbers through at() in the byte order its type calls for.
 */
#include "fake_receiver/reverse_writer.h"

#include <QtEndian>

ReverseWriter::ReverseWriter(QObject* parent) : ScriptedServer(parent) {}

ReverseWriter::~ReverseWriter() = default;

namespace {
QByteArray message(quint8 type, quint8 action)
{
    QByteArray m(8, '\0');
    m[0] = char(type);
    m[1] = char(action);
    return m;
}
// Points into the array's own storage, so use it before the array is resized. The offset plus the
// number's width must stay within 8.
uchar* at(QByteArray& m, int offset)
{
    return reinterpret_cast<uchar*>(m.data() + offset);
}
}  // namespace

QByteArray ReverseWriter::mouseBigEndian(quint8 action, quint16 x, quint16 y, quint16 wheel)
{
    QByteArray m = message(5, action);
    qToBigEndian<quint16>(x, at(m, 2));
    qToBigEndian<quint16>(y, at(m, 4));
    qToBigEndian<quint16>(wheel, at(m, 6));
    return m;
}

QByteArray ReverseWriter::mouseLittleEndian(quint8 action, quint16 x, quint16 y, quint16 wheel)
{
    QByteArray m = message(6, action);
    qToLittleEndian<quint16>(x, at(m, 2));
    qToLittleEndian<quint16>(y, at(m, 4));
    qToLittleEndian<quint16>(wheel, at(m, 6));
    return m;
}

QByteArray ReverseWriter::key(bool press, quint32 keysym)
{
    QByteArray m = message(4, press ? 1 : 0);
    qToBigEndian<quint32>(keysym, at(m, 4));
    return m;
}

QByteArray ReverseWriter::unicode(quint32 code)
{
    QByteArray m = message(3, 0);
    qToBigEndian<quint32>(code, at(m, 4));
    return m;
}

QByteArray ReverseWriter::touch(quint8 action, quint16 x, quint16 y)
{
    QByteArray m = message(2, action);
    qToBigEndian<quint16>(x, at(m, 2));
    qToBigEndian<quint16>(y, at(m, 4));
    return m;
}

// One message per UTF-16 unit, so a character outside the basic plane gives two. "a" becomes 03 00
// 00 00 00 00 00 61.
QByteArray ReverseWriter::text(const QString& t)
{
    QByteArray out;
    for (const QChar c : t)
        out += unicode(c.unicode());
    return out;
}
