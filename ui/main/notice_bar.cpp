/*
 * Turns status codes into translated sentences and shows them one at a time in a label laid over
 * its parent. showNotice() sets the text, places and raises the label, and starts the timer that
 * hides it again. The same text goes to the notifier at most once per notice: at once if the
 * top-level window is already out of sight, or later through the event filter. That filter exists
 * only after setNotifier(), so until then notices stay inside the window.
 */
#include "ui/main/notice_bar.h"

#include "app/QsLog.h"
#include "link/command_reply.h"
#include "link/desktop_rtsp.h"
#include "link/messenger.h"
#include "ui/windows/desktopnotifier.h"

#include <QCoreApplication>
#include <QEvent>

NoticeBar::NoticeBar(QWidget* parent, const QLabel* style) : QLabel(parent)
{
    setObjectName(QStringLiteral("label_notice_bar"));
    // The look is copied once, here; a null style leaves the label's defaults.
    if (style) {
        setStyleSheet(style->styleSheet());
        setFont(style->font());
        setMinimumHeight(style->minimumHeight());
    }
    setAlignment(Qt::AlignCenter);
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setContentsMargins(18, 6, 18, 6);
    hideTimer.setSingleShot(true);
    connect(&hideTimer, &QTimer::timeout, this, &QWidget::hide);
    hide();
}

QString NoticeBar::castNoticeText(int notice)
{
    switch (notice) {
    case NOTICE_NO_SOUND:
        return QCoreApplication::translate("NoticeBar", "notice_no_sound");
    case NOTICE_VIDEO_STALLED:
        return QCoreApplication::translate("NoticeBar", "notice_video_stalled");
    case NOTICE_EXTENDED_OUT_OF_REACH:
        return QCoreApplication::translate("NoticeBar", "notice_extended_out_of_reach");
    default:
        return QString();
    }
}

QString NoticeBar::connectFailureText(CommandFailure why)
{
    switch (why) {
    case CommandFailure::NoConnection:
        return QCoreApplication::translate("NoticeBar", "notice_no_connection");
    case CommandFailure::NotSent:
        return QCoreApplication::translate("NoticeBar", "notice_not_sent");
    case CommandFailure::NoAnswer:
        return QCoreApplication::translate("NoticeBar", "notice_no_answer");
    case CommandFailure::TooLong:
        return QCoreApplication::translate("NoticeBar", "notice_answer_too_long");
    case CommandFailure::Unreadable:
        return QCoreApplication::translate("NoticeBar", "notice_answer_unreadable");
    case CommandFailure::NoName:
        return QCoreApplication::translate("NoticeBar", "notice_no_name");
    case CommandFailure::None:
        break;
    }
    // None ends up here, and showNotice() ignores the empty text. Having no default case lets the
    // compiler warn when a new enumerator is left out.
    return QString();
}

QString NoticeBar::sessionEndText(ModeratorLinkEnd why)
{
    switch (why) {
    case ModeratorLinkEnd::Unreachable:
        return QCoreApplication::translate("NoticeBar", "notice_session_unreachable");
    case ModeratorLinkEnd::Closed:
        return QCoreApplication::translate("NoticeBar", "notice_session_closed");
    case ModeratorLinkEnd::Silent:
        return QCoreApplication::translate("NoticeBar", "notice_session_silent");
    case ModeratorLinkEnd::Dismissed:
        return QCoreApplication::translate("NoticeBar", "notice_session_dismissed");
    case ModeratorLinkEnd::None:
        break;
    }
    return QString();
}

void NoticeBar::showNotice(const QString& text)
{
    // Leaves a notice that is already up, and its timer, untouched.
    if (text.isEmpty())
        return;
    QLOG_INFO() << "notice:" << text;
    setText(text);
    // Must follow setText(), because the height depends on how the new text wraps.
    place();
    show();
    raise();
    // Starting a running timer restarts it, so a notice that replaces another still gets its full
    // time.
    hideTimer.start(kShowMs);
    // Cleared before the visibility check, or tellTheDesktop() would take this notice for one
    // already passed on.
    toldDesktop = false;
    const QWidget* top = window();
    if (!top->isVisible() || top->isMinimized())
        tellTheDesktop();
}

void NoticeBar::setNotifier(DesktopNotifier* n)
{
    notifier = n;
    window()->installEventFilter(this);
}

void NoticeBar::tellTheDesktop()
{
    if (!notifier || toldDesktop)
        return;
    toldDesktop = true;
    notifier->notify(text());
}

// A notice still up when the window is minimised or hidden (a cast starts
// just after it) goes to the desktop too.
bool NoticeBar::eventFilter(QObject* watched, QEvent* event)
{
    // isHidden() reports only the label's own state; isVisible() would already be false once the
    // window is hidden, and the notice would be missed.
    if (watched == window() && hideTimer.isActive() && !isHidden()) {
        // The same event type also arrives on maximising and restoring, hence the second test.
        const bool minimised = event->type() == QEvent::WindowStateChange && window()->isMinimized();
        if (minimised || event->type() == QEvent::Hide)
            tellTheDesktop();
    }
    return QLabel::eventFilter(watched, event);
}

void NoticeBar::showCastNotice(int notice)
{
    showNotice(castNoticeText(notice));
}

void NoticeBar::place()
{
    const QWidget* p = parentWidget();
    if (!p)
        return;
    // In an 800 by 600 parent the width is 600; with a height of 40 the bar sits at x = 100 and y
    // = 600 - 40 - 50 = 510.
    const int w = qMax(200, p->width() * 3 / 4);
    const int h = qMax(minimumHeight(), heightForWidth(w));
    setGeometry((p->width() - w) / 2, p->height() - h - p->height() / 12, w, h);
}
