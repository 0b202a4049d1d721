/*
 * Answers UDP screen-cap requests with pictures cut into numbered fragments, and spoils chosen
 * answers on demand. A datagram goes from readyRead, or from a caller that owns the socket, into
 * handle, which checks it, numbers it, picks a picture and sends back what fragments builds. The
 * request number ties these steps together: it selects the picture, is compared with the answer
 * numbers in the fault list and goes out in the header as the tag. The remaining functions make
 * repeatable test pictures and do not touch that state.
 */
#include "fake_receiver/screencap_responder.h"

#include <QBuffer>
#include <QImage>
#include <QNetworkDatagram>
#include <QPainter>
#include <QUdpSocket>
#include <QtEndian>

namespace {
// Writes in place and does not grow the array, which must already hold offset + 4 bytes. A value
// of -1 goes out as four 0xff bytes.
void put(QByteArray* d, int offset, qint32 value)
{
    qToBigEndian<qint32>(value, reinterpret_cast<uchar*>(d->data()) + offset);
}
}  // namespace

ScreenCapResponder::ScreenCapResponder(QObject* parent) : QObject(parent) {}

ScreenCapResponder::~ScreenCapResponder() = default;

// The text "lose=2@3,short" gives {lose, arg 2, answer 3} and {short, arg 0, answer 0}. Empty text
// is a valid empty list. On failure the items read before the bad one stay in out.
bool ScreenCapResponder::parseFaults(const QString& text, QList<Fault>* out)
{
    static const QStringList withArg{"lose", "dup", "swap", "neglen", "biglen", "type"};
    static const QStringList plain{"short", "corrupt", "silent"};
    out->clear();
    for (const QString& item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        Fault f;
        QString rest = item.trimmed();
        const int at = rest.indexOf(QLatin1Char('@'));
        bool ok = true;
        if (at >= 0) {
            f.answer = rest.mid(at + 1).toInt(&ok);
            // 0 stands for every answer inside the list, so an explicit @0 is refused; leaving out
            // the @ part gives that meaning.
            if (!ok || f.answer < 1)
                return false;
            rest = rest.left(at);
        }
        const int eq = rest.indexOf(QLatin1Char('='));
        f.kind = eq < 0 ? rest : rest.left(eq);
        if (withArg.contains(f.kind)) {
            // A missing argument becomes -1 and fails the same test as a negative one.
            f.arg = eq < 0 ? -1 : rest.mid(eq + 1).toInt(&ok);
            if (!ok || f.arg < 0)
                return false;
        } else if (!plain.contains(f.kind) || eq >= 0) {
            return false;
        }
        out->append(f);
    }
    return true;
}

bool ScreenCapResponder::start(const QHostAddress& address)
{
    mainSocket = new QUdpSocket(this);
    altSocket = new QUdpSocket(this);
    if (!mainSocket->bind(address, kMainPort) || !altSocket->bind(address, kAltPort))
        return false;
    for (QUdpSocket* s : {mainSocket, altSocket}) {
        const quint16 port = s == mainSocket ? kMainPort : kAltPort;
        connect(s, &QUdpSocket::readyRead, this, [this, s, port] {
            // One signal handles at most 1000 datagrams, so a steady stream cannot hold the event
            // loop here.
            for (int guard = 0; guard < 1000 && s->hasPendingDatagrams(); ++guard)
                handle(s, port, s->receiveDatagram());
        });
    }
    return true;
}

// Request, 50 bytes: u32 BE command 26 at 0, u32 BE text length 12 at 12,
// "getScreenCap" at 20, every other byte zero.
bool ScreenCapResponder::isRequest(const QByteArray& d)
{
    static const QByteArray text("getScreenCap");
    if (d.size() != 50)
        return false;
    const auto* p = reinterpret_cast<const uchar*>(d.constData());
    // Together the checks cover the 50 bytes without a gap: 0-3, 4-11, 12-15, 16-19, 20-31 and
    // 32-49. The size test has to come first, because the two fields are read through a bare
    // pointer.
    return qFromBigEndian<quint32>(p) == 26 && qFromBigEndian<quint32>(p + 12) == quint32(text.size()) &&
           d.mid(4, 8).count('\0') == 8 && d.mid(16, 4).count('\0') == 4 && d.mid(20, 12) == text &&
           d.mid(32).count('\0') == 18;
}

// A negative arg matches a fault at whatever place, which suits kinds that concern the whole
// answer. "silent" is not looked up here, since it covers a range of answers; handle tests it.
bool ScreenCapResponder::hasFault(const QString& kind, int answer, int arg) const
{
    for (const Fault& f : faults_) {
        if (f.kind == kind && (f.answer == 0 || f.answer == answer) && (arg < 0 || f.arg == arg))
            return true;
    }
    return false;
}

QList<QByteArray> ScreenCapResponder::fragments(const QByteArray& source, int answer) const
{
    QByteArray picture = source;
    if (hasFault(QStringLiteral("corrupt"), answer)) {
        // Keep the first bytes (the format's signature) and garble the rest.
        for (int i = 16; i < picture.size(); i += 7)
            picture[i] = char(picture.at(i) ^ 0x5a);
    }
    // Rounds up: 3000 bytes at 1400 per fragment give 4399 / 1400 = 3 fragments of 1400, 1400 and
    // 200 bytes. An empty picture still gives one datagram, a bare header.
    const int n = qMax(1, (picture.size() + fragmentSize_ - 1) / fragmentSize_);
    const int last = firstIndex_ + n - 1;
    QList<QByteArray> out;
    for (int i = 0; i < n; ++i) {
        const QByteArray payload = picture.mid(i * fragmentSize_, fragmentSize_);
        QByteArray d(kHeaderSize, '\0');
        // Faults name the place i, counted from 0, whatever first index the header field carries.
        put(&d, 0, hasFault(QStringLiteral("type"), answer, i) ? 2 : 1);
        put(&d, 16, picture.size());
        put(&d, 20, firstIndex_ + i);
        put(&d, 24, last);
        qint32 length = payload.size();
        // Only the field is falsified, the payload stays whole. With both length faults on one
        // fragment, neglen wins.
        if (hasFault(QStringLiteral("neglen"), answer, i))
            length = -1;
        else if (hasFault(QStringLiteral("biglen"), answer, i))
            length = payload.size() + 100000;
        put(&d, 36, length);
        put(&d, 40, answer);
        d += payload;
        out.append(d);
    }
    // Faults that change the order and number, applied from the back so the
    // places named stay those of the original order.
    for (int i = n - 1; i >= 0; --i) {
        if (hasFault(QStringLiteral("swap"), answer, i) && i + 1 < out.size())
            out.swapItemsAt(i, i + 1);
        if (hasFault(QStringLiteral("dup"), answer, i))
            out.insert(i + 1, out.at(i));
        if (hasFault(QStringLiteral("lose"), answer, i))
            out.removeAt(i);
    }
    // Shorter than the 44-byte header. It is added last because an extra datagram in front would
    // shift the places used above.
    if (hasFault(QStringLiteral("short"), answer))
        out.prepend(QByteArray(30, '\1'));
    return out;
}

bool ScreenCapResponder::handle(QUdpSocket* socket, quint16 port, const QNetworkDatagram& dg)
{
    if (!isRequest(dg.data()))
        return false;
    // Requests that get no answer are counted too, so "@3" means the third request, not the third
    // answer sent.
    const int number = ++requests_;
    emit requestReceived(port, dg.senderAddress(), number);
    if (pictures_.isEmpty())
        return true;
    for (const Fault& f : faults_) {
        // "silent@3" lets requests 1 and 2 through and stops from 3 on; without a number it stops
        // from the first.
        if (f.kind == QLatin1String("silent") && number >= (f.answer == 0 ? 1 : f.answer))
            return true;
    }
    const int index = (number - 1) % pictures_.size();
    const QList<QByteArray> datagrams = fragments(pictures_.at(index), number);
    for (const QByteArray& d : datagrams)
        socket->writeDatagram(d, dg.senderAddress(), quint16(dg.senderPort()));
    ++answers_;
    emit answered(number, index, datagrams.size());
    return true;
}

QByteArray ScreenCapResponder::pattern(int width, int height, int seed)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    patternImage(width, height, seed).save(&buffer, "PNG");
    return bytes;
}

QByteArray ScreenCapResponder::jpegPattern(int width, int height, int seed)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The quality is fixed to keep the output repeatable. JPEG is lossy, so decoded pixels only
    // come close to patternImage.
    patternImage(width, height, seed).save(&buffer, "JPEG", 90);
    return bytes;
}

bool ScreenCapResponder::hostilePicture(const QString& kind, QByteArray* out)
{
    const QByteArray svgHead =
        "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
        "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"640\" height=\"360\">\n";
    // Pictures of one fragment never complete: every small one is padded.
    const QByteArray padding = "<!-- " + QByteArray(4096, 'p') + " -->\n";
    if (kind == QLatin1String("svg")) {
        *out = svgHead + "<rect width=\"640\" height=\"360\" fill=\"#ff00ff\"/>\n" + padding + "</svg>\n";
        return true;
    }
    if (kind == QLatin1String("slow-svg")) {
        // Thousands of huge, translucent, gradient-filled shapes.
        QByteArray body = svgHead +
                          "<defs><radialGradient id=\"g\"><stop offset=\"0\" stop-color=\"#f0f\"/>"
                          "<stop offset=\"1\" stop-color=\"#0f0\" stop-opacity=\"0.5\"/></radialGradient></defs>\n";
        for (int i = 0; body.size() < 250 * 1024; ++i)
            body += QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"4000\" fill=\"url(#g)\" opacity=\"0.3\"/>\n")
                        .arg(i % 640)
                        .arg(i % 360)
                        .toLatin1();
        *out = body + "</svg>\n";
        return true;
    }
    if (kind.startsWith(QLatin1String("svg-image:"))) {
        // Drops the 10 characters of "svg-image:". The path goes into the attributes unescaped, so
        // a quote or ampersand in it would break the XML.
        const QByteArray path = kind.mid(10).toUtf8();
        *out = svgHead + "<image x=\"0\" y=\"0\" width=\"640\" height=\"360\" xlink:href=\"" + path +
               "\" href=\"" + path + "\"/>\n" + padding + "</svg>\n";
        return true;
    }
    if (kind == QLatin1String("gif")) {
        // A 1 x 1 GIF (Qt writes no GIF), and bytes after its end.
        *out = QByteArray::fromHex("474946383961010001008000" "00ff00ff000000" "21f90400000000002c00000000010001"
                                   "0000020244010" "03b") + QByteArray(4096, '\0');
        return true;
    }
    for (const char* f : {"bmp", "xpm", "ppm"}) {
        if (kind == QLatin1String(f)) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            patternImage(64, 36, 9).save(&buffer, QByteArray(f).toUpper().constData());
            *out = bytes;
            // Nothing written means that Qt could not encode this format.
            return !bytes.isEmpty();
        }
    }
    return false;
}

QImage ScreenCapResponder::patternImage(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    // The default resolution depends on the kind of application: fixed, so
    // that every program makes the same bytes.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(QColor::fromHsv((seed * 47) % 360, 200, 230));
    QPainter p(&image);
    for (int band = 0; band < 8; ++band) {
        const QColor c = QColor::fromHsv((seed * 47 + band * 45) % 360, 255, 100 + band * 20);
        p.fillRect(band * width / 8, height / 3, width / 8, height / 3, c);
    }
    // The bar's length tells neighbouring seeds apart: seed 3 at width 640 gives 4 * 640 / 11 =
    // 232 pixels. It repeats after ten seeds.
    p.fillRect(0, 0, (seed % 10 + 1) * width / 11, height / 6, Qt::white);
    p.end();
    // A block of noise, so that the picture does not shrink to a few bytes
    // and takes several fragments.
    quint32 state = 2654435761u * quint32(seed + 1);
    // Fills the bottom left corner: a 640 x 360 picture gets rows 300 to 359 and columns 0 to 255.
    // The unsigned 32-bit state wraps around, so a seed gives the same noise on each run.
    for (int y = height - qMin(height / 6, 64); y < height; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < qMin(width, 256); ++x) {
            state = state * 1664525u + 1013904223u;
            line[x] = qRgb(int(state >> 24), int(state >> 16) & 0xff, int(state >> 8) & 0xff);
        }
    }
    return image;
}
