// The answer parser, and the reading of one answer off a real socket as the
// session does it (whole body within the wait, size capped).
#include "link/desktop_rtsp_protocol.h"
#include "link/httprequest.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <sys/socket.h>
#include <thread>

// Runs RTSP and HTTP texts through HttpRequest and checks the state, body, headers, parameters and
// cookies that come out. The first tests feed the parser from in-memory buffers: answer() builds
// most of the reply texts and feedAll() pushes them through until the parser is final or the input
// is used up. The last test sends a reply in timed pieces over a loopback connection and lets
// desktop_rtsp_protocol::readReplyBody do the reading. Every run builds its own parser or sockets,
// so nothing carries over from one row to the next. The enum is registered as a metatype because
// the test tables hold it as a column.
Q_DECLARE_METATYPE(HttpRequest::ReadState)

namespace {
// Feeds the parser like the session does, with a bound so that a parser
// that stops consuming shows as a failure instead of a hang.
void feedAll(HttpRequest& parser, QIODevice& device, int* steps = nullptr)
{
    int n = 0;
    // A dry device ends the loop as well as a final state, so a cut-off input leaves the parser
    // waiting, for example in ReadBody. The caller can then go on with the same parser and a
    // second device.
    while (device.bytesAvailable() > 0 && parser.state() != HttpRequest::ReadComplete &&
           parser.state() != HttpRequest::ReadAborted && n < 100000) {
        parser.feed(&device);
        ++n;
    }
    // A count of 100000 means the bound ended the loop, not the parser or the device; answers()
    // checks for that.
    if (steps)
        *steps = n;
}

// Each header line must bring its own CRLF, since only the empty line that ends the head is added
// here. Content-Length is not worked out from the body, so a row can announce more, less or
// something unreadable.
QByteArray answer(const QByteArray& statusLine, const QByteArray& headers, const QByteArray& body)
{
    return statusLine + "\r\n" + headers + "\r\n" + body;
}
}  // namespace

// QtTest runs each private slot as a test and ties a slot to its table only by name: answers()
// gets its rows from answers_data(). Renaming one without the other leaves QFETCH without its
// columns.
class ReplyParserTest : public QObject {
    Q_OBJECT
private slots:
    void answers_data();
    void answers();
    void partialBodyStaysReadable();
    void limits_data();
    void limits();
    void headerContinuation();
    void parameters();
    void cookies();
    void cookieText();
    void multipartBody();
    void urlDecode_data();
    void urlDecode();

    void readOffSocket_data();
    void readOffSocket();
};

void ReplyParserTest::answers_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<HttpRequest::ReadState>("state");
    QTest::addColumn<QByteArray>("body");
    // The parser reads a status line as if it were a request line, so the three words land in the
    // request's fields: for "RTSP/1.0 200 OK" the method is "RTSP/1.0", the path "200" and the
    // version "OK".
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("version");

    const QByteArray twelve = "0123456789ab";
    QTest::newRow("200 OK with 12-byte body")
        << answer("RTSP/1.0 200 OK", "Content-Length: 12\r\n", twelve) << HttpRequest::ReadComplete << twelve
        << QByteArray("RTSP/1.0") << QByteArray("200") << QByteArray("OK");
    // The line must split into exactly three words. "RTSP/1.0 404 Not Found" has four, so the
    // parse ends there and all the fields stay empty.
    QTest::newRow("two-word reason phrase aborts")
        << answer("RTSP/1.0 404 Not Found", "Content-Length: 12\r\n", twelve) << HttpRequest::ReadAborted
        << QByteArray() << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("400 Bad Request aborts")
        << answer("RTSP/1.0 400 Bad Request", "Content-Length: 12\r\n", twelve) << HttpRequest::ReadAborted
        << QByteArray() << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("double blank in status line aborts")
        << answer("RTSP/1.0  200 OK", "", "") << HttpRequest::ReadAborted << QByteArray() << QByteArray()
        << QByteArray() << QByteArray();
    QTest::newRow("one-word status line aborts")
        << answer("garbage", "", "") << HttpRequest::ReadAborted << QByteArray() << QByteArray() << QByteArray()
        << QByteArray();
    QTest::newRow("binary garbage status line aborts")
        << answer(QByteArray("\x01\x02\xff\xfe", 4), "Content-Length: 4\r\n", "abcd") << HttpRequest::ReadAborted
        << QByteArray() << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("blank lines before the status line are skipped")
        << "\r\n\r\n" + answer("RTSP/1.0 200 OK", "Content-Length: 3\r\n", "abc") << HttpRequest::ReadComplete
        << QByteArray("abc") << QByteArray("RTSP/1.0") << QByteArray("200") << QByteArray("OK");
    QTest::newRow("bare LF line ends")
        << QByteArray("RTSP/1.0 200 OK\nContent-Length: 3\n\nabc") << HttpRequest::ReadComplete << QByteArray("abc")
        << QByteArray("RTSP/1.0") << QByteArray("200") << QByteArray("OK");
    // Without a length the answer ends at the empty line. The "abc" behind it is not taken as a
    // body.
    QTest::newRow("no Content-Length: complete without body")
        << answer("RTSP/1.0 200 OK", "CSeq: 1\r\n", "abc") << HttpRequest::ReadComplete << QByteArray()
        << QByteArray("RTSP/1.0") << QByteArray("200") << QByteArray("OK");
    QTest::newRow("Content-Length abc reads as 0")
        << answer("RTSP/1.0 200 OK", "Content-Length: abc\r\n", "abc") << HttpRequest::ReadComplete << QByteArray()
        << QByteArray("RTSP/1.0") << QByteArray("200") << QByteArray("OK");
    // Header names are matched with their exact case, so this length counts as absent and the body
    // stays empty, as in the row without Content-Length.
    QTest::newRow("lower-case content-length is not recognised")
        << answer("RTSP/1.0 200 OK", "content-length: 3\r\n", "abc") << HttpRequest::ReadComplete << QByteArray()
        << QByteArray("RTSP/1.0") << QByteArray("200") << QByteArray("OK");
    QTest::newRow("Content-Length with blanks around the value")
        << answer("RTSP/1.0 200 OK", "Content-Length:    3   \r\n", "abc") << HttpRequest::ReadComplete
        << QByteArray("abc") << QByteArray("RTSP/1.0") << QByteArray("200") << QByteArray("OK");
    QTest::newRow("Content-Length 0") << answer("RTSP/1.0 200 OK", "Content-Length: 0\r\n", "abc")
                                      << HttpRequest::ReadComplete << QByteArray() << QByteArray("RTSP/1.0")
                                      << QByteArray("200") << QByteArray("OK");
    QTest::newRow("Content-Length with leading zeros")
        << answer("RTSP/1.0 200 OK", "Content-Length: 0003\r\n", "abcdef") << HttpRequest::ReadComplete
        << QByteArray("abc") << QByteArray("RTSP/1.0") << QByteArray("200") << QByteArray("OK");
    // The later value replaces the earlier one: with 2 and then 4 announced, four of the six bytes
    // "abcdef" become the body.
    QTest::newRow("second Content-Length wins")
        << answer("RTSP/1.0 200 OK", "Content-Length: 2\r\nContent-Length: 4\r\n", "abcdef")
        << HttpRequest::ReadComplete << QByteArray("abcd") << QByteArray("RTSP/1.0") << QByteArray("200")
        << QByteArray("OK");
    // The abort comes after the status line was accepted, so method, path and version keep their
    // words here, unlike in the rows where the status line itself is refused.
    QTest::newRow("negative Content-Length aborts")
        << answer("RTSP/1.0 200 OK", "Content-Length: -5\r\n", "abc") << HttpRequest::ReadAborted << QByteArray()
        << QByteArray("RTSP/1.0") << QByteArray("200") << QByteArray("OK");
    // 99999999999 does not fit an int, and the failed conversion gives 0. The answer therefore
    // completes with no body instead of aborting like the large values below that do fit.
    QTest::newRow("Content-Length beyond int reads as 0")
        << answer("RTSP/1.0 200 OK", "Content-Length: 99999999999\r\n", "abc") << HttpRequest::ReadComplete
        << QByteArray() << QByteArray("RTSP/1.0") << QByteArray("200") << QByteArray("OK");
    // The announced length alone is enough to refuse the answer: 20000 is above the 16000-byte
    // allowance, so the parser stops at the end of the head and the "abc" already waiting never
    // reaches the body.
    QTest::newRow("Content-Length 20000 aborts at the empty line")
        << answer("RTSP/1.0 200 OK", "Content-Length: 20000\r\n", "abc") << HttpRequest::ReadAborted << QByteArray()
        << QByteArray("RTSP/1.0") << QByteArray("200") << QByteArray("OK");
    QTest::newRow("Content-Length 20 MB aborts")
        << answer("RTSP/1.0 200 OK", "Content-Length: 20000000\r\n", "abc") << HttpRequest::ReadAborted
        << QByteArray() << QByteArray("RTSP/1.0") << QByteArray("200") << QByteArray("OK");
    // Adding the head's size to INT_MAX in int arithmetic would overflow, and a negative sum would
    // slip under a check against the maximum. The row holds the parser to a comparison that
    // survives this.
    QTest::newRow("Content-Length INT_MAX does not wrap past the limit")
        << answer("RTSP/1.0 200 OK", "Content-Length: 2147483647\r\n", "abc") << HttpRequest::ReadAborted
        << QByteArray() << QByteArray("RTSP/1.0") << QByteArray("200") << QByteArray("OK");
    QTest::newRow("bytes after the body stay for the next answer")
        << answer("RTSP/1.0 200 OK", "Content-Length: 2\r\n", "abRTSP/1.0 200 OK\r\n") << HttpRequest::ReadComplete
        << QByteArray("ab") << QByteArray("RTSP/1.0") << QByteArray("200") << QByteArray("OK");
}

void ReplyParserTest::answers()
{
    QFETCH(QByteArray, input);
    QFETCH(HttpRequest::ReadState, state);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, version);

    QBuffer device(&input);
    QVERIFY(device.open(QIODevice::ReadOnly));
    HttpRequest parser;
    int steps = 0;
    feedAll(parser, device, &steps);
    // Checked before the state, so that a stalled parser is reported as such and not as a wrong
    // state.
    QVERIFY2(steps < 100000, "the parser stopped consuming bytes");
    QCOMPARE(parser.state(), state);
    QCOMPARE(parser.body(), body);
    QCOMPARE(parser.method(), method);
    QCOMPARE(parser.rawPath(), path);
    QCOMPARE(parser.version(), version);
}

void ReplyParserTest::partialBodyStaysReadable()
{
    QByteArray input = answer("RTSP/1.0 200 OK", "Content-Length: 12\r\n", "01234");
    QBuffer device(&input);
    device.open(QIODevice::ReadOnly);
    HttpRequest parser;
    feedAll(parser, device);
    // Five of the twelve announced bytes are in. The state is not final, yet body() already gives
    // what has arrived.
    QCOMPARE(parser.state(), HttpRequest::ReadBody);
    QCOMPARE(parser.body(), QByteArray("01234"));

    // The rest arrives later: the same parser completes the body.
    QByteArray rest = "56789abXYZ";
    QBuffer more(&rest);
    more.open(QIODevice::ReadOnly);
    feedAll(parser, more);
    QCOMPARE(parser.state(), HttpRequest::ReadComplete);
    QCOMPARE(parser.body(), QByteArray("0123456789ab"));
    // Seven bytes were still due, so "56789ab" is taken from the second device and "XYZ" stays
    // unread. The parser must not read past its own answer, or the start of the next one would be
    // lost.
    QCOMPARE(more.bytesAvailable(), qint64(3));
}

void ReplyParserTest::limits_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<HttpRequest::ReadState>("state");

    // Head and body together may take 16000 bytes.
    const QByteArray head = "RTSP/1.0 200 OK\r\nContent-Length: 15000\r\n\r\n";
    QTest::newRow("head plus body at the limit") << head + QByteArray(15000, 'b') << HttpRequest::ReadComplete;
    // The head is 42 bytes: 17 for the status line, 23 for Content-Length and 2 for the empty
    // line. With 15959 bytes of body that makes 16001, one more than allowed, while the row above
    // comes to 15042.
    const QByteArray head2 = "RTSP/1.0 200 OK\r\nContent-Length: 15959\r\n\r\n";
    QTest::newRow("head plus body one over the limit")
        << head2 + QByteArray(15959, 'b') << HttpRequest::ReadAborted;
    QTest::newRow("status line without end, 20 MB")
        << QByteArray(20 * 1000 * 1000, 'a') << HttpRequest::ReadAborted;
    QTest::newRow("header line without end")
        << "RTSP/1.0 200 OK\r\nX-Long: " + QByteArray(30000, 'h') << HttpRequest::ReadAborted;
    // Each line is short and valid on its own, but 4000 lines of 8 bytes make 32000 and no empty
    // line ever comes. The limit has to count the head as a whole, not line by line.
    QTest::newRow("endless header lines")
        << "RTSP/1.0 200 OK\r\n" + QByteArray("X-A: 1\r\n").repeated(4000) << HttpRequest::ReadAborted;
    // The status line takes 17 bytes and the unfinished header line the other 15983, which uses up
    // the 16000 exactly. With no allowance left and no line end seen, the parser has to abort
    // rather than keep asking for zero more bytes.
    QTest::newRow("a line of exactly the remaining allowance")
        << QByteArray("RTSP/1.0 200 OK\r\n") + QByteArray(16000 - 17, 'h') << HttpRequest::ReadAborted;
}

void ReplyParserTest::limits()
{
    QFETCH(QByteArray, input);
    QFETCH(HttpRequest::ReadState, state);
    QBuffer device(&input);
    device.open(QIODevice::ReadOnly);
    HttpRequest parser;
    int steps = 0;
    // Feed until final even when the device runs dry: a parser that stalls
    // on a full line allowance would loop here.
    while (parser.state() != HttpRequest::ReadComplete && parser.state() != HttpRequest::ReadAborted &&
           steps < 100000) {
        parser.feed(&device);
        ++steps;
    }
    QCOMPARE(parser.state(), state);
    QVERIFY(parser.body().size() <= HttpRequest::kMaxSize);
}

void ReplyParserTest::headerContinuation()
{
    QByteArray input = "RTSP/1.0 200 OK\r\nX-A: 1\r\n 2\r\nCSeq:   7  \r\n\r\n";
    QBuffer device(&input);
    device.open(QIODevice::ReadOnly);
    HttpRequest parser;
    feedAll(parser, device);
    QCOMPARE(parser.state(), HttpRequest::ReadComplete);
    QCOMPARE(parser.header("X-A"), QByteArray("1 2"));
    // The line starting with a blank continues X-A. The joined value "1 2" is added as a further
    // entry in front of the plain "1" rather than replacing it, and header() returns the joined
    // one.
    QCOMPARE(parser.headers("X-A"), (QList<QByteArray>{"1 2", "1"}));
    QCOMPARE(parser.header("CSeq"), QByteArray("7"));
    QCOMPARE(parser.header("cseq"), QByteArray());
}

void ReplyParserTest::parameters()
{
    // The query string and the form body feed the same parameter map: x, y and z come from the URL
    // and w from the five body bytes, four entries in all.
    QByteArray input = "GET /a?x=1&y=%41+b&z HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                       "Content-Length: 5\r\n\r\nw=%20";
    QBuffer device(&input);
    device.open(QIODevice::ReadOnly);
    HttpRequest parser;
    feedAll(parser, device);
    QCOMPARE(parser.state(), HttpRequest::ReadComplete);
    QCOMPARE(parser.path(), QByteArray("/a"));
    QCOMPARE(parser.parameter("x"), QByteArray("1"));
    QCOMPARE(parser.parameter("y"), QByteArray("A b"));
    // A name without "=" still counts as a parameter. Its value is empty, just as for a missing
    // name, so only the map tells the two apart.
    QVERIFY(parser.parameterMap().contains("z"));
    QCOMPARE(parser.parameter("z"), QByteArray());
    QCOMPARE(parser.parameter("w"), QByteArray(" "));  // trimmed, then decoded
    QCOMPARE(parser.parameterMap().size(), 4);
}

void ReplyParserTest::cookies()
{
    QByteArray input = "GET / HTTP/1.1\r\nCookie: a=1; b=\"x;y\"; flag\r\n\r\n";
    QBuffer device(&input);
    device.open(QIODevice::ReadOnly);
    HttpRequest parser;
    feedAll(parser, device);
    QCOMPARE(parser.state(), HttpRequest::ReadComplete);
    QCOMPARE(parser.cookie("a"), QByteArray("1"));
    // The semicolon inside the quotes belongs to the value and does not end the cookie; the quotes
    // themselves are dropped.
    QCOMPARE(parser.cookie("b"), QByteArray("x;y"));
    QVERIFY(parser.cookieMap().contains("flag"));
    // Cookie lines go into the cookie map only and are not kept among the ordinary headers.
    QVERIFY(parser.headers("Cookie").isEmpty());
}

void ReplyParserTest::cookieText()
{
    const HttpCookie cookie(QByteArray("sid=42; Path=/; Secure; Max-Age=60"));
    QCOMPARE(cookie.name(), QByteArray("sid"));
    QCOMPARE(cookie.value(), QByteArray("42"));
    QCOMPARE(cookie.path(), QByteArray("/"));
    QVERIFY(cookie.secure());
    QCOMPARE(cookie.maxAge(), 60);
    QCOMPARE(cookie.version(), 1);
    // The text is rebuilt from the fields in a fixed order, so Max-Age now precedes Path although
    // the input had them the other way round. Version is written out even though the input had
    // none, with the default of 1.
    QCOMPARE(cookie.toByteArray(), QByteArray("sid=42; Max-Age=60; Path=/; Secure; Version=1"));
}

void ReplyParserTest::multipartBody()
{
    const QByteArray body = "--XyZ\r\n"
                            "Content-Disposition: form-data; name=\"field\"\r\n\r\n"
                            "value\r\n"
                            "--XyZ\r\n"
                            "Content-Disposition: form-data; name=\"up\"; filename=\"a.txt\"\r\n"
                            "Content-Type: text/plain\r\n\r\n"
                            "line one\r\nline two\r\n"
                            "--XyZ--\r\n";
    QByteArray input = "POST /u HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=\"XyZ\"\r\nContent-Length: " +
                       QByteArray::number(body.size()) + "\r\n\r\n" + body;
    QBuffer device(&input);
    device.open(QIODevice::ReadOnly);
    HttpRequest parser;
    feedAll(parser, device);
    QCOMPARE(parser.state(), HttpRequest::ReadComplete);
    QCOMPARE(parser.parameter("field"), QByteArray("value"));
    // For a file part the parameter of that name holds the file name, while the content goes to
    // the temporary file.
    QCOMPARE(parser.parameter("up"), QByteArray("a.txt"));
    QTemporaryFile* file = parser.uploadedFile("up");
    QVERIFY(file);
    // The line break before the closing boundary belongs to the boundary and is left out, but the
    // one between the two lines stays. The file must be handed over positioned at its start, since
    // it is read here without a seek.
    QCOMPARE(file->readAll(), QByteArray("line one\r\nline two"));
}

void ReplyParserTest::urlDecode_data()
{
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<QByteArray>("out");
    // A literal plus turns into a blank, but the plus that comes out of %2b stays a plus.
    // Replacing pluses after decoding the escapes would give "a bA " instead.
    QTest::newRow("plus and escapes") << QByteArray("a+b%41%2b") << QByteArray("a bA+");
    QTest::newRow("invalid escape stays") << QByteArray("100%zz") << QByteArray("100%zz");
    // %25 gives "%", and the "41" behind it is plain text. A second pass over the result would
    // wrongly turn it into "A".
    QTest::newRow("escaped percent is not decoded again") << QByteArray("%2541") << QByteArray("%41");
    QTest::newRow("percent at the end") << QByteArray("a%") << QByteArray("a%");
}

void ReplyParserTest::urlDecode()
{
    QFETCH(QByteArray, in);
    QFETCH(QByteArray, out);
    QCOMPARE(HttpRequest::urlDecode(in), out);
}

// ---- one answer read off a socket

namespace {
struct Piece {
    QByteArray bytes;
    int delayMs;  // before these bytes go out
};
}  // namespace
// Has to stand outside the unnamed namespace, because the macro specialises a Qt template at
// global scope.
Q_DECLARE_METATYPE(QList<Piece>)

void ReplyParserTest::readOffSocket_data()
{
    QTest::addColumn<QList<Piece>>("pieces");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QByteArray>("body");
    // An upper bound for the read. The successful rows keep it below the time the silent row may
    // take, so a reader that has the whole body but sits out its wait would fail.
    QTest::addColumn<int>("maxMs");

    const QByteArray body(300, 'p');
    const QByteArray whole = answer("RTSP/1.0 200 OK", "CSeq: 1\r\nContent-Length: 300\r\n", body);
    const int head = whole.size() - body.size();
    QTest::newRow("whole answer at once") << QList<Piece>{{whole, 0}} << 4096 << true << body << 1500;
    QTest::newRow("body 400 ms after the head")
        << QList<Piece>{{whole.left(head), 0}, {whole.mid(head), 400}} << 4096 << true << body << 1500;
    QTest::newRow("body split in the middle")
        << QList<Piece>{{whole.left(head + 100), 0}, {whole.mid(head + 100), 300}} << 4096 << true << body << 1500;
    // The first 26 bytes are the status line and the CSeq line, so a cut at 30 falls after "Cont".
    // The reader must hold on to the partial line until the rest of it arrives.
    QTest::newRow("head split inside Content-Length")
        << QList<Piece>{{whole.left(30), 0}, {whole.mid(30), 300}} << 4096 << true << body << 1500;
    QList<Piece> trickle;
    for (int i = 0; i < whole.size(); i += 23)
        trickle.append({whole.mid(i, 23), 5});
    QTest::newRow("trickled in small pieces") << trickle << 4096 << true << body << 1900;
    // Points just behind the first CR of the blank-line sequence. The pieces then end in CR, hold
    // LF and CR, and start with LF, so neither line end arrives in one segment.
    const int lineEnd = whole.indexOf("\r\n\r\n") + 1;
    QTest::newRow("CR and LF in separate segments")
        << QList<Piece>{{whole.left(lineEnd), 0}, {whole.mid(lineEnd, 2), 100}, {whole.mid(lineEnd + 2), 100}} << 4096
        << true << body << 1500;
    QTest::newRow("body after the wait is over")
        << QList<Piece>{{whole.left(head), 0}, {whole.mid(head), 2600}} << 4096 << false << QByteArray() << 2600;
    // Nothing is sent and the connection stays open, so only the reader's own time limit can end
    // the call.
    QTest::newRow("silence") << QList<Piece>{} << 4096 << false << QByteArray() << 2600;
    const QByteArray big(5000, 'q');
    // 5000 bytes are within the parser's 16000 but not within the 4096 of the caller's buffer. The
    // answer parses, yet the read has to fail as a whole instead of handing out a cut-off body.
    QTest::newRow("body larger than the buffer is dropped")
        << QList<Piece>{{answer("RTSP/1.0 200 OK", "Content-Length: 5000\r\n", big), 0}} << 4096 << false
        << QByteArray() << 1500;
    QTest::newRow("20 MB announced") << QList<Piece>{{answer("RTSP/1.0 200 OK", "Content-Length: 20000000\r\n",
                                                             QByteArray(100000, 'z')),
                                                      0}}
                                     << 4096 << false << QByteArray() << 1500;
    QTest::newRow("garbage status line")
        << QList<Piece>{{QByteArray("\x01\x02\x03\r\nContent-Length: 3\r\n\r\nabc"), 0}} << 4096 << false
        << QByteArray() << 1500;
}

void ReplyParserTest::readOffSocket()
{
    QFETCH(QList<Piece>, pieces);
    QFETCH(int, capacity);
    QFETCH(bool, complete);
    QFETCH(QByteArray, body);
    QFETCH(int, maxMs);

    QTcpServer server;
    QVERIFY2(server.listen(QHostAddress::LocalHost, 0), qPrintable(server.errorString()));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QVERIFY(client.waitForConnected(2000));
    QVERIFY(server.waitForNewConnection(2000));
    QScopedPointer<QTcpSocket> peer(server.nextPendingConnection());
    const int fd = int(peer->socketDescriptor());

    // The pieces are sent from a second thread because readReplyBody blocks this one. It uses the
    // bare descriptor, as a QTcpSocket may not be used from another thread, and peer must outlive
    // it to keep that descriptor open.
    std::thread writer([&] {
        for (const Piece& p : pieces) {
            QThread::msleep(ulong(p.delayMs));
            qint64 off = 0;
            while (off < p.bytes.size()) {
                // MSG_NOSIGNAL turns a send on a closed connection into an error return. Without
                // it the SIGPIPE would end the whole test program once the client has given up. A
                // send may also take only part of the bytes, hence the loop.
                const ssize_t n = ::send(fd, p.bytes.constData() + off, size_t(p.bytes.size() - off), MSG_NOSIGNAL);
                if (n <= 0)
                    return;
                off += n;
            }
        }
    });

    // Guard bytes on both sides of the buffer show any write past it.
    QByteArray storage(capacity + 64, '\xAA');
    char* buffer = storage.data() + 32;
    // Failed reads have to set the length too. Those rows expect an empty body, and a negative
    // size would make QByteArray treat the buffer as a null-terminated string.
    int length = -1;
    QElapsedTimer clock;
    clock.start();
    const bool ok = desktop_rtsp_protocol::readReplyBody(&client, buffer, &length, capacity);
    // Taken before the join, so the writer's remaining delays do not count as reading time.
    const qint64 took = clock.elapsed();
    // Closing the client first frees a writer stuck in send on a full socket buffer, which the
    // join would otherwise wait for. The join in turn must come before the checks: a failed
    // QCOMPARE returns at once, and destroying a thread that is still joinable terminates the
    // program.
    client.abort();
    writer.join();

    QCOMPARE(ok, complete);
    QCOMPARE(QByteArray(buffer, length), body);
    QVERIFY2(took <= maxMs, qPrintable(QString::number(took)));
    QCOMPARE(storage.left(32), QByteArray(32, '\xAA'));
    QCOMPARE(storage.right(32), QByteArray(32, '\xAA'));
}

// Sockets and buffers need only a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(ReplyParserTest)
#include "tst_reply_parser.moc"
