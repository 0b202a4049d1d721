/*
 * Turns clicks on a small frameless toolbar into signals for a colour, a pen width, a clear or a
 * close, and marks the pen or mouse button as the current mode. The colour buttons meet in
 * pickColor, which reads the colour and its swatch style from two lists kept in the same order.
 * The parent widget doubles as the drawing overlay, which the pen and mouse handlers show and hide
 * directly. Without a title bar to drag, the dialog moves itself from its own mouse handlers.
 */
#include "ui/windows/drawcontroldialog.h"

#include "ui_drawcontroldialog.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <algorithm>

namespace {
const char* const penPlain =
    "padding: 5px;\t  min-height: 0px; border:2px solid gray; border-radius: 5px;  image: url(:/res/pen_stete.png);  "
    "background: none;";
const char* const mousePlain =
    "padding: 5px;\t  min-height: 0px; border:2px solid gray; border-radius: 5px;  image: url(:/res/mouse_state.png);  "
    "background: none;";
const char* const penHighlighted =
    "border:none;border-radius: 5px;image: url(:/res/pen_stete.png);background: qlineargradient(spread:pad, x1:0, "
    "y1:0, x2:0, y2:1, stop:0 #1B89CA, stop:1 #1077B5);";
const char* const mouseHighlighted =
    "border:none;border-radius: 5px;image: url(:/res/mouse_state.png);background: qlineargradient(spread:pad, x1:0, "
    "y1:0, x2:0, y2:1, stop:0 #1B89CA, stop:1 #1077B5);";

// Swatch style for each colour button, in button order.
const char* const swatchStyles[10] = {
    "QLabel { background-color : black;}",   "QLabel { background-color : red;}",
    "QLabel { background-color : blue;}",    "QLabel { background-color : green;}",
    "QLabel { background-color : #ffA500;}", "QLabel { background-color : yellow;}",
    "QLabel { background-color : #b22222;}", "QLabel { background-color :#708090 ;}",
    "QLabel { background-color : white;}",   "QLabel { background-color : #00ff7f;}",
};
}  // namespace

// A quarter of the screen width, but at least 400, is the base for both sides. A 1920 px screen
// gives 480 and a toolbar of 300 x 180; a 1280 px screen gives 320, raised to 400, and so 250 x
// 150.
QSize DrawControlDialog::sizeForScreenWidth(int screenWidth)
{
    const int a = std::max(400, screenWidth / 4);
    const int w = int(a * 0.625);
    return {w, int(w * 0.6)};
}

DrawControlDialog::DrawControlDialog(QWidget* parent) : QDialog(parent), ui(new Ui::DrawControlDialog)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    overlay = parent;
    // Must keep the order of swatchStyles, since one index serves both. The fourth entry is
    // spelled #008000 because a style sheet's "green" is that dark green, while Qt::green is the
    // bright #00ff00.
    colors = {Qt::black,         Qt::red,   Qt::blue,          QColor("#008000"), QColor("#ffA500"),
              Qt::yellow,        QColor("#b22222"), QColor("#708090"), Qt::white, QColor("#00ff7f")};
    // The centre layout fills the panel at any toolbar size.
    ui->widget_center->setLayout(ui->verticalLayout_center);
    ui->layoutWidget->hide();
    const QScreen* screen = QGuiApplication::primaryScreen();
    setFixedSize(sizeForScreenWidth(screen ? screen->geometry().width() : 1920));
    ui->btn_mouse->hide();
}

DrawControlDialog::~DrawControlDialog()
{
    delete ui;
}

void DrawControlDialog::resetToPen()
{
    setPenLook();
}

void DrawControlDialog::setPenLook()
{
    ui->btn_pen->setStyleSheet(QLatin1String(penHighlighted));
    ui->btn_mouse->setStyleSheet(QLatin1String(mousePlain));
}

void DrawControlDialog::setMouseLook()
{
    ui->btn_pen->setStyleSheet(QLatin1String(penPlain));
    ui->btn_mouse->setStyleSheet(QLatin1String(mouseHighlighted));
}

// n is the button's number from 1 to 10, not an index, and is not checked here. Button 5 reads
// entry 4 of both lists: #ffA500 is emitted and shown as the current colour.
void DrawControlDialog::pickColor(int n)
{
    emit SignalColor(colors.at(n - 1));
    ui->color_current->setStyleSheet(QLatin1String(swatchStyles[n - 1]));
}

// setupUi connects these slots by name, so renaming a button or a slot silently breaks the link.
void DrawControlDialog::on_btn_color_1_clicked() { pickColor(1); }
void DrawControlDialog::on_btn_color_2_clicked() { pickColor(2); }
void DrawControlDialog::on_btn_color_3_clicked() { pickColor(3); }
void DrawControlDialog::on_btn_color_4_clicked() { pickColor(4); }
void DrawControlDialog::on_btn_color_5_clicked() { pickColor(5); }
void DrawControlDialog::on_btn_color_6_clicked() { pickColor(6); }
void DrawControlDialog::on_btn_color_7_clicked() { pickColor(7); }
void DrawControlDialog::on_btn_color_8_clicked() { pickColor(8); }
void DrawControlDialog::on_btn_color_9_clicked() { pickColor(9); }
void DrawControlDialog::on_btn_color_10_clicked() { pickColor(10); }

void DrawControlDialog::on_horizontalSlider_valueChanged(int value)
{
    emit SignalValue(value);
    ui->label_slider->setText(QString::number(value));
}

void DrawControlDialog::on_btn_pen_clicked()
{
    if (overlay && overlay->isHidden())
        overlay->show();
    setPenLook();
}

// The clear goes out before the overlay hides, and also when it is hidden already, so no old
// strokes come back with the next pen click.
void DrawControlDialog::on_btn_mouse_clicked()
{
    emit SignalClear();
    if (overlay && overlay->isVisible())
        overlay->hide();
    setMouseLook();
}

void DrawControlDialog::on_btn_clear_clicked()
{
    if (overlay && overlay->isVisible())
        emit SignalClear();
}

// The pen click comes first so that the toolbar is back in pen look when it is next opened. It may
// show the overlay for a moment; the receiver of SignalClose hides it again.
void DrawControlDialog::on_btn_hide_clicked()
{
    ui->btn_pen->click();
    hide();
    emit SignalClose();
}

void DrawControlDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        dragging = true;
        // Keeps the distance from the window's corner to the pointer. With the window at x 1000
        // and a press at 1040, dragX is 40; a pointer at 1100 then puts the window at 1060.
        dragX = event->globalX() - x();
        dragY = event->globalY() - y();
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

// Needs both the flag and the held button, so a move without a press seen here, or after a lost
// release, leaves the window in place.
void DrawControlDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging && (event->buttons() & Qt::LeftButton))
        move(event->globalX() - dragX, event->globalY() - dragY);
}

void DrawControlDialog::mouseReleaseEvent(QMouseEvent*)
{
    dragging = false;
}

// Escape must not close the toolbar, Enter must not press a default button.
void DrawControlDialog::keyPressEvent(QKeyEvent*) {}
