#include "ui/main/keyboardnav.h"

#include "ui/windows/dialogmaincontrol.h"
#include "ui/windows/qwidgetmaincontrol.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

FocusRing::FocusRing(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("focus_ring"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void FocusRing::follow(QWidget* target)
{
    if (followed == target)
        return;
    if (followed)
        followed->removeEventFilter(this);
    followed = target;
    if (!target) {
        hide();
        return;
    }
    target->installEventFilter(this);
    place();
}

void FocusRing::place()
{
    if (!followed || !followed->isVisible() || followed->window() != window()) {
        hide();
        return;
    }
    const QPoint topLeft = followed->mapTo(window(), QPoint(0, 0));
    setGeometry(QRect(topLeft, followed->size()).adjusted(-kMargin, -kMargin, kMargin, kMargin));
    show();
    raise();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == followed) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
            place();
            break;
        case QEvent::Hide:
        case QEvent::FocusOut:
            hide();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent*)
{
    // Two tones, so that the ring shows on the blue title bar and on white.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(QStringLiteral("#F5A623")), 2));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    p.setPen(QPen(QColor(QStringLiteral("#004B87")), 1));
    p.drawRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), 3, 3);
}

KeyboardNavigation::KeyboardNavigation(QObject* parent) : QObject(parent) {}

KeyboardNavigation* KeyboardNavigation::install()
{
    static QPointer<KeyboardNavigation> installed;
    if (!installed) {
        installed = new KeyboardNavigation(qApp);
        qApp->installEventFilter(installed);
    }
    return installed;
}

FocusRing* KeyboardNavigation::ringFor(QWidget* window)
{
    return window ? window->findChild<FocusRing*>(QStringLiteral("focus_ring"), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

void KeyboardNavigation::showRing(QWidget* focus)
{
    // A window with the focus itself (a menu, a bare notice) is its own
    // frame: no ring over its edges.
    QWidget* window = focus ? focus->window() : nullptr;
    if (!window || focus == window)
        return;
    FocusRing* ring = ringFor(window);
    if (!ring)
        ring = new FocusRing(window);
    // Text boxes always; other controls once the keyboard moved the focus.
    if (keyboardMoved || qobject_cast<QLineEdit*>(focus))
        ring->follow(focus);
    else
        ring->follow(nullptr);
}

bool KeyboardNavigation::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            keyboardMoved = true;
        // The moderator's notices and questions: Escape is their way out, the
        // refusing or cancelling button where there is one, else the one
        // that acknowledges; closing them silently would leave a request
        // unanswered.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && watched->isWidgetType()) {
            QWidget* window = static_cast<QWidget*>(watched)->window();
            if (window && window->isVisible() &&
                (qobject_cast<QWidgetMainControl*>(window) || qobject_cast<DialogMainControl*>(window))) {
                auto* cancel = window->findChild<QAbstractButton*>(QStringLiteral("pushButton_cancel"));
                auto* ok = window->findChild<QAbstractButton*>(QStringLiteral("pushButton_ok"));
                QAbstractButton* way = cancel && cancel->isVisible() ? cancel : ok;
                if (way && way->isVisible()) {
                    way->click();
                    return true;
                }
            }
        }
        // Enter on a focused button presses that button. Only the focus
        // widget's own event counts, so that a key is never taken twice.
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (button && button == QApplication::focusWidget() && !key->isAutoRepeat() &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            if (button->isEnabled() && button->isVisible())
                button->click();
            return true;
        }
        break;
    }
    case QEvent::MouseButtonPress:
        keyboardMoved = false;
        break;
    case QEvent::FocusIn:
        if (auto* w = qobject_cast<QWidget*>(watched); w && w == QApplication::focusWidget())
            showRing(w);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
