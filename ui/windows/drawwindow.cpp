/*
 * Runs an annotation from start to stop by tying together the drawing surface, the toolbar, the
 * reopen button and the sender. startAnnotation makes a fresh sender and goes through open_click,
 * which the reopen button uses too; close_click ends the sender's thread but keeps the object, so
 * a reopen can start it again. The surface borrows the sender's pointer, which is why
 * releaseSender takes it back before deleting. Toolbar signals change the surface first and then,
 * for a clear, reach the sender.
 */
#include "ui/windows/drawwindow.h"

#include "link/desktop_eventhelper.h"
#include "platform/x11compositing.h"
#include "ui/windows/drawcontroldialog.h"
#include "ui/windows/openwindow.h"
#include "ui/windows/scribblearea.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

DrawWindow::DrawWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // The pencil's tip is the picture's bottom-left corner.
    setCursor(QCursor(QPixmap(QStringLiteral(":/res/pencil2.png")), 0, 17));

    surface = new ScribbleArea(this);
    setCentralWidget(surface);
    toolbar = new DrawControlDialog(this);
    reopen = new OpenWindow(this);

    // Qt calls the slots of one signal in the order they were connected, so the order of the two
    // SignalClear connections matters.
    connect(toolbar, &DrawControlDialog::SignalClear, surface, &ScribbleArea::clearImage);
    connect(toolbar, &DrawControlDialog::SignalColor, this, &DrawWindow::penColor);
    connect(toolbar, &DrawControlDialog::SignalValue, this, &DrawWindow::penWidth);
    connect(toolbar, &DrawControlDialog::SignalClose, this, &DrawWindow::close_click);
    connect(reopen, &OpenWindow::SignalClick, this, &DrawWindow::open_click);
    // Last, so a Clear empties the local layer before the command is queued.
    connect(toolbar, &DrawControlDialog::SignalClear, this, &DrawWindow::clearAnno);
}

// Runs before the child widgets are deleted, so surface is still valid inside releaseSender.
DrawWindow::~DrawWindow()
{
    releaseSender();
}

// Does nothing without a sender. Otherwise the thread is stopped before the object goes, and the
// surface lets go of its pointer so that a later stroke cannot use a deleted sender.
void DrawWindow::releaseSender()
{
    if (!sender)
        return;
    sender->stop();
    surface->setAnnoSender(nullptr);
    delete sender;
    sender = nullptr;
}

void DrawWindow::startAnnotation(const QString& ip)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    // The last usable column: an available area 1920 wide from x 0 gives 1919, and a toolbar 300
    // wide then goes to x 1609.
    const int right = avail.x() + avail.width() - 1;
    toolbar->move(right - toolbar->width() - 10, 70);
    reopen->move(right - reopen->width() - 10, 70);
    reopen->show();

    // Asked at each start: a compositing manager may have come or gone.
    translucent = platform::translucentWindowsComposed();
    if (translucent)
        surface->setBackdrop(QPixmap());

    releaseSender();
    sender = new AnnoSender(ip);
    open_click();
}

// Clears and hides everything but keeps the sender; the next startAnnotation or the destructor
// releases it.
void DrawWindow::stopAnnotation()
{
    surface->clearImage();
    hide();
    toolbar->resetToPen();
    toolbar->hide();
    reopen->hide();
    if (sender)
        sender->sendClear();
}

// Ignored while the layer is translucent, as a backdrop would cover the live picture below. One
// pixel is enough for the plain colour, because the surface stretches the backdrop to its own
// size.
void DrawWindow::setBackdrop(const QPixmap& picture)
{
    if (translucent)
        return;
    if (!picture.isNull()) {
        surface->setBackdrop(picture);
        return;
    }
    // No picture yet: the window's own colour rather than black.
    QPixmap plain(1, 1);
    plain.fill(palette().color(QPalette::Window));
    surface->setBackdrop(plain);
}

void DrawWindow::clearAnno()
{
    if (sender)
        sender->sendClear();
}

void DrawWindow::penColor(QColor newColor)
{
    if (newColor.isValid())
        surface->setPenColor(newColor);
}

void DrawWindow::penWidth(int width)
{
    if (width > 0)
        surface->setPenWidth(width);
}

void DrawWindow::open_click()
{
    if (isHidden())
        show();
    if (toolbar->isHidden())
        toolbar->show();
    if (!sender)
        return;
    // close_click has stopped the thread, so a reopen starts it again before the draw state is
    // queued.
    if (!sender->isWorking())
        sender->startThread();
    sender->sendDrawState(true);
    surface->setAnnoSender(sender);
}

void DrawWindow::close_click()
{
    surface->clearImage();
    if (reopen->isHidden())
        reopen->show();
    if (isVisible())
        hide();
    // Clearing the surface does not raise the toolbar's SignalClear, so the receiver has to be
    // told here.
    if (sender) {
        sender->sendClear();
        sender->sendDrawState(false);
        // Writes the two commands above before the thread ends.
        sender->stop();
    }
    emit closeWindow();
}

// The surface accepts its own mouse events, so these three handlers get just those that land on
// the window itself.
void DrawWindow::mousePressEvent(QMouseEvent* event)
{
    if (sender)
        sender->sendPaintPress(this, event);
}

void DrawWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (sender)
        sender->sendPaintMove(this, event);
}

void DrawWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (sender)
        sender->sendPaintRelease(this, event);
}

void DrawWindow::keyPressEvent(QKeyEvent* event)
{
    event->ignore();
}

// The surface carries its old pixels over when it is resized; the clear afterwards drops them, so
// an annotation does not survive a size change.
void DrawWindow::resizeEvent(QResizeEvent* event)
{
    surface->resize(event->size());
    surface->clearImage();
    QMainWindow::resizeEvent(event);
}

// The layer is only ever hidden, never closed.
void DrawWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
}
