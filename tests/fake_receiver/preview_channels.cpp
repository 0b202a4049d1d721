/*
 * Turns command-line options into running preview services and reports their events as text lines
 * through `say`. previewOptions() hands out the options for the caller to register;
 * startPreviewChannels() then reads them back from the parsed command line. It loads the pictures
 * first, next sets up the screencap responder and last the screenshot server, which falls back on
 * the first screencap picture. The first bad value or busy port ends the call with false, and
 * whatever was set up before that point is not undone here.
 */
#include "fake_receiver/preview_channels.h"

#include "fake_receiver/discovery_responder.h"
#include "fake_receiver/screencap_responder.h"
#include "fake_receiver/screenshot_server.h"

#include <QCommandLineParser>
#include <QFile>

namespace {
const QCommandLineOption kScreencap(
    "screencap",
    "Pictures the preview gets, in turn: files, pattern:W:H:SEED (PNG), jpeg:W:H:SEED or hostile:KIND "
    "(svg, slow-svg, svg-image:PATH, gif, bmp, xpm, ppm), comma-separated.",
    "list");
const QCommandLineOption kScreencapFaults("screencap-faults", "Faults: kind[=fragment][@answer],...", "list");
const QCommandLineOption kScreencapFragment("screencap-fragment", "Payload bytes per fragment.", "bytes", "1400");
const QCommandLineOption kScreencapFirst("screencap-first", "Number of the first fragment, 0 or 1.", "n", "1");
const QCommandLineOption kHttp("http", "Screenshot answer: picture, 404, short, big, endless, trickle, silent.",
                               "mode");
const QCommandLineOption kHttpPicture("http-picture", "Picture the screenshot service sends (file or pattern).",
                                      "file");
const QCommandLineOption kHttpChunk("http-chunk", "Send the picture in pieces: BYTES:MS.", "bytes:ms");
const QCommandLineOption kHttpShort("http-short", "Body size of the short answer (at most 1024).", "bytes", "1024");

// Fills *out from one picture item, chosen by its prefix; an item without a known prefix is a file
// path. A file's content is not checked, so whatever bytes it holds are served, and an empty file
// still counts as loaded.
bool loadPicture(const QString& item, QByteArray* out)
{
    // Everything after the prefix is passed on whole, so a kind may hold colons itself:
    // `hostile:svg-image:PATH` becomes `svg-image:PATH`.
    if (item.startsWith(QLatin1String("hostile:")))
        return ScreenCapResponder::hostilePicture(item.mid(8), out);
    if (item.startsWith(QLatin1String("pattern:")) || item.startsWith(QLatin1String("jpeg:"))) {
        // `pattern:640:360:1` splits into exactly four parts: the kind, width 640, height 360 and
        // seed 1.
        const QStringList p = item.split(QLatin1Char(':'));
        if (p.size() != 4)
            return false;
        const int w = p.at(1).toInt(), h = p.at(2).toInt();
        // toInt() gives 0 for text that is no number, so the lower bound refuses that as well. The
        // seed has no such check and becomes 0.
        if (w < 8 || h < 8 || w > 4096 || h > 4096)
            return false;
        *out = p.at(0) == QLatin1String("jpeg") ? ScreenCapResponder::jpegPattern(w, h, p.at(3).toInt())
                                                : ScreenCapResponder::pattern(w, h, p.at(3).toInt());
        return true;
    }
    QFile f(item);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    *out = f.readAll();
    return true;
}
}  // namespace

QList<QCommandLineOption> previewOptions()
{
    return {kScreencap, kScreencapFaults, kScreencapFragment, kScreencapFirst, kHttp, kHttpPicture, kHttpChunk,
            kHttpShort};
}

bool startPreviewChannels(QObject* owner, const QCommandLineParser& parser, const QStringList& channels,
                          const QHostAddress& where, DiscoveryResponder* discovery,
                          const std::function<void(const QString&)>& say)
{
    QList<QByteArray> pictures;
    // All pictures are loaded before a channel is created, so an unreadable one fails with no port
    // opened. The list is cut at commas first, hence a file name with a comma cannot be given.
    for (const QString& item : parser.value(kScreencap).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        QByteArray bytes;
        if (!loadPicture(item, &bytes)) {
            say(QStringLiteral("error cannot read picture %1").arg(item));
            return false;
        }
        pictures << bytes;
    }

    if (channels.contains(QLatin1String("screencap")) || parser.isSet(kScreencap)) {
        auto* r = new ScreenCapResponder(owner);
        QList<ScreenCapResponder::Fault> faults;
        if (!ScreenCapResponder::parseFaults(parser.value(kScreencapFaults), &faults)) {
            say(QStringLiteral("error bad screencap faults %1").arg(parser.value(kScreencapFaults)));
            return false;
        }
        // Reached when the channel is named without a picture list; the responder then has one
        // generated picture to send.
        if (pictures.isEmpty())
            pictures << ScreenCapResponder::pattern(640, 360, 1);
        r->setPictures(pictures);
        r->setFaults(faults);
        r->setFragmentSize(parser.value(kScreencapFragment).toInt());
        // Any number other than 0 means 1. Text that is no number converts to 0 and so selects 0.
        r->setFirstIndex(parser.value(kScreencapFirst).toInt() == 0 ? 0 : 1);
        // The lambdas here and below hold their own copy of `say`, because the signals arrive
        // after this function has returned and its reference parameter may be gone.
        QObject::connect(r, &ScreenCapResponder::requestReceived, [say](quint16 port, QHostAddress from, int n) {
            say(QStringLiteral("screencap-request %1 %2 %3").arg(port).arg(from.toString()).arg(n));
        });
        QObject::connect(r, &ScreenCapResponder::answered, [say](int n, int picture, int datagrams) {
            say(QStringLiteral("screencap-answer %1 picture %2 datagrams %3").arg(n).arg(picture).arg(datagrams));
        });
        // With discovery running, the responder is not started and opens no port of its own: it is
        // fed each datagram through the hook and answers on the socket it is handed. Otherwise it
        // must bind the ports itself, which can fail.
        if (discovery) {
            // The request comes to the discovery ports, which discovery holds.
            discovery->setDatagramHook(
                [r](QUdpSocket* s, quint16 port, const QNetworkDatagram& dg) { return r->handle(s, port, dg); });
        } else if (!r->start(where)) {
            say(QStringLiteral("error screencap ports busy"));
            return false;
        }
    }

    if (channels.contains(QLatin1String("http")) || parser.isSet(kHttp)) {
        auto* h = new ScreenshotServer(owner);
        ScreenshotServer::Mode mode = ScreenshotServer::Mode::Picture;
        if (parser.isSet(kHttp) && !ScreenshotServer::parseMode(parser.value(kHttp), &mode)) {
            say(QStringLiteral("error bad http mode %1").arg(parser.value(kHttp)));
            return false;
        }
        h->setMode(mode);
        // The picture is chosen in this order: --http-picture, the first --screencap item, a
        // generated pattern. value(0) gives an empty array for an empty list, which leads to the
        // pattern below, as an empty file does.
        QByteArray picture = pictures.value(0);
        if (parser.isSet(kHttpPicture) && !loadPicture(parser.value(kHttpPicture), &picture)) {
            say(QStringLiteral("error cannot read picture %1").arg(parser.value(kHttpPicture)));
            return false;
        }
        if (picture.isEmpty())
            picture = ScreenCapResponder::pattern(640, 360, 1);
        h->setPicture(picture);
        h->setShortSize(parser.value(kHttpShort).toInt());
        if (parser.isSet(kHttpChunk)) {
            // `1000:20` means 1000 bytes and 20 ms. A missing second part reads as 0.
            const QStringList c = parser.value(kHttpChunk).split(QLatin1Char(':'));
            h->setChunking(c.value(0).toInt(), c.value(1).toInt());
        }
        QObject::connect(h, &ScreenshotServer::requestReceived, [say](QString method, QString path) {
            say(QStringLiteral("http %1 %2").arg(method, path));
        });
        QObject::connect(h, &ScreenshotServer::connectionEnded,
                         [say](qint64 bytes) { say(QStringLiteral("http-ended %1").arg(bytes)); });
        // Listening comes last, so that the first request already meets the chosen mode, picture
        // and sizes and is reported.
        if (!h->listen(where, 8000)) {
            say(QStringLiteral("error http port busy: %1").arg(h->errorString()));
            return false;
        }
    }
    return true;
}
