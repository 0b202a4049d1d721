/*
 * Maps file suffixes to media types and sends a receiver the two text commands that make up an
 * open request. The first command carries the PC's web port, the second the encoded path and the
 * media type; send() writes them in that order on a fresh connection. The table and the dialog
 * filter are separate lists, so a new file kind may need an entry in both. The command builders
 * are pure functions and can be checked without a socket.
 */
#include "legacy/fileopen.h"

#include <QHash>
#include <QTcpSocket>

namespace {
// Plain literals, turned into strings only when the lookup table is built. Suffixes need their dot
// and lower case, because the lookup compares exactly.
struct SuffixType {
    const char* suffix;
    const char* type;
};
// Suffixes with their dot, as receivers know them.
const SuffixType kTypes[] = {
        {".mp1", "audio/cedara"},
        {".mp2", "audio/cedara"},
        {".ra", "audio/cedara"},
        {".m4r", "audio/cedara"},
        {".omg", "audio/cedara"},
        {".dts", "audio/cedara"},
        {".ac3", "audio/cedara"},
        {".flac", "audio/cedara"},
        {".ape", "audio/cedara"},
        {".flv", "video/cedarx"},
        {".f4v", "video/cedarx"},
        {".vob", "video/cedarx"},
        {".pmp", "video/cedarx"},
        {".3dm", "video/cedarx"},
        {".3dv", "video/cedarx"},
        {".fl", "application/x-android-drm-fl"},
        {".3gp", "video/3gpp"},
        {".3gpp", "video/3gpp"},
        {".3g2", "video/3gpp2"},
        {".3gpp2", "video/3gpp2"},
        {".apk", "application/vnd.android.package-archive"},
        {".asf", "video/x-ms-asf"},
        {".aac", "audio/aac"},
        {".amr", "audio/amr"},
        {".awb", "audio/amr-wb"},
        {".avi", "video/x-msvideo"},
        {".bmp", "image/bmp"},
        {".gif", "image/gif"},
        {".jpeg", "image/jpeg"},
        {".jpg", "image/jpeg"},
        {".png", "image/png"},
        {".wbmp", "image/vnd.wap.wbmp"},
        {".webp", "image/webp"},
        {".c", "text/plain"},
        {".conf", "text/plain"},
        {".cpp", "text/plain"},
        {".h", "text/plain"},
        {".java", "text/plain"},
        {".log", "text/plain"},
        {".prop", "text/plain"},
        {".rc", "text/plain"},
        {".sh", "text/plain"},
        {".txt", "text/plain"},
        {".xml", "text/plain"},
        {".csv", "text/csv"},
        {".htm", "text/html"},
        {".html", "text/html"},
        {".doc", "application/msword"},
        {".docx", "application/msword"},
        {".xls", "application/msexcel"},
        {".xlsx", "application/msexcel"},
        {".pps", "application/vnd.ms-powerpoint"},
        {".ppt", "application/vnd.ms-powerpoint"},
        {".pptx", "application/vnd.ms-powerpoint"},
        {".epub", "application/epub"},
        {".fb2", "application/fb2"},
        {".pdf", "application/pdf"},
        {".rtf", "application/rtf"},
        {".gtar", "application/x-gtar"},
        {".gz", "application/x-gzip"},
        {".tar", "application/x-tar"},
        {".tgz", "application/x-compressed"},
        {".rar", "application/x-rar-compressed"},
        {".z", "application/x-compress"},
        {".zip", "application/zip"},
        {".js", "application/x-javascript"},
        {".mpc", "application/vnd.mpohun.certificate"},
        {".msg", "application/vnd.ms-outlook"},
        {".wps", "application/vnd.ms-works"},
        {".wpl", "application/vnd.ms-wpl"},
        {".m3u", "audio/x-mpegurl"},
        {".m3u8", "application/vnd.apple.mpegurl"},
        {".pls", "audio/x-scpls"},
        {".m4a", "audio/mp4a-latm"},
        {".m4b", "audio/mp4a-latm"},
        {".m4p", "audio/mp4a-latm"},
        {".mp3", "audio/x-mpeg"},
        {".ogg", "audio/x-mpeg"},
        {".oga", "audio/x-mpeg"},
        {".mpga", "audio/mpeg"},
        {".mka", "audio/x-matroska"},
        {".wav", "audio/x-wav"},
        {".wma", "audio/x-ms-wma"},
        {".ram", "audio/x-pn-realaudio"},
        {".rm", "audio/x-pn-realaudio"},
        {".mid", "audio/midi"},
        {".midi", "audio/midi"},
        {".xmf", "audio/midi"},
        {".rtttl", "audio/midi"},
        {".rtx", "audio/midi"},
        {".ota", "audio/midi"},
        {".mxmf", "audio/midi"},
        {".smf", "audio/sp-midi"},
        {".imy", "audio/imelody"},
        {".m4u", "video/vnd.mpegurl"},
        {".m4v", "video/x-m4v"},
        {".mov", "video/quicktime"},
        {".mp4", "video/mp4"},
        {".mpg4", "video/mp4"},
        {".mpe", "video/mpeg"},
        {".mpeg", "video/mpeg"},
        {".mpg", "video/mpeg"},
        {".ogv", "video/ogg"},
        {".rmvb", "video/vnd.rn-realvideo"},
        {".ts", "video/mp2ts"},
        {".tp", "video/mp2ts"},
        {".m2ts", "video/mp2ts"},
        {".webm", "video/webm"},
        {".wmv", "video/x-ms-wmv"},
        {".mkv", "video/*"},
};
}  // namespace

QString mimeTypeForSuffix(const QString& suffix)
{
    // Built on the first call and only read afterwards; the language makes this initialisation
    // happen once even with several threads calling.
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        // Inserting an existing key replaces its value, so if a suffix were listed twice the later
        // row would win.
        for (const SuffixType& e : kTypes)
            t.insert(QString::fromLatin1(e.suffix), QString::fromLatin1(e.type));
        return t;
    }();
    // "mp4" becomes ".mp4" and gives "video/mp4". "MP4", or a suffix passed with its dot, finds
    // nothing and gives an empty string.
    return table.value(QLatin1Char('.') + suffix);
}

QString openFileFilter()
{
    // Patterns are separated by single spaces. Having a type does not put a suffix here: zip is in
    // the table but is not offered by this filter.
    return QStringLiteral(
        "*.txt *.pdf *.c *.htm *.html *.doc *.docx *.xml *.xls *.xlsx *.ppt *.pptx "
        "*.jpg *.gif *.bmp *.png *.jpeg "
        "*.mp3 *.ra *.m4r *.ogg *.flac *.aac *.dts *.amr *.mid *.wma *.wav *.aif "
        "*.flv *.f4v *.pmp *.3gp *.mov *.3gpp *.asf *.avi *.m4v *.mov *.mpe *.mpeg *.rmvb *.ts *.tp *.m2ts *.wmv "
        "*.mp4 *.mkv *.mpg");
}

namespace FileOpenCommand {
QByteArray announcement(int webPort)
{
    // The first arg() fills %1 and the second %2. A number brings no percent sign of its own, so
    // chaining the calls cannot disturb the second marker. Port 8080 gives "auth\r\n test 8080
    // trelvo \r\n\r\n".
    return QStringLiteral("auth\r\n test %1 %2 \r\n\r\n").arg(webPort).arg(QStringLiteral("trelvo")).toUtf8();
}

QByteArray openRequest(const QString& localPath, const QString& mimeType)
{
    // The type comes from our own table; keep the line ASCII and single.
    QByteArray type = mimeType.toLatin1();
    // Spaces go as well, because a space separates the fields of the request line.
    type.replace('\r', "").replace('\n', "").replace(' ', "");
    // Percent-encoding covers slashes, spaces and line breaks, so the path stays one field:
    // "/home/a b.txt" with "text/plain" gives "Open /%2Fhome%2Fa%20b.txt text/plain \r\n". An
    // empty type leaves two spaces before the line end.
    return "Openfile\r\nOpen /" + localPath.toUtf8().toPercentEncoding() + ' ' + type + " \r\n";
}

// Blocks the calling thread for up to about eight seconds, four to connect and four to write, so
// the thread must be able to wait. The caller keeps the socket, which must not be null and is left
// open after success.
bool send(QTcpSocket* socket, const QString& ip, quint16 port, int webPort, const QString& localPath,
          const QString& mimeType)
{
    // connectToHost() needs an unconnected socket. abort() drops the old connection at once, along
    // with data not yet written.
    if (socket->state() != QAbstractSocket::UnconnectedState) {
        socket->abort();
    }
    socket->connectToHost(ip, port, QIODevice::ReadWrite);
    if (!socket->waitForConnected(4000))
        return false;
    // The announcement goes first, so the web port precedes the request that refers to a file.
    socket->write(announcement(webPort));
    socket->flush();
    socket->write(openRequest(localPath, mimeType));
    socket->flush();
    socket->waitForBytesWritten(4000);
    // True means that the connection was made and both commands were handed to the socket. The
    // result of the last wait is not checked and no reply is read.
    return true;
}
}  // namespace FileOpenCommand
