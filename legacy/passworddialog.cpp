#include "legacy/passworddialog.h"

PassWorddialog::PassWorddialog(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
}
