#pragma once
// Password dialog of the older window. The main window builds one and never
// shows it; its own behaviour comes with the older window's code.
#include <QDialog>

class PassWorddialog : public QDialog {
    Q_OBJECT
public:
    explicit PassWorddialog(QWidget* parent = nullptr);
};
