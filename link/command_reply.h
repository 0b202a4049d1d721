#pragma once
// Replies on the receiver's text-command channel, apart from the socket:
// collecting the bytes of one reply (bounded) and judging the password
// answer. Replies are free text searched for fixed words; the text ends at
// the first NUL.
#include <QByteArray>
#include <QString>
#include <functional>

// Why an exchange on the command channel failed, for the user and the log.
enum class CommandFailure {
    None = 0,
    NoConnection,  // nothing accepted the connection in time
    NotSent,       // the request could not be written
    NoAnswer,      // connected, but nothing came back in time
    TooLong,       // more than a reply can be
    Unreadable,    // an answer without any word we know (binary, NULs, ...)
    NoName,        // no usable name to greet with
};

class CommandReplyCollector {
public:
    // Replies are a few words; a peer that keeps sending is cut off here.
    static constexpr int kMaxReplyBytes = 1024 * 1024;

    explicit CommandReplyCollector(std::function<bool(const QString&)> complete = {})
        : complete(std::move(complete))
    {
    }
    // Adds bytes; true once the reply can be judged (complete or cut off).
    bool add(const QByteArray& bytes);
    // How many more bytes are worth reading.
    int room() const { return kMaxReplyBytes + 1 - bytes.size(); }
    bool gotData() const { return !bytes.isEmpty(); }
    bool tooLong() const { return bytes.size() > kMaxReplyBytes; }
    QString text() const { return textUpToNul(bytes); }

    static QString textUpToNul(const QByteArray& bytes);

private:
    std::function<bool(const QString&)> complete;
    QByteArray bytes;
    bool done = false;
};

namespace PasswordReply {
enum Verdict { PasswordRequired, NoPassword, Unknown };
// "password" outranks "none", so a reply is judged as soon as it holds
// either word; both arriving together still ask for the PIN.
bool complete(const QString& text);
Verdict judge(const QString& text);
}  // namespace PasswordReply
