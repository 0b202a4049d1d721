#pragma once
// The six-digit PIN a receiver shows: it carries the last two parts (hi, lo)
// of the receiver's IPv4 address; the first two come from the PC's own
// address. Receiver and program share these constants.
//
//   decode: n = PIN, v = n XOR K, u = v with two digits of its six-digit form
//           exchanged, w = 999999 - u, m = w mod 65536, hi = m / 256, lo = m % 256
//   encode: the inverse with w = hi * 256 + lo
//
// K below 64 touches only the low six bits, so v stays within 0..999999 and
// every (hi, lo) pair of 0..255 round-trips through six digits.
#include <QString>
#include <QStringList>

namespace pincode {

constexpr int kXorKey = 0x2B;
constexpr int kSwapFirst = 1;   // digit positions exchanged, counted from the left
constexpr int kSwapSecond = 4;
constexpr int kDigits = 6;

static_assert(kXorKey >= 0 && kXorKey < 64, "the key must keep PINs within six digits");

inline int swapDigits(int value)
{
    QString s = QString::number(value).rightJustified(kDigits, QLatin1Char('0'));
    const QChar a = s.at(kSwapFirst);
    s[kSwapFirst] = s.at(kSwapSecond);
    s[kSwapSecond] = a;
    return s.toInt();
}

// Exactly six decimal digits.
inline bool isValidPin(const QString& pin)
{
    if (pin.size() != kDigits)
        return false;
    for (const QChar c : pin) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// False for anything that is not six digits.
inline bool decode(const QString& pin, int* hi, int* lo)
{
    if (!isValidPin(pin))
        return false;
    const int n = pin.toInt();
    const int v = n ^ kXorKey;
    const int u = swapDigits(v);
    const int w = 999999 - u;
    const int m = w % 65536;
    *hi = m / 256;
    *lo = m % 256;
    return *hi >= 0 && *hi <= 255 && *lo >= 0 && *lo <= 255;
}

// Empty when a part is outside 0..255.
inline QString encode(int hi, int lo)
{
    if (hi < 0 || hi > 255 || lo < 0 || lo > 255)
        return QString();
    const int w = hi * 256 + lo;
    const int u = 999999 - w;
    const int v = swapDigits(u);
    const int n = v ^ kXorKey;
    return QString::number(n).rightJustified(kDigits, QLatin1Char('0'));
}

// Dotted IPv4 text to its four parts; false unless four parts of 0..255.
inline bool ipv4Parts(const QString& address, int parts[4])
{
    const QStringList p = address.split(QLatin1Char('.'));
    if (p.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const QString& t = p.at(i);
        if (t.isEmpty() || t.size() > 3)
            return false;
        for (const QChar c : t) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        parts[i] = t.toInt(&ok);
        if (!ok || parts[i] > 255)
            return false;
    }
    return true;
}

// The receiver address a PIN names beside one local address: the local
// address's first two parts and the PIN's two. Empty when either is unusable,
// so a candidate is always an address literal, never a name to look up.
inline QString candidate(const QString& localAddress, const QString& pin)
{
    int parts[4];
    int hi = 0, lo = 0;
    if (!ipv4Parts(localAddress, parts) || !decode(pin, &hi, &lo))
        return QString();
    return QStringLiteral("%1.%2.%3.%4").arg(parts[0]).arg(parts[1]).arg(hi).arg(lo);
}

// The PIN a receiver at this IPv4 address shows; empty when not IPv4.
inline QString pinForAddress(const QString& address)
{
    int parts[4];
    if (!ipv4Parts(address, parts))
        return QString();
    return encode(parts[2], parts[3]);
}

}  // namespace pincode
