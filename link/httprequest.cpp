/*
 * Parses one HTTP-style message in steps: feed() runs the reader for the current readState, which
 * takes what the device has buffered and either moves the state on or leaves it for a later call.
 * The first line, the headers and a plain body draw on one budget, tracked in byteCount. A plain
 * body gathers in memory, while a multipart body goes to a temporary file that is split into
 * fields and uploads once it has fully arrived. The step that completes the message also fills the
 * parameter and cookie tables, so these are of use only after ReadComplete. HttpCookie stands
 * apart from the parser and lends it splitCookieText.
 */
#include "link/httprequest.h"

#include <QAbstractSocket>
#include <QIODevice>
#include <QtGlobal>

const char* parserVersion()
{
    return "1.6.1";
}

HttpRequest::HttpRequest(void*) {}

// The uploads belong to this object, so a pointer got from uploadedFile() must not be used after
// it is gone.
HttpRequest::~HttpRequest()
{
    for (QTemporaryFile* file : qAsConst(uploadTable)) {
        file->close();
        delete file;
    }
}

// Reads the next piece of a line into lineBuffer. Returns true with the
// trimmed line once its end has arrived. Every byte is counted once, and a
// line longer than what is left of the limit aborts instead of stalling.
bool HttpRequest::readLine(QIODevice* socket, QByteArray* line)
{
    // What is left of the budget for the first line and all headers together, not for this line
    // alone.
    const qint64 allowance = maxSize - byteCount;
    if (allowance <= 0) {
        qWarning("HttpRequest: received too many bytes");
        readState = ReadAborted;
        return false;
    }
    // QIODevice::readLine writes a closing NUL and so reads one byte less than the size it is
    // given. With an allowance of 16000 the buffer has 16001 bytes and up to 16000 are read.
    QByteArray piece(int(allowance) + 1, '\0');
    const qint64 got = socket->readLine(piece.data(), allowance + 1);
    // Nothing buffered or a read error: the state stays as it is, so the next feed() tries the
    // same line again.
    if (got <= 0)
        return false;
    piece.truncate(int(got));
    byteCount += got;
    // An unfinished line stays here between calls: "Hos" now and "t: a" with its line end later
    // give "Host: a".
    lineBuffer.append(piece);
    // A line ends at its LF. Taking a CR alone as the end would read a CR LF
    // that arrives in two segments as a line plus an empty line.
    if (!lineBuffer.endsWith('\n'))
        return false;
    *line = lineBuffer.trimmed();
    lineBuffer.clear();
    return true;
}

// An empty line ahead of the first line is skipped, because the state does not change and the next
// call reads on.
void HttpRequest::readFirstLine(QIODevice* socket)
{
    QByteArray line;
    if (!readLine(socket, &line) || line.isEmpty())
        return;
    // Exactly three words are accepted. "HTTP/1.1 200 OK" puts "HTTP/1.1" in methodWord, "200" in
    // pathWord and "OK" in versionWord.
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 3) {
        qWarning("HttpRequest: received broken HTTP request, invalid first line");
        readState = ReadAborted;
        return;
    }
    methodWord = parts.at(0).trimmed();
    pathWord = parts.at(1);
    versionWord = parts.at(2);
    // For a device that is no network socket the cast gives null and peerAddress keeps its
    // default.
    if (auto* abstractSocket = qobject_cast<QAbstractSocket*>(socket))
        peerAddress = abstractSocket->peerAddress();
    readState = ReadHeaders;
}

// Handles one line per call. The empty line after the headers is where the kind and size of the
// body are settled and the next state is chosen.
void HttpRequest::readHeader(QIODevice* socket)
{
    QByteArray line;
    if (!readLine(socket, &line))
        return;
    const int colon = line.indexOf(':');
    // A name needs at least one character, so a line that starts with a colon is not taken as a
    // new header.
    if (colon > 0) {
        currentHeader = line.left(colon);
        // The table is a multimap: a repeated header adds an entry rather than replacing one, and
        // header() returns the newest.
        headerTable.insert(currentHeader, line.mid(colon + 1).trimmed());
        return;
    }
    if (!line.isEmpty()) {
        // A continuation of the previous header line.
        if (headerTable.contains(currentHeader))
            headerTable.insert(currentHeader, header(currentHeader) + ' ' + line);
        return;
    }

    const QByteArray contentType = header("Content-Type");
    if (contentType.startsWith("multipart/form-data")) {
        const int at = contentType.indexOf("boundary=");
        if (at >= 0) {
            // Skips the 9 characters of "boundary=" and takes the rest of the value; quotes around
            // it are removed below, as they do not occur in the body's delimiter lines.
            boundary = contentType.mid(at + 9);
            if (boundary.size() >= 2 && boundary.startsWith('"') && boundary.endsWith('"'))
                boundary = boundary.mid(1, boundary.size() - 2);
        }
    }
    // Without this header expectedBodySize keeps its initial 0 and the message is complete at the
    // empty line.
    const QByteArray length = header("Content-Length");
    if (!length.isEmpty()) {
        bool ok = false;
        expectedBodySize = length.toInt(&ok, 10);
        if (!ok)
            expectedBodySize = 0;
    }
    if (expectedBodySize < 0) {
        // A negative length cannot be read; taking it as "no body" would
        // leave the body's bytes to be misread as the next answer.
        qWarning("HttpRequest: invalid Content-Length");
        readState = ReadAborted;
    } else if (expectedBodySize == 0) {
        readState = ReadComplete;
    } else if (boundary.isEmpty() && byteCount + expectedBodySize > maxSize) {
        // A plain body shares maxSize with the bytes already read: after 300 bytes of headers, a
        // length of 15800 makes 16100, which is over 16000, and is turned down before any of it is
        // read.
        qWarning("HttpRequest: expected body is too large");
        readState = ReadAborted;
    } else if (!boundary.isEmpty() && expectedBodySize > maxMultipartSize) {
        // A multipart body is held in a file and is measured alone against the larger limit.
        qWarning("HttpRequest: expected multipart body is too large");
        readState = ReadAborted;
    } else {
        readState = ReadBody;
    }
}

// A boundary selects the file route, otherwise the body goes to memory. Either way one call reads
// one chunk and leaves the state at ReadBody until enough has arrived.
void HttpRequest::readBody(QIODevice* socket)
{
    if (boundary.isEmpty()) {
        // Asking only for what is missing leaves bytes after this message in the device.
        const qint64 missing = expectedBodySize - bodyBytes.size();
        const QByteArray chunk = socket->read(missing);
        byteCount += chunk.size();
        bodyBytes.append(chunk);
        if (bodyBytes.size() >= expectedBodySize)
            readState = ReadComplete;
        return;
    }

    if (!multipartFile.isOpen())
        multipartFile.open();
    // The file's own size is the progress counter. These bytes are not added to byteCount here;
    // parseMultipartFile adds those of the field values it keeps in memory.
    qint64 have = multipartFile.size();
    // At most 65536 bytes per step, so a body of 150000 bytes needs at least three: 65536, 65536
    // and 18928.
    const QByteArray chunk = socket->read(qMin<qint64>(expectedBodySize - have, 65536));
    const qint64 written = chunk.isEmpty() ? 0 : multipartFile.write(chunk);
    // A failed write returns -1, which must not reduce the count.
    if (written > 0)
        have += written;
    if (have >= maxMultipartSize) {
        qWarning("HttpRequest: received too many multipart bytes");
        readState = ReadAborted;
    } else if (have >= expectedBodySize) {
        multipartFile.flush();
        if (multipartFile.error() != QFileDevice::NoError)
            qCritical("HttpRequest: Error writing temp file for multipart body");
        // Must come before close(), since the parser rewinds and reads this same open file.
        parseMultipartFile();
        multipartFile.close();
        readState = ReadComplete;
    }
}

// Does a single step, so a message takes many calls even when all of it is already buffered.
void HttpRequest::feed(QIODevice* socket)
{
    if (!socket)
        return;
    switch (readState) {
    case ReadFirstLine:
        readFirstLine(socket);
        break;
    case ReadHeaders:
        readHeader(socket);
        break;
    case ReadBody:
        readBody(socket);
        break;
    // Complete and aborted messages end here, which keeps a further call from decoding the tables
    // a second time.
    default:
        return;
    }

    // Checked after the step and before decoding: a message that just became complete can still be
    // aborted here, and its parameters and cookies are then not decoded.
    if ((boundary.isEmpty() && byteCount > maxSize) || (!boundary.isEmpty() && byteCount > maxMultipartSize)) {
        qWarning("HttpRequest: received too many bytes");
        readState = ReadAborted;
    }
    // Decoded once, on the step that completes the message.
    if (readState == ReadComplete) {
        decodeParameters();
        extractCookies();
    }
}

// Joins the query string and a form body into one list of pairs. "/a?x=1&y" leaves "/a" in
// pathWord and stores x as "1" and y as empty.
void HttpRequest::decodeParameters()
{
    QByteArray raw;
    const int question = pathWord.indexOf('?');
    if (question >= 0) {
        raw = pathWord.mid(question + 1);
        pathWord = pathWord.left(question);
    }
    const QByteArray contentType = header("Content-Type");
    if (!bodyBytes.isEmpty() && (contentType.isEmpty() || contentType.startsWith("application/x-www-form-urlencoded")))
        raw = raw.isEmpty() ? bodyBytes : raw + '&' + bodyBytes;

    // Splitting comes before decoding, so an encoded "%26" or "%3D" inside a value cannot act as a
    // separator. An empty input yields one empty part, which is skipped.
    for (const QByteArray& part : raw.split('&')) {
        // Only the first equals sign separates: "a=b=c" is the name "a" with the value "b=c".
        const int equals = part.indexOf('=');
        if (equals >= 0)
            parameterTable.insert(urlDecode(part.left(equals).trimmed()), urlDecode(part.mid(equals + 1).trimmed()));
        else if (!part.isEmpty())
            parameterTable.insert(urlDecode(part), QByteArray());
    }
}

// Moves the cookies out of the headers into cookieTable, which holds one value per name, so a
// repeated name overwrites the earlier entry.
void HttpRequest::extractCookies()
{
    for (const QByteArray& text : headers("Cookie")) {
        for (const QByteArray& part : HttpCookie::splitCookieText(text)) {
            const int equals = part.indexOf('=');
            if (equals > 0)
                cookieTable.insert(part.left(equals).trimmed(), part.mid(equals + 1).trimmed());
            else
                cookieTable.insert(part.trimmed(), QByteArray());
        }
    }
    // From here on header("Cookie") is empty and the cookies are found only in cookieTable.
    headerTable.remove("Cookie");
}

// The opening text includes the first quote, and the result runs up to the next one. A missing
// opening or closing quote gives an empty result, the same as an empty value.
static QByteArray quotedAfter(const QByteArray& line, const QByteArray& opening)
{
    const int start = line.indexOf(opening);
    if (start < 0)
        return QByteArray();
    const int from = start + opening.size();
    const int end = line.indexOf('"', from);
    if (end < 0)
        return QByteArray();
    return line.mid(from, end - from);
}

// Each round of the outer loop handles one part: first its header lines, then its content up to
// the next delimiter. In the first round the opening delimiter passes through the header loop as a
// line of no interest.
void HttpRequest::parseMultipartFile()
{
    multipartFile.seek(0);
    bool finished = false;
    const QByteArray delimiter = "--" + boundary;
    while (!multipartFile.atEnd() && !finished && multipartFile.error() == QFileDevice::NoError) {
        QByteArray fieldName;
        QByteArray fileName;
        while (!multipartFile.atEnd() && multipartFile.error() == QFileDevice::NoError) {
            const QByteArray line = multipartFile.readLine(65536).trimmed();
            if (line.startsWith("Content-Disposition:") && line.contains("form-data")) {
                // The leading space keeps this search from matching inside "filename=".
                fieldName = quotedAfter(line, " name=\"");
                fileName = quotedAfter(line, " filename=\"");
            } else if (line.isEmpty()) {
                break;
            }
        }

        QByteArray fieldValue;
        QTemporaryFile* upload = nullptr;
        while (!multipartFile.atEnd() && multipartFile.error() == QFileDevice::NoError) {
            // Not trimmed, unlike the header lines, because line ends are part of the content.
            const QByteArray line = multipartFile.readLine(65536);
            if (line.startsWith(delimiter)) {
                if (fileName.isEmpty() && !fieldName.isEmpty()) {
                    // The CR LF before a delimiter belongs to the delimiter: "hi" arrives as "hi"
                    // plus two bytes, which are cut here and for files below.
                    fieldValue.chop(2);
                    parameterTable.insert(fieldName, fieldValue);
                } else if (!fileName.isEmpty() && !fieldName.isEmpty() && upload) {
                    upload->resize(qMax<qint64>(0, upload->size() - 2));
                    upload->flush();
                    // Rewound so that whoever takes the file reads it from the start.
                    upload->seek(0);
                    parameterTable.insert(fieldName, fileName);
                    // A second file under the same field name replaces the first, which would leak
                    // if it were not deleted. For a new name this deletes null, which does
                    // nothing.
                    delete uploadTable.value(fieldName);
                    uploadTable.insert(fieldName, upload);
                    // The table owns the file now; clearing the pointer keeps the delete after the
                    // loop from destroying it.
                    upload = nullptr;
                }
                // The last delimiter carries two more hyphens: for the boundary "abc" it is
                // "--abc--".
                if (line.contains(boundary + "--"))
                    finished = true;
                break;
            }
            if (fileName.isEmpty() && !fieldName.isEmpty()) {
                byteCount += line.size();
                fieldValue.append(line);
            } else if (!fileName.isEmpty() && !fieldName.isEmpty()) {
                // The file is made with the first line of content, and later lines are added to
                // it.
                if (!upload) {
                    upload = new QTemporaryFile;
                    upload->open();
                }
                if (upload->write(line) < 0)
                    qCritical("HttpRequest: error writing temp file, %s", qPrintable(upload->errorString()));
            }
        }
        delete upload;  // a part that never reached its boundary
    }
    if (multipartFile.error() != QFileDevice::NoError)
        qCritical("HttpRequest: cannot read temp file, %s", qPrintable(multipartFile.errorString()));
}

QByteArray HttpRequest::urlDecode(const QByteArray& source)
{
    QByteArray buffer(source);
    // Must precede the percent decoding, or a plus sign sent as "%2B" would turn into a space.
    buffer.replace('+', ' ');
    int percent = buffer.indexOf('%');
    while (percent >= 0) {
        bool ok = false;
        const int value = buffer.mid(percent + 1, 2).toInt(&ok, 16);
        if (ok) {
            buffer.replace(percent, 3, QByteArray(1, char(value)));
        }
        // The search resumes after the byte just written, so "%2541" becomes "%41" and is not
        // decoded again. An escape that is not hexadecimal, such as "%zz", stays as it is.
        percent = buffer.indexOf('%', percent + 1);
    }
    return buffer;
}

// ---- HttpCookie

HttpCookie::HttpCookie() = default;

HttpCookie::HttpCookie(const QByteArray& name, const QByteArray& value, int maxAge, const QByteArray& path,
                       const QByteArray& comment, const QByteArray& domain, bool secure)
    : cookieName(name), cookieValue(value), cookieComment(comment), cookieDomain(domain), cookieMaxAge(maxAge),
      cookiePath(path), cookieSecure(secure)
{
}

// The first part that is no known attribute becomes the cookie itself. "sid=42; Path=/; HttpOnly"
// gives the name "sid", the value "42" and the path "/", and the last part is only logged.
HttpCookie::HttpCookie(const QByteArray& source)
{
    for (const QByteArray& part : splitCookieText(source)) {
        QByteArray name;
        QByteArray value;
        const int equals = part.indexOf('=');
        if (equals > 0) {
            name = part.left(equals).trimmed();
            value = part.mid(equals + 1).trimmed();
        } else {
            name = part.trimmed();
        }
        if (name == "Comment")
            cookieComment = value;
        else if (name == "Domain")
            cookieDomain = value;
        else if (name == "Max-Age")
            cookieMaxAge = value.toInt();
        else if (name == "Path")
            cookiePath = value;
        else if (name == "Secure")
            cookieSecure = true;
        else if (name == "Version")
            cookieVersion = value.toInt();
        else if (cookieName.isEmpty()) {
            cookieName = name;
            cookieValue = value;
        } else {
            qWarning("HttpCookie: Ignoring unknown %s=%s", name.constData(), value.constData());
        }
    }
}

// A cookie "sid" with value "42" and path "/" is written as "sid=42; Path=/; Version=1". Values go
// out as they are, without quotes or escapes.
QByteArray HttpCookie::toByteArray() const
{
    QByteArray out = cookieName + '=' + cookieValue;
    if (!cookieComment.isEmpty())
        out += "; Comment=" + cookieComment;
    if (!cookieDomain.isEmpty())
        out += "; Domain=" + cookieDomain;
    // Zero stands for "not set" and is left out.
    if (cookieMaxAge != 0)
        out += "; Max-Age=" + QByteArray::number(cookieMaxAge);
    if (!cookiePath.isEmpty())
        out += "; Path=" + cookiePath;
    if (cookieSecure)
        out += "; Secure";
    out += "; Version=" + QByteArray::number(cookieVersion);
    return out;
}

// Splits at semicolons outside quotes and drops the quotes: a="x;y"; b=2; gives the two parts
// a=x;y and b=2. Empty parts are left out, and an unclosed quote takes in the rest of the text.
QList<QByteArray> HttpCookie::splitCookieText(const QByteArray& source)
{
    QList<QByteArray> parts;
    QByteArray current;
    bool inQuotes = false;
    for (char c : source) {
        if (inQuotes) {
            if (c == '"')
                inQuotes = false;
            else
                current.append(c);
        } else if (c == '"') {
            inQuotes = true;
        } else if (c == ';') {
            const QByteArray trimmed = current.trimmed();
            if (!trimmed.isEmpty())
                parts.append(trimmed);
            current.clear();
        } else {
            current.append(c);
        }
    }
    // The last part has no semicolon to end it, so it is added here.
    const QByteArray trimmed = current.trimmed();
    if (!trimmed.isEmpty())
        parts.append(trimmed);
    return parts;
}
