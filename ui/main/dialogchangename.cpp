#include "ui/main/dialogchangename.h"

#include "app/settings.h"
#include "ui/main/formfonts.h"
#include "ui/main/ui_dialogchangename.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QRegExpValidator>

namespace {
// The length rule of the name plus a refusal of every control character.
class DeviceNameValidator : public QRegExpValidator {
public:
    explicit DeviceNameValidator(QObject* parent)
        : QRegExpValidator(QRegExp(QStringLiteral("^.{1,%1}$").arg(DialogChangeName::kMaxLength), Qt::CaseSensitive),
                           parent)
    {
    }
    State validate(QString& input, int& pos) const override
    {
        for (const QChar c : input) {
            if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
                c == QChar::ParagraphSeparator)
                return Invalid;
        }
        return QRegExpValidator::validate(input, pos);
    }
};

int sideBase(int longerSide)
{
    const double product = longerSide * 0.156;
    return product > 300 ? int(product) : 300;
}

QString withoutControlCharacters(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.category() != QChar::Other_Control && c != QChar::LineSeparator && c != QChar::ParagraphSeparator)
            out.append(c);
    }
    return out;
}
}  // namespace

DialogChangeName::DialogChangeName(QWidget* parent)
    : QDialog(parent), ui(new Ui_DialogChangeName),
      shadow(this, [this](bool margin) { layOut(margin); }, [this] { destroy(); })
{
    installFormFontSubstitutes();
    ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowStaysOnTopHint);
    shadow.update();

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const int longer = screen.height() < screen.width() ? screen.width() : screen.height();
    // The close cross is 26 px square on the 300 px design panel. Left to the
    // layout it takes the height of its tiny font and comes out flat.
    const int cross = sideBase(longer) * 26 / 300;
    ui->btn_close->setFixedSize(cross, cross);
    const float k = float(sideBase(longer)) / 300.0f;
    setWidgetPixelFont(ui->label_name, int(k * 18), 50);
    setWidgetPixelFont(ui->label_tip, int(k * 14), 50);
    setWidgetPixelFont(ui->lineEdit, int(k * 18), 50);
    setWidgetPixelFont(ui->label_empty, int(k * 14), 50);
    setWidgetPixelFont(ui->btn_ok, int(k * 16), 50);
    setWidgetPixelFont(ui->btn_cancel, int(k * 16), 50);

    ui->lineEdit->setValidator(new DeviceNameValidator(ui->lineEdit));
    connect(ui->lineEdit, SIGNAL(textChanged(QString)), this, SLOT(textChangeEvent(QString)));
}

DialogChangeName::~DialogChangeName()
{
    delete ui;
}

void DialogChangeName::setVisible(bool visible)
{
    if (visible)
        shadow.update();
    QDialog::setVisible(visible);
}

// With the shadow, a 10 px translucent margin surrounds the panel; without,
// the panel is the whole dialog, at the same size.
void DialogChangeName::layOut(bool shadowMargin)
{
    const int m = shadowMargin ? 10 : 0;
    ui->horizontalLayout->setContentsMargins(m, 0, m, 0);
    ui->verticalLayout->setContentsMargins(0, m, 0, m);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QSize full = sizeForLongerSide(qMax(screen.width(), screen.height()));
    resize(full - QSize(20 - 2 * m, 20 - 2 * m));
}

QSize DialogChangeName::sizeForLongerSide(int longerSide)
{
    const int a = sideBase(longerSide);
    return QSize(a + 20, int(double(a * 320) / 300.0) + 20);
}

void DialogChangeName::loadName()
{
    // A stored name may have been edited by hand; the edit shows it without
    // control characters, so what OK saves is always a clean name.
    ui->lineEdit->setText(withoutControlCharacters(machineDisplayName()).left(kMaxLength));
    ui->lineEdit->setFocus(Qt::OtherFocusReason);
    ui->label_empty->hide();
}

void DialogChangeName::on_btn_ok_clicked()
{
    const QString name = withoutControlCharacters(ui->lineEdit->text()).trimmed();
    if (!name.isEmpty()) {
        saveDeviceName(name);
        ui->label_empty->hide();
        emit signalNameChange();
        accept();
    } else {
        ui->label_empty->show();
        ui->lineEdit->setFocus(Qt::OtherFocusReason);
    }
}

void DialogChangeName::on_btn_cancel_clicked()
{
    reject();
}

void DialogChangeName::on_btn_close_clicked()
{
    reject();
}

void DialogChangeName::textChangeEvent(QString name)
{
    if (!name.isEmpty())
        ui->label_empty->hide();
}

void DialogChangeName::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    if (!shadow.shown()) {
        // Opaque: a white panel with a thin grey edge in place of the shadow.
        painter.fillRect(rect(), Qt::white);
        painter.setPen(QColor(0xd0, 0xd0, 0xd0));
        painter.drawRect(0, 0, w - 1, h - 1);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath panel;
    panel.setFillRule(Qt::WindingFill);
    panel.addRect(10, 10, w - 20, h - 20);
    painter.fillPath(panel, QBrush(Qt::white));
    QColor color(0, 0, 0);
    for (int i = 0; i < 10; ++i) {
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        path.addRect(10 - i, 10 - i, w - 20 + 2 * i, h - 20 + 2 * i);
        color.setAlpha(int(15 - 1.5 * i));
        painter.setPen(color);
        painter.drawPath(path);
    }
}
