#pragma once
// Reader of one HTTP/1.x-style message (first line, header lines, empty
// line, body sized by "Content-Length"). The session reads the receiver's
// answers with it; the three words of an answer's status line land in the
// method, path and version fields.
//
// The parser never waits: feed() consumes what the device has buffered, and
// the caller repeats it (waiting for more bytes in between) until state() is
// ReadComplete or ReadAborted.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QTemporaryFile>

class QIODevice;

class HttpRequest {
public:
    enum ReadState { ReadFirstLine = 0, ReadHeaders = 1, ReadBody = 2, ReadComplete = 3, ReadAborted = 4 };

    // The argument is ignored; the limits are fixed.
    explicit HttpRequest(void* unused = nullptr);
    virtual ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // One parsing step on a socket (any QIODevice; a QAbstractSocket also
    // gives the peer address).
    void feed(QIODevice* socket);

    ReadState state() const { return readState; }
    QByteArray method() const { return methodWord; }
    QByteArray& rawPath() { return pathWord; }
    QByteArray path() const { return urlDecode(pathWord); }
    QByteArray version() const { return versionWord; }
    QByteArray body() const { return bodyBytes; }
    QByteArray header(const QByteArray& name) const { return headerTable.value(name); }
    QList<QByteArray> headers(const QByteArray& name) const { return headerTable.values(name); }
    QMultiMap<QByteArray, QByteArray> headerMap() const { return headerTable; }
    QByteArray parameter(const QByteArray& name) const { return parameterTable.value(name); }
    QList<QByteArray> parameters(const QByteArray& name) const { return parameterTable.values(name); }
    QMultiMap<QByteArray, QByteArray> parameterMap() const { return parameterTable; }
    QByteArray cookie(const QByteArray& name) const { return cookieTable.value(name); }
    QMap<QByteArray, QByteArray>& cookieMap() { return cookieTable; }
    QTemporaryFile* uploadedFile(const QByteArray& fieldName) const { return uploadTable.value(fieldName); }

    static QByteArray urlDecode(const QByteArray& source);

    static constexpr int kMaxSize = 16000;
    static constexpr int kMaxMultipartSize = 1000000;

private:
    bool readLine(QIODevice* socket, QByteArray* line);
    void readFirstLine(QIODevice* socket);
    void readHeader(QIODevice* socket);
    void readBody(QIODevice* socket);
    void decodeParameters();
    void extractCookies();
    void parseMultipartFile();

    QMultiMap<QByteArray, QByteArray> headerTable;
    QMultiMap<QByteArray, QByteArray> parameterTable;
    QMap<QByteArray, QTemporaryFile*> uploadTable;
    QMap<QByteArray, QByteArray> cookieTable;
    QByteArray bodyBytes;
    QByteArray methodWord;
    QByteArray pathWord;
    QByteArray versionWord;
    ReadState readState = ReadFirstLine;
    QHostAddress peerAddress;
    int maxSize = kMaxSize;
    int maxMultipartSize = kMaxMultipartSize;
    qint64 byteCount = 0;
    qint64 expectedBodySize = 0;
    QByteArray currentHeader;
    QByteArray boundary;
    QTemporaryFile multipartFile;
    QByteArray lineBuffer;
};

// One cookie: parsed from and written as the text of a Set-Cookie header.
class HttpCookie {
public:
    HttpCookie();
    HttpCookie(const QByteArray& name, const QByteArray& value, int maxAge,
               const QByteArray& path = "/", const QByteArray& comment = QByteArray(),
               const QByteArray& domain = QByteArray(), bool secure = false);
    explicit HttpCookie(const QByteArray& source);

    QByteArray toByteArray() const;
    static QList<QByteArray> splitCookieText(const QByteArray& source);

    void setName(const QByteArray& v) { cookieName = v; }
    void setValue(const QByteArray& v) { cookieValue = v; }
    void setComment(const QByteArray& v) { cookieComment = v; }
    void setDomain(const QByteArray& v) { cookieDomain = v; }
    void setMaxAge(int v) { cookieMaxAge = v; }
    void setPath(const QByteArray& v) { cookiePath = v; }
    void setSecure(bool v) { cookieSecure = v; }

    QByteArray name() const { return cookieName; }
    QByteArray value() const { return cookieValue; }
    QByteArray comment() const { return cookieComment; }
    QByteArray domain() const { return cookieDomain; }
    int maxAge() const { return cookieMaxAge; }
    QByteArray path() const { return cookiePath; }
    bool secure() const { return cookieSecure; }
    int version() const { return cookieVersion; }

private:
    QByteArray cookieName;
    QByteArray cookieValue;
    QByteArray cookieComment;
    QByteArray cookieDomain;
    int cookieMaxAge = 0;
    QByteArray cookiePath;
    bool cookieSecure = false;
    int cookieVersion = 1;
};

const char* parserVersion();
