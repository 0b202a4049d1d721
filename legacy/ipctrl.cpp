/*
 * Makes four line edits act as one address entry. An event filter sees a key press before the
 * field takes it and moves the focus at once where the state before the key decides. For other
 * keys it emits signalTextChanged, whose queued slot judges the field once the key has been
 * applied. Both ways find the field by its index in edits, which the constructor must fill before
 * it installs the filter.
 */
#include "legacy/ipctrl.h"

#include "legacy/ui_ipctrl.h"

#include <QKeyEvent>
#include <QRegExpValidator>

IPCtrl::IPCtrl(QWidget* parent) : QFrame(parent), ui(new Ui_IPCtrl)
{
    ui->setupUi(this);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    edits[0] = ui->lineEdit;
    edits[1] = ui->lineEdit_2;
    edits[2] = ui->lineEdit_3;
    edits[3] = ui->lineEdit_4;
    // Matches 0 to 255 without leading zeros: 25 and 255 pass, 256 and 01 do not. The validator
    // checks typing, not setText, so clear() can still empty the fields.
    const QRegExp octet(QStringLiteral("^(0|[1-9]|[1-9][0-9]|1[0-9][0-9]|2([0-4][0-9]|5[0-5]))$"),
                        Qt::CaseSensitive);
    for (QLineEdit* e : edits) {
        e->installEventFilter(this);
        e->setFrame(false);
        e->setAlignment(Qt::AlignCenter);
        QFont f = e->font();
        f.setStyleHint(QFont::Monospace);
        f.setFixedPitch(true);
        e->setFont(f);
        e->setValidator(new QRegExpValidator(octet, e));
    }
    qRegisterMetaType<QLineEdit*>("QLineEdit*");
    // Queued: the slot must see the field after it has taken the key.
    connect(this, &IPCtrl::signalTextChanged, this, &IPCtrl::slotTextChanged, Qt::QueuedConnection);
}

IPCtrl::~IPCtrl()
{
    delete ui;
}

QString IPCtrl::text() const
{
    QStringList parts;
    for (QLineEdit* e : edits) {
        // A literal word, not a null string: the main window compares with exactly this text
        // before it uses the address.
        if (e->text().isEmpty())
            return QStringLiteral("NULL");
        parts << e->text();
    }
    return parts.join(QLatin1Char('.'));
}

void IPCtrl::clear()
{
    for (QLineEdit* e : edits)
        e->setText(QString());
    edits[0]->setFocus(Qt::OtherFocusReason);
}

void IPCtrl::focusNextEdit(int index)
{
    if (index >= 3)
        return;
    QLineEdit* next = edits[index + 1];
    next->setFocus(Qt::OtherFocusReason);
    next->setCursorPosition(0);
    // Selected so that the next digit typed replaces the old number instead of adding to it.
    next->selectAll();
}

void IPCtrl::focusPrevEdit(int index)
{
    if (index <= 0)
        return;
    QLineEdit* prev = edits[index - 1];
    prev->setFocus(Qt::OtherFocusReason);
    // At the end, so that a further Backspace deletes the last digit there.
    prev->setCursorPosition(prev->text().size());
}

bool IPCtrl::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);
    int i = -1;
    for (int k = 0; k < 4; ++k) {
        if (watched == edits[k])
            i = k;
    }
    if (i < 0)
        return QFrame::eventFilter(watched, event);
    QLineEdit* e = edits[i];
    const auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Period:
    case Qt::Key_Comma:
        if (!e->text().isEmpty())
            focusNextEdit(i);
        break;
    // The 0 is set here and the key still reaches this field afterwards, where the validator
    // refuses "00". After "1" nothing moves, since 10 or 100 may follow.
    case Qt::Key_0:
        if (e->text().isEmpty() || e->text() == QLatin1String("0")) {
            e->setText(QStringLiteral("0"));
            focusNextEdit(i);
        }
        emit signalTextChanged(e);
        break;
    // Judged before the key acts: with "5" the first Backspace empties the field and the second
    // moves back.
    case Qt::Key_Backspace:
        if (e->text().isEmpty() || e->cursorPosition() == 0)
            focusPrevEdit(i);
        break;
    case Qt::Key_Left:
        if (e->cursorPosition() == 0)
            focusPrevEdit(i);
        break;
    case Qt::Key_Right:
        if (e->text().isEmpty() || e->cursorPosition() == e->text().size())
            focusNextEdit(i);
        break;
    default:
        emit signalTextChanged(e);
        break;
    }
    return QFrame::eventFilter(watched, event);
}

void IPCtrl::slotTextChanged(QLineEdit* pEdit)
{
    int i = -1;
    for (int k = 0; k < 4; ++k) {
        if (pEdit == edits[k])
            i = k;
    }
    if (i < 0 || i >= 3)
        return;
    const QString t = pEdit->text();
    // The cursor test keeps the focus in place when a digit goes into the middle: 2 typed between
    // 1 and 5 gives 125 with the cursor at 2.
    if ((t.size() == 3 && pEdit->cursorPosition() == 3) || t == QLatin1String("0")) {
        QLineEdit* next = edits[i + 1];
        next->setFocus(Qt::OtherFocusReason);
        next->selectAll();
    }
}
