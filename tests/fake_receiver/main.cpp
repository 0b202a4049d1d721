// fake-receiver: a stand-in receiver box for manual casts and tests. It runs
// every channel it has on one address and prints one line per event on
// standard output, so a test can follow it.
//
//   fake-receiver [--address A] [--name N] [--features HEX] [--password]
//                 [--pin P] [--reply TEXT|silence|close] [--reply-split N]
//                 [--stop-mirror MS] [--state MS:TEXT]... [--input MS:SPEC]...
//                 [--channels LIST] [--exit-after MS] [--scenario FILE]
//                 [--save-frame FILE]
//                 [--discovery-reply TEXT|hex:BYTES|off] [--discovery-alt-reply ...]
//                 [--moderator-send MS:TEXT]... [--moderator-heartbeat answer|ignore]
//                 [--moderator-flood MS:LINES:BYTES:SECONDS]
//
// Without --pin the PIN is the one a receiver at --address shows.
// A feature word with the moderator bit (10000) also runs the moderator
// service on 57395. Its TEXTs take C escapes (\n, \xNN) or "hex:BYTES" and
// are sent as they are, each MS after a sender connected; each heartbeat is
// also told as "moderator-beat N MS" by the receiver's clock. Lines on standard
// input act at once: "moderator send TEXT", "moderator close" (connections),
// "moderator shut" (the port too),
// "moderator heartbeat answer|ignore".
//
// Faults a hostile or broken receiver shows, for tests:
//   --discovery-flood N      each probe also answered by N made-up receivers
//   --state-flood MS         state text as fast as it is read, then STOP_MIRROR
//   --session-answer KIND:A  session request KIND answered with A (oversized,
//                            bad-length, malformed-plist, no-data-port,
//                            close-mid-reply, silent, ...)
//   --video-stall            video connection accepted, never read
//   --reply oversized        a 20 MB password answer
//
// A scenario file holds the same options, one "key = value" per line
// ("#" starts a comment); command-line options are applied after it.
//
// Input specs (sent on the reverse-control channel, MS after it connected):
//   move X Y | click X Y | rclick X Y | wheel X Y N | key KEYSYM |
//   touch ACTION X Y | text STRING | hex 16-HEX-DIGITS...
//
// Preview channels (preview_channels.cpp): --screencap LIST,
// --screencap-faults LIST, --screencap-fragment N, --screencap-first 0|1,
// --http MODE, --http-picture FILE, --http-chunk BYTES:MS, --http-short N.
#include "fake_receiver/command_peer.h"
#include "fake_receiver/moderator_peer.h"
#include "link/pincode.h"
#include "fake_receiver/discovery_responder.h"
#include "fake_receiver/preview_channels.h"
#include "fake_receiver/reverse_writer.h"
#include "fake_receiver/state_writer.h"

#include "fake_receiver/rtp_sink.h"
#include "fake_receiver/session_peer.h"
#include "fake_receiver/video_sink.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLabel>
#include <QPixmap>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QTimer>
#include <QSocketNotifier>
#include <unistd.h>
#include <cstdio>
#include <memory>

namespace {
// Flushed line by line: standard output into a pipe is block-buffered, and a test waiting for one
// line would otherwise not see it until the buffer fills.
void say(const QString& line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Control characters shown as \xNN so one event stays on one line.
QString printable(const QByteArray& bytes)
{
    // The backslash is escaped as well, so a \x0d in the output can only stand for a real carriage
    // return and not for four characters that were sent. Bytes from 0x80 up pass as Latin-1
    // characters, one per byte, so UTF-8 text is not put together again here.
    QString out;
    for (const char ch : bytes) {
        const uchar c = uchar(ch);
        if (c < 0x20 || c == 0x7f || c == '\\')
            out += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
        else
            out += QLatin1Char(ch);
    }
    return out;
}

// Turns one input spec into the bytes to send. The first word picks the kind and the number of
// words must fit it; otherwise it returns false and leaves *out alone. "click 100 200" has three
// words and becomes mouseBigEndian(5, 100, 200).
bool parseInput(const QString& spec, QByteArray* out)
{
    const QStringList p = spec.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (p.isEmpty())
        return false;
    // Base 0 takes the base from the prefix, so a keysym can be written 0xff0d or 65293, while a
    // leading zero means octal. A word that is missing or not a number counts as 0, and the casts
    // at the calls keep only the low bits of a larger value.
    auto num = [&](int i) { return i < p.size() ? p.at(i).toUInt(nullptr, 0) : 0u; };
    const QString kind = p.first();
    if (kind == QLatin1String("move") && p.size() == 3) {
        *out = ReverseWriter::mouseBigEndian(3, quint16(num(1)), quint16(num(2)));
    } else if (kind == QLatin1String("click") && p.size() == 3) {
        *out = ReverseWriter::mouseBigEndian(5, quint16(num(1)), quint16(num(2)));
    } else if (kind == QLatin1String("rclick") && p.size() == 3) {
        *out = ReverseWriter::mouseBigEndian(4, quint16(num(1)), quint16(num(2)));
    } else if (kind == QLatin1String("wheel") && p.size() == 4) {
        // The sign picks the button value and the size goes separately: "wheel 10 20 -3" sends 16
        // with amount 3, "wheel 10 20 2" sends 8 with amount 2. Zero counts as positive.
        const int n = int(p.at(3).toInt());
        *out = ReverseWriter::mouseBigEndian(n >= 0 ? 8 : 16, quint16(num(1)), quint16(num(2)),
                                             quint16(qAbs(n)));
    } else if (kind == QLatin1String("touch") && p.size() == 4) {
        *out = ReverseWriter::touch(quint8(num(1)), quint16(num(2)), quint16(num(3)));
    } else if (kind == QLatin1String("key") && p.size() == 2) {
        *out = ReverseWriter::key(true, num(1)) + ReverseWriter::key(false, num(1));
    } else if (kind == QLatin1String("text") && p.size() >= 2) {
        *out = ReverseWriter::text(spec.mid(spec.indexOf(QLatin1Char(' ')) + 1));
    } else if (kind == QLatin1String("hex") && p.size() >= 2) {
        *out = QByteArray::fromHex(p.mid(1).join(QString()).toLatin1());
    } else {
        return false;
    }
    // A known kind can still yield nothing, such as "hex zz", where fromHex skips every character.
    // Such a spec is refused like an unknown one.
    return !out->isEmpty();
}

// "hex:0a0b..." gives raw bytes, anything else its UTF-8 text.
QByteArray answerBytes(const QString& v)
{
    // fromHex skips characters that are not hex digits, so the bytes may be written with spaces
    // between them.
    if (v.startsWith(QLatin1String("hex:")))
        return QByteArray::fromHex(v.mid(4).toLatin1());
    return v.toUtf8();
}

// Splits "MS:REST"; false when MS is not a number.
bool timed(const QString& value, int* ms, QString* rest)
{
    // The first colon splits, so the text may hold more of them: "250:a:b" gives 250 and "a:b".
    // Both outputs are written even when the result is false, so callers may use them only after
    // true.
    const int colon = value.indexOf(QLatin1Char(':'));
    bool ok = false;
    *ms = value.left(colon).toInt(&ok);
    *rest = value.mid(colon + 1);
    // Refuses a value with no colon (-1), one with nothing before it (0), and a negative delay.
    return colon > 0 && ok && *ms >= 0;
}

// Scenario lines become "--key=value" arguments placed before the real ones.
QStringList scenarioArguments(const QString& path, bool* ok)
{
    // A line without "=" becomes a bare flag, so "password" turns into --password, and "name =
    // Box" into --name=Box. The one-argument form keeps a value that starts with a dash from being
    // read as another option.
    QStringList args;
    QFile f(path);
    *ok = f.open(QIODevice::ReadOnly | QIODevice::Text);
    if (!*ok)
        return args;
    QTextStream in(&f);
    // Without this, Qt 5 would decode the file by the locale, and a name outside ASCII would
    // depend on the machine the test runs on.
    in.setCodec("UTF-8");
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // "#" counts only at the start of a line; later in the line it belongs to the value.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Split at the first "=", so a value may contain others: "reply = a=b" gives --reply=a=b.
        const int eq = line.indexOf(QLatin1Char('='));
        const QString key = (eq < 0 ? line : line.left(eq)).trimmed();
        if (eq < 0)
            args << QStringLiteral("--") + key;
        else
            args << QStringLiteral("--%1=%2").arg(key, line.mid(eq + 1).trimmed());
    }
    return args;
}
}  // namespace

int main(int argc, char** argv)
{
    // --show puts what the receiver decodes in a window, for a person to watch.
    // The application object sees only the program name: a GUI application
    // would take options such as --name for itself.
    bool show = false;
    // Holds the whole command line for the parsers further down, since the application object is
    // told of the program name alone. --show has to be looked for by hand in the same loop,
    // because the type of the application must be settled before any parser runs.
    QStringList original;
    for (int i = 0; i < argc; ++i) {
        original << QString::fromLocal8Bit(argv[i]);
        show = show || qstrcmp(argv[i], "--show") == 0;
    }
    // Qt keeps a reference to this count, so it must live as long as the application; declared
    // first, it is destroyed after it.
    int appArgc = 1;
    std::unique_ptr<QCoreApplication> application(show ? new QApplication(appArgc, argv)
                                                       : new QCoreApplication(appArgc, argv));
    // Parent of most channels below. They are deleted with it when main returns, on the early
    // error returns too.
    QCoreApplication& app = *application;
    QCoreApplication::setApplicationName(QStringLiteral("fake-receiver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A stand-in receiver for casting tests."));
    parser.addHelpOption();
    const QCommandLineOption address({"a", "address"}, "Address to listen on.", "address", "0.0.0.0");
    const QCommandLineOption name("name", "Name announced by discovery.", "name", "Fake Receiver");
    const QCommandLineOption features("features", "Feature word, hexadecimal.", "hex", "0");
    const QCommandLineOption password("password", "Ask for a PIN instead of accepting at once.");
    // This default is used only when no PIN can be derived from the address; see the command
    // channel below.
    const QCommandLineOption pin("pin", "PIN that CHECKPASSWORD accepts.", "pin", "000000");
    const QCommandLineOption reply("reply", "Password-query answer; silence or close for none.", "text");
    const QCommandLineOption replySplit("reply-split", "Send answers in two writes after N bytes.", "n");
    const QCommandLineOption stopMirror("stop-mirror", "Send STOP_MIRROR MS after the state channel connects.",
                                        "ms");
    const QCommandLineOption state("state", "Write TEXT on the state channel at MS.", "ms:text");
    const QCommandLineOption stateFlood("state-flood", "Flood the state channel for MS, then say STOP_MIRROR.", "ms");
    const QCommandLineOption sessionAnswer("session-answer",
                                           "Answer the session request KIND (\"SETUP audio\", ...) with ANSWER "
                                           "(ok, silent, oversized, close-mid-reply, ...).",
                                           "kind:answer");
    const QCommandLineOption discoveryFlood("discovery-flood",
                                            "Answer each probe also from N made-up receivers (needs root).", "n");
    const QCommandLineOption videoStall("video-stall", "Accept the video connection but never read from it.");
    const QCommandLineOption input("input", "Send input SPEC on the reverse channel at MS.", "ms:spec");
    // The moderator is not in this list: it runs when named here or when the feature word carries
    // its bit. A name that no channel looks for is ignored without a message.
    const QCommandLineOption channels("channels", "Channels to run.", "list",
                                      "discovery,command,state,reverse,session,video");
    const QCommandLineOption exitAfter("exit-after", "End by itself after MS.", "ms", "0");
    const QCommandLineOption scenario("scenario", "Read options from FILE.", "file");
    const QCommandLineOption showOption("show", "Show the decoded picture in a window.");
    const QCommandLineOption saveFrame("save-frame", "Keep the latest decoded video picture in FILE (PNG).", "file");
    const QCommandLineOption discoveryReply("discovery-reply",
                                            "Answer to the main probe: text, hex:BYTES, or off.", "answer");
    const QCommandLineOption discoveryAltReply("discovery-alt-reply",
                                               "Answer to the alternate probe: text, hex:BYTES, or off.", "answer");
    const QCommandLineOption moderatorSend("moderator-send", "Moderator service: write TEXT MS after a sender connects.",
                                           "ms:text");
    const QCommandLineOption moderatorBeat("moderator-heartbeat", "Moderator service: answer or ignore heartbeats.",
                                           "answer|ignore", "answer");
    const QCommandLineOption moderatorFlood(
        "moderator-flood",
        "Moderator service, hostile: MS after a sender connects, LINES client lists in one write, then BYTES "
        "more of them over SECONDS, the last one naming \"Newest\".",
        "ms:lines:bytes:seconds");
    parser.addOptions({address, name, features, password, pin, reply, replySplit, stopMirror, state, stateFlood,
                       sessionAnswer, discoveryFlood, videoStall, input, saveFrame, showOption, channels, exitAfter,
                       scenario, discoveryReply, discoveryAltReply, moderatorSend, moderatorBeat, moderatorFlood});
    parser.addOptions(previewOptions());

    // Two passes, because the scenario file is itself named by an option. The first parser only
    // looks for that name; if there is one, the file's options are put in front and the second
    // parser reads the joined list.
    QStringList args = original;
    {
        QCommandLineParser pre;
        // The same options as in the real parser, so both passes agree on which words are values
        // and which are options.
        pre.addOptions({address, name, features, password, pin, reply, replySplit, stopMirror, state, stateFlood,
                        sessionAnswer, discoveryFlood, videoStall, input, saveFrame, showOption, channels, exitAfter,
                        scenario, discoveryReply, discoveryAltReply, moderatorSend, moderatorBeat, moderatorFlood});
        pre.addOptions(previewOptions());
        pre.addHelpOption();
        // parse() reports nothing and does not act on --help; that is left to process() on the
        // final list.
        pre.parse(args);
        if (pre.isSet(scenario)) {
            bool ok = false;
            const QStringList extra = scenarioArguments(pre.value(scenario), &ok);
            if (!ok) {
                say(QStringLiteral("error cannot read scenario %1").arg(pre.value(scenario)));
                return 2;
            }
            // The program name must stay first. value() returns the last value given, so the order
            // lets the command line win: with "name = A" in the file and --name B typed, the list
            // is [program, --name=A, --name, B] and the name is B. Options read through values(),
            // such as --state, add up instead, the file's first.
            args = QStringList{args.first()} + extra + args.mid(1);
        }
    }
    // Ends the process itself on --help or an unknown option, before any port has been opened.
    parser.process(args);

    // Every channel except discovery listens here. A host name does not parse and leaves the
    // address null.
    const QHostAddress where(parser.value(address));
    if (where.isNull()) {
        say(QStringLiteral("error bad address %1").arg(parser.value(address)));
        return 2;
    }
    const QStringList run = parser.value(channels).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // A channel that cannot start clears this and setup goes on, so one run reports several busy
    // ports; the exit code is then 1. Arguments that cannot be read return 2 at once.
    bool ok = true;

    // Stays null when discovery is not among the channels; the preview channels are handed this
    // pointer at the end.
    DiscoveryResponder* discovery = nullptr;
    if (run.contains(QLatin1String("discovery"))) {
        auto* d = discovery = new DiscoveryResponder(&app);
        d->setName(parser.value(name));
        d->setFeatures(parser.value(features));
        if (parser.isSet(discoveryReply)) {
            // The word off stops the answer on this port only; probes arriving there are still
            // printed. Any other value replaces the answer built from name and features.
            const QString v = parser.value(discoveryReply);
            if (v == QLatin1String("off"))
                d->setAnswerMain(false);
            else
                d->setMainReply(answerBytes(v));
        }
        if (parser.isSet(discoveryAltReply)) {
            const QString v = parser.value(discoveryAltReply);
            if (v == QLatin1String("off"))
                d->setAnswerAlt(false);
            else
                d->setAltReply(answerBytes(v));
        }
        if (parser.isSet(discoveryFlood))
            d->setFlood(parser.value(discoveryFlood).toInt());
        QObject::connect(d, &DiscoveryResponder::floodSent, [](int n) { say(QStringLiteral("flood-sent %1").arg(n)); });
        // Each probe with the time it came (ms since the start): a test that
        // times probes must not time how soon it read this output.
        auto* sinceStart = new QElapsedTimer;
        // The handler below copies the pointer, not the timer, so the timer has to outlive this
        // block; it lives until the process ends.
        sinceStart->start();
        QObject::connect(d, &DiscoveryResponder::probeReceived,
                         [sinceStart](quint16 port, QByteArray data, QHostAddress from) {
                             say(QStringLiteral("probe %1 %2 %3 %4")
                                     .arg(port)
                                     .arg(from.toString(), QString::fromLatin1(data.toHex()))
                                     .arg(sinceStart->elapsed()));
                         });
        QObject::connect(d, &DiscoveryResponder::replySent, [](quint16 port, QByteArray data, QHostAddress to) {
            // Both texts go into one arg() call, which fills %2 and %3 in a single pass. With two
            // calls, a "%3" inside the first text would be taken for a place to fill.
            say(QStringLiteral("answer %1 %2 %3").arg(port).arg(to.toString(), printable(data)));
        });
        // Discovery probes are broadcast: the receiving sockets bind any address.
        if (!d->start(QHostAddress::AnyIPv4)) {
            say(QStringLiteral("error discovery ports busy"));
            ok = false;
        }
    }

    // Stays empty without the command channel, and then no pin line is printed at the end.
    QString pinText;
    if (run.contains(QLatin1String("command"))) {
        auto* c = new CommandPeer(&app);
        // The PIN a receiver at this address shows, unless one is given.
        pinText = parser.value(pin);
        if (!parser.isSet(pin)) {
            const QString derived = pincode::pinForAddress(where.toString());
            if (!derived.isEmpty() && where != QHostAddress::AnyIPv4)
                pinText = derived;
        }
        c->setPin(pinText);
        c->setFeatures(parser.value(features));
        // The answer to the password query by default; --reply, read next, replaces it or turns it
        // off. Without --reply, --password alone decides between the two words.
        c->setPasswordReply(parser.isSet(password) ? QByteArray("password") : QByteArray("none"));
        if (parser.isSet(reply)) {
            // silence, close and oversized are reserved words here; any other text is sent as the
            // answer itself.
            const QString r = parser.value(reply);
            if (r == QLatin1String("silence"))
                c->setPasswordAnswer(CommandPeer::PasswordAnswer::Silence);
            else if (r == QLatin1String("close"))
                c->setPasswordAnswer(CommandPeer::PasswordAnswer::CloseAtConnect);
            else if (r == QLatin1String("oversized"))
                c->setPasswordReply(QByteArray(20 * 1000 * 1000, 'x'));
            else
                c->setPasswordReply(r.toUtf8());
        }
        if (parser.isSet(replySplit))
            c->setReplySplit(parser.value(replySplit).toInt(), 200);
        QObject::connect(c, &CommandPeer::connectionOpened, [](int i, QHostAddress from) {
            say(QStringLiteral("command-open %1 %2").arg(i).arg(from.toString()));
        });
        QObject::connect(c, &CommandPeer::requestReceived, [](int i, QString word, QStringList a) {
            // The arguments are joined with "|" and then escaped, so line breaks inside them
            // cannot split the output line. A "|" within an argument is not marked.
            say(QStringLiteral("request %1 %2 %3").arg(i).arg(word, printable(a.join(QLatin1Char('|')).toUtf8())));
        });
        QObject::connect(c, &CommandPeer::eventReceived,
                         [](int i, QString summary) { say(QStringLiteral("event %1 %2").arg(i).arg(summary)); });
        QObject::connect(c, &CommandPeer::connectionClosed, [](int i, QByteArray bytes) {
            // Given in hex, so the bytes can be compared exactly, whatever they hold.
            say(QStringLiteral("command-closed %1 %2").arg(i).arg(QString::fromLatin1(bytes.toHex())));
        });
        if (!c->listen(where, 8121)) {
            say(QStringLiteral("error command port busy: %1").arg(c->errorString()));
            ok = false;
        }
    }

    if (run.contains(QLatin1String("state"))) {
        auto* s = new StateWriter(&app);
        // Works alongside the timed writes below; it sets how long the flood lasts and the text
        // that ends it.
        if (parser.isSet(stateFlood))
            s->setFlood(parser.value(stateFlood).toInt(), QByteArrayLiteral("STOP_MIRROR"));
        if (parser.isSet(stopMirror))
            s->addWrite(parser.value(stopMirror).toInt(), QByteArrayLiteral("STOP_MIRROR"));
        // The option may be repeated, and each use adds one write.
        for (const QString& v : parser.values(state)) {
            int ms = 0;
            QString text;
            if (!timed(v, &ms, &text)) {
                say(QStringLiteral("error bad state %1").arg(v));
                return 2;
            }
            // Sent as typed: unlike the moderator's texts, these go through no unescaping.
            s->addWrite(ms, text.toUtf8());
        }
        QObject::connect(s, &StateWriter::clientConnected, [] { say(QStringLiteral("state-connected")); });
        QObject::connect(s, &StateWriter::written,
                         [](QByteArray b) { say(QStringLiteral("state-sent %1").arg(printable(b))); });
        if (!s->listen(where, 52030)) {
            say(QStringLiteral("error state port busy: %1").arg(s->errorString()));
            ok = false;
        }
    }

    if (run.contains(QLatin1String("reverse"))) {
        auto* r = new ReverseWriter(&app);
        for (const QString& v : parser.values(input)) {
            int ms = 0;
            QString spec;
            QByteArray bytes;
            // The order matters: parseInput needs the spec that timed() has just cut off.
            // "500:move 10 20" gives 500 ms and the spec "move 10 20". One bad spec ends the
            // program, so a test does not run with part of its input missing.
            if (!timed(v, &ms, &spec) || !parseInput(spec, &bytes)) {
                say(QStringLiteral("error bad input %1").arg(v));
                return 2;
            }
            r->addWrite(ms, bytes);
        }
        QObject::connect(r, &ReverseWriter::clientConnected, [] { say(QStringLiteral("reverse-connected")); });
        QObject::connect(r, &ReverseWriter::written, [](QByteArray b) {
            say(QStringLiteral("reverse-sent %1").arg(QString::fromLatin1(b.toHex())));
        });
        if (!r->listen(where, 52020)) {
            say(QStringLiteral("error reverse port busy: %1").arg(r->errorString()));
            ok = false;
        }
    }

    // Session port 51040, and the sound sink on a port the audio SETUP
    // answer names.
    std::unique_ptr<SessionPeer> session;
    // Declared outside the block because the timer handler below refers to both pointers while the
    // event loop runs. Being locals made after the application, they are destroyed before it.
    std::unique_ptr<RtpSink> rtp;
    if (run.contains(QLatin1String("session"))) {
        // Port 0 lets the system pick a free one, so the number is known only after start()
        // succeeds. That is why the sink starts first, its port is passed to the session, and only
        // then does the session start and can name it to a sender.
        rtp = std::make_unique<RtpSink>(where, 0);
        session = std::make_unique<SessionPeer>(where, 51040);
        QString error;
        if (!rtp->start(&error)) {
            say(QStringLiteral("error rtp %1").arg(error));
            ok = false;
        } else {
            session->setPorts(rtp->port(), rtp->port() + 1);
        }
        for (const QString& v : parser.values(sessionAnswer)) {
            PeerAnswer answer;
            // The last colon splits here, not the first as in timed(): the answer is a single
            // name, while the kind may be free text. "SETUP audio:silent" gives "SETUP audio" and
            // silent. An empty kind or an unknown answer is refused.
            const int colon = v.lastIndexOf(QLatin1Char(':'));
            if (colon <= 0 || !peerAnswerFromName(v.mid(colon + 1), &answer)) {
                say(QStringLiteral("error bad session answer %1").arg(v));
                return 2;
            }
            session->setAnswer(v.left(colon), answer);
        }
        // Skipped when an earlier channel has already failed, since the run ends with code 1
        // anyway.
        if (ok && !session->start(&error)) {
            say(QStringLiteral("error session %1").arg(error));
            ok = false;
        }
        // Both sides run on threads of their own: report what they saw.
        auto* poll = new QTimer(&app);
        // Runs in the main thread and compares what has been gathered with what was printed
        // before. The counters are static so that they last from one tick to the next.
        QObject::connect(poll, &QTimer::timeout, [&session, &rtp] {
            static int requestsSeen = 0;
            static int rtpSeen = 0;
            // One copy per tick, so the loop walks a list that does not grow under it. Requests
            // already printed are skipped by index, which relies on the list only being added to.
            const auto reqs = session->requests();
            for (; requestsSeen < reqs.size(); ++requestsSeen) {
                const SessionPeerRequest& r = reqs.at(requestsSeen);
                say(QStringLiteral("session %1 %2").arg(r.kind, r.plist));
            }
            const int n = rtp->datagramCount();
            // Prints at the first sound and then whenever the count passes a multiple of 100. From
            // 199 to 250 the quotient goes from 1 to 2 and a line appears; from 250 to 290 it
            // stays 2. Comparing quotients works although a tick may jump over the exact hundred.
            if (n > 0 && (rtpSeen == 0 || n / 100 > rtpSeen / 100)) {
                // The main tone of the last second decoded, 0 when silent.
                const std::vector<int16_t> pcm = rtp->pcm();
                // Two channels at 44100 samples each, interleaved, make 88200 values for one
                // second.
                const size_t second = 2 * 44100;
                // Early on there is less than a second, and then all of it is used; stepping back
                // a full second would land before the start.
                const std::vector<int16_t> tail(pcm.size() > second ? pcm.end() - second : pcm.begin(), pcm.end());
                say(QStringLiteral("rtp %1 faults %2 tone %3")
                        .arg(n)
                        .arg(rtp->headerFaults() + rtp->sequenceFaults() + rtp->decodeFaults())
                        .arg(qRound(tone::frequency(tail, 44100))));
            }
            // Updated on every tick, printed or not, so the next comparison starts from the latest
            // count.
            rtpSeen = n;
        });
        poll->start(100);
    }

    if (run.contains(QLatin1String("video"))) {
        auto* video = new VideoSink(&app);
        // Set before listening, so the very first connection is already left unread.
        video->setStalled(parser.isSet(videoStall));
        const QString framePath = parser.value(saveFrame);
        QLabel* screen = nullptr;
        if (show) {
            screen = new QLabel;
            screen->setWindowTitle(QStringLiteral("Receiver screen: %1").arg(parser.value(name)));
            screen->setText(QStringLiteral("Waiting for a cast..."));
            screen->setAlignment(Qt::AlignCenter);
            screen->resize(960, 540);
            screen->show();
            // The label is the context object, so the connection ends with it. Each picture is
            // scaled to the label's present size, which follows the window when it is resized.
            QObject::connect(video, &VideoSink::packetReceived, screen, [video, screen](int type) {
                if (type == VIDEO_PACKET_FRAME && !video->lastFrame().isNull())
                    screen->setPixmap(QPixmap::fromImage(video->lastFrame().scaled(
                        screen->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
            });
        }
        QObject::connect(video, &VideoSink::packetReceived, [video, framePath](int type) {
            // Every tenth picture, written whole before it replaces the last.
            if (!framePath.isEmpty() && type == VIDEO_PACKET_FRAME && video->decodedFrames() % 10 == 1) {
                // Pictures 1, 11, 21 and so on get here. Starting with the first means that even a
                // very short cast leaves a file.
                const QImage picture = video->lastFrame();
                // The format is named because Qt could not tell it from the ending ".part". If
                // saving fails, the previous picture stays in place.
                if (!picture.isNull() && picture.save(framePath + QStringLiteral(".part"), "PNG")) {
                    // QFile::rename does not replace an existing file, so the old one has to go
                    // first. A reader finds a whole picture or, between the two calls, no file.
                    QFile::remove(framePath);
                    QFile::rename(framePath + QStringLiteral(".part"), framePath);
                }
            }
            // The first three packets show that the stream has begun; after that one line per
            // hundred keeps a long cast from flooding the output.
            const int n = video->packets().size();
            if (n <= 3 || n % 100 == 0)
                say(QStringLiteral("video %1 packets %2 decoded %3 problems %4")
                        .arg(type)
                        .arg(n)
                        .arg(video->decodedFrames())
                        .arg(video->problems().size()));
        });
        if (!video->listen(where, 51030)) {
            say(QStringLiteral("error video port busy: %1").arg(video->errorString()));
            ok = false;
        }
    }

    // A receiver that announces the moderator bit serves the moderator port.
    bool featureOk = false;
    // The word is read as hexadecimal: "10000" is 0x10000 and has the bit, "ffff" is one below it
    // and does not. Text that is not hexadecimal gives 0 and clears featureOk.
    const bool moderatorBit = (parser.value(features).toUInt(&featureOk, 16) & 0x10000u) != 0;
    // Stays null when the service is off, which the handler for standard input checks before each
    // use.
    ModeratorPeer* moderator = nullptr;
    if (run.contains(QLatin1String("moderator")) || (featureOk && moderatorBit)) {
        moderator = new ModeratorPeer(&app);
        moderator->setAnswerHeartbeats(parser.value(moderatorBeat) != QLatin1String("ignore"));
        if (parser.isSet(moderatorFlood)) {
            // Exactly four fields are needed, but a field that is not a number counts as 0.
            // "100:50:1000000:10" means after 100 ms, 50 lines at once, then 1000000 bytes over 10
            // seconds.
            const QStringList f = parser.value(moderatorFlood).split(QLatin1Char(':'));
            if (f.size() != 4) {
                say(QStringLiteral("error bad moderator-flood %1").arg(parser.value(moderatorFlood)));
                return 2;
            }
            moderator->setFlood(f.at(0).toInt(), f.at(1).toInt(), f.at(2).toLongLong(), f.at(3).toInt());
            QObject::connect(moderator, &ModeratorPeer::floodDone, [](int i, int lines, qint64 bytes) {
                say(QStringLiteral("moderator-flood-done %1 %2 %3").arg(i).arg(lines).arg(bytes));
            });
        }
        for (const QString& v : parser.values(moderatorSend)) {
            int ms = 0;
            QString text;
            if (!timed(v, &ms, &text)) {
                say(QStringLiteral("error bad moderator-send %1").arg(v));
                return 2;
            }
            // Unescaped at setup, so what is stored is the exact bytes to send, including any line
            // end the text asks for.
            moderator->addWrite(ms, ModeratorPeer::unescape(text));
        }
        QObject::connect(moderator, &ModeratorPeer::clientConnected, [](int i, QHostAddress from) {
            say(QStringLiteral("moderator-connected %1 %2").arg(i).arg(from.toString()));
        });
        // Heartbeats also get a line with the receiver's own clock, so a test
        // can tell their spacing from its own delays in reading these lines.
        auto* clock = new QElapsedTimer;
        clock->start();
        QObject::connect(moderator, &ModeratorPeer::documentReceived, [clock](int i, QByteArray doc) {
            // The document is printed twice: in hex, exactly as received, and as compact JSON for
            // reading. Whatever does not parse as a JSON object shows "?" there and cannot count
            // as a heartbeat.
            const QJsonDocument json = QJsonDocument::fromJson(doc);
            say(QStringLiteral("moderator-doc %1 %2 %3")
                    .arg(i)
                    .arg(QString::fromLatin1(doc.toHex()),
                         json.isObject() ? QString::fromUtf8(json.toJson(QJsonDocument::Compact)) : QStringLiteral("?")));
            if (json.isObject() && json.object().contains(QStringLiteral("hostHeartBeat")))
                say(QStringLiteral("moderator-beat %1 %2").arg(i).arg(clock->elapsed()));
        });
        QObject::connect(moderator, &ModeratorPeer::strayBytes, [](int i, QByteArray b) {
            say(QStringLiteral("moderator-stray %1 %2").arg(i).arg(QString::fromLatin1(b.toHex())));
        });
        QObject::connect(moderator, &ModeratorPeer::written, [](int i, QByteArray b) {
            // Cut before escaping, so a large write gives at most 200 bytes, which is up to 800
            // characters when each becomes \xNN.
            say(QStringLiteral("moderator-sent %1 %2").arg(i).arg(printable(b.left(200))));
        });
        QObject::connect(moderator, &ModeratorPeer::clientClosed,
                         [](int i) { say(QStringLiteral("moderator-closed %1").arg(i)); });
        if (!moderator->listen(where, 57395)) {
            say(QStringLiteral("error moderator port busy: %1").arg(moderator->errorString()));
            ok = false;
        }
    }

    // Commands on standard input, for tests that drive the receiver live.
    auto* commands = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
    // The moderator pointer is copied into the handler, so this has to come after the block that
    // may create it.
    QObject::connect(commands, &QSocketNotifier::activated, [commands, moderator] {
        // Keeps the unfinished end of the input between calls: "moderator cl" may arrive first and
        // "ose" with the line end later.
        static QByteArray pending;
        char chunk[65536];
        // One read per signal. The notifier promises that there is something to read now; a second
        // read could block and stop every channel served by this thread.
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            // At its end the input stays readable for good, so the notifier would fire without
            // pause. It is switched off and the receiver goes on without live commands.
            commands->setEnabled(false);
            return;
        }
        pending.append(chunk, int(n));
        int nl;
        // One read may bring several lines, and all complete ones are handled now; waiting for the
        // next signal could leave them lying until more input comes.
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(nl));
            pending.remove(0, nl + 1);
            // Without the moderator service every command is answered as unknown, and the calls
            // below can rely on the pointer.
            if (!moderator || !line.startsWith(QLatin1String("moderator "))) {
                say(QStringLiteral("error unknown command %1").arg(line.left(80)));
                continue;
            }
            // 10 is the length of "moderator " with its space, as 5 below is that of "send ". From
            // "moderator send hi", rest is "send hi" and the text is "hi".
            const QString rest = line.mid(10);
            if (rest.startsWith(QLatin1String("send ")))
                moderator->send(ModeratorPeer::unescape(rest.mid(5)));
            else if (rest == QLatin1String("close"))
                moderator->closeAll();
            else if (rest == QLatin1String("shut"))
                moderator->shutDown();
            else if (rest == QLatin1String("heartbeat answer") || rest == QLatin1String("heartbeat ignore"))
                moderator->setAnswerHeartbeats(rest.endsWith(QLatin1String("answer")));
            else
                say(QStringLiteral("error unknown command %1").arg(line.left(80)));
        }
    });

    // Comes last because it shares the discovery object, which must exist by now if it is to exist
    // at all, and it prints through the same say().
    if (!startPreviewChannels(&app, parser, run, where, discovery, say))
        ok = false;

    // Checked after every channel has had its try, so all the error lines are out before the
    // program ends and no "ready" is printed.
    if (!ok)
        return 1;
    // Without the option, or with text that is not a number, this is 0 and the receiver runs until
    // it is stopped from outside.
    const int limit = parser.value(exitAfter).toInt();
    if (limit > 0)
        QTimer::singleShot(limit, &app, [] { QCoreApplication::exit(0); });
    if (!pinText.isEmpty())
        say(QStringLiteral("pin %1").arg(pinText));
    // Printed once setup has succeeded, so a test can wait for this line before it connects. The
    // pin line, if there is one, comes before it and can be read on the way.
    say(QStringLiteral("ready %1").arg(where.toString()));
    // The timers, the notifier for standard input and the handlers they trigger run only from here
    // on.
    return app.exec();
}
