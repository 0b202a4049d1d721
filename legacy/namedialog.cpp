#include "legacy/namedialog.h"

#include "app/settings.h"
#include "legacy/ui_namedialog.h"

#include <QPushButton>

namespace {
bool hasControlCharacter(const QString& text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return true;
    }
    return false;
}
}  // namespace

NameDialog::NameDialog(QWidget* parent) : QDialog(parent), ui(new Ui_NameDialog)
{
    ui->setupUi(this);
    ui->buttonBox->button(QDialogButtonBox::Ok)->setText(tr("Ok"));
    ui->buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    setWindowTitle(QStringLiteral("Lumivex"));
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    showIfUnnamed();
}

NameDialog::~NameDialog()
{
    delete ui;
}

void NameDialog::showIfUnnamed()
{
    if (machineDisplayName().isEmpty())
        show();
}

void NameDialog::on_buttonBox_accepted()
{
    // The name goes into command lines to receivers: a line break in it
    // would start a command of its own, so such a name is not stored.
    const QString name = ui->lineEdit_device->text();
    if (hasControlCharacter(name))
        return;
    saveDeviceName(name);
}
