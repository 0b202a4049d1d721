/*
 * Watches for a preview that has stopped delivering pictures, using a single-shot timer that each
 * picture restarts while the watch is armed. If the timer runs out, the widget covers its parent
 * with a dimming layer and a message; the next picture or disarm hides it. Whether the notice is
 * up is read from isHidden, so shownChanged goes out just when that state changes. An event filter
 * on the parent keeps the cover at the parent's size.
 */
#include "ui/windows/receiver_silence_notice.h"

#include "app/QsLog.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

ReceiverSilenceNotice::ReceiverSilenceNotice(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("receiverSilenceNotice"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    text = new QLabel(this);
    text->setObjectName(QStringLiteral("label_receiverSilent"));
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color:#FFFFFF;background-color:rgba(0,0,0,150);border-radius:8px;"
                                       "padding:14px 24px;font-size:22px;"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(text, 0, Qt::AlignCenter);
    layout->addStretch(1);
    retranslate();

    silence.setSingleShot(true);
    silence.setInterval(kSilenceMs);
    connect(&silence, &QTimer::timeout, this, &ReceiverSilenceNotice::showNotice);

    // parent must not be null: it is used here at once and again whenever the notice shows.
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    // An explicit hide keeps the notice from appearing along with its parent when that is shown.
    hide();
}

void ReceiverSilenceNotice::retranslate()
{
    text->setText(tr("str_receiver_not_answering"));
}

QString ReceiverSilenceNotice::noticeText() const
{
    return text->text();
}

void ReceiverSilenceNotice::arm()
{
    armed = true;
    silence.start();
}

// With pictures at 0 and 2000 ms, the notice is due at 5000 ms. A picture that comes after disarm
// is ignored, or it would start the countdown again.
void ReceiverSilenceNotice::pictureShown()
{
    if (!armed)
        return;
    silence.start();
    if (isHidden())
        return;
    QLOG_INFO() << "preview: the receiver answers again";
    hide();
    emit shownChanged(false);
}

void ReceiverSilenceNotice::disarm()
{
    armed = false;
    silence.stop();
    if (isHidden())
        return;
    hide();
    emit shownChanged(false);
}

// The timer does not repeat, so a long silence raises the notice once.
void ReceiverSilenceNotice::showNotice()
{
    if (!armed)
        return;
    QLOG_INFO() << "preview: no picture from the receiver for" << kSilenceMs << "ms";
    retranslate();
    setGeometry(parentWidget()->rect());
    show();
    emit shownChanged(true);
}

// The picture stays, dimmed, so the user still sees what was last there.
void ReceiverSilenceNotice::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 120));
}

bool ReceiverSilenceNotice::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The base class returns false, so the parent still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void ReceiverSilenceNotice::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
