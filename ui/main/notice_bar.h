#pragma once
// A short notice over the window, in the window's toast style: what went
// wrong with a cast or a connection, in the user's language. It hides by
// itself after a while; each notice is also logged. While the window is out
// of sight (minimised during a cast) the notice also goes to the desktop.
#include <QLabel>
#include <QTimer>

enum class CommandFailure;
enum class ModeratorLinkEnd;
class DesktopNotifier;

class NoticeBar : public QLabel {
    Q_OBJECT
public:
    // `style` lends its look (the window's toast label).
    NoticeBar(QWidget* parent, const QLabel* style);

    static constexpr int kShowMs = 8000;

    // The text for a cast notice (desktop_rtsp's CastNotice) or a failed
    // connection; empty when there is nothing specific to say.
    static QString castNoticeText(int notice);
    static QString connectFailureText(CommandFailure why);
    // Why the receiver's session ended when its moderator service went
    // away; empty when we ended it ourselves.
    static QString sessionEndText(ModeratorLinkEnd why);

    // Where notices go while the window is out of sight.
    void setNotifier(DesktopNotifier* n);

public slots:
    void showNotice(const QString& text);
    void showCastNotice(int notice);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void tellTheDesktop();
    QTimer hideTimer;
    DesktopNotifier* notifier = nullptr;
    bool toldDesktop = false;  // the current notice went to the desktop
};
