#pragma once
#include <QDialog>

class Ui_messageBox;

// Small frameless box for a message or the program's version. It deletes
// itself when closed.
class messageBox : public QDialog {
    Q_OBJECT
public:
    explicit messageBox(QWidget* parent = nullptr);
    ~messageBox() override;

    void setVersionText();
    void setMessage(const QString& text);

    Ui_messageBox* form() const { return ui; }

private:
    Ui_messageBox* ui;
};

// The version the About box shows.
extern const char* const kLumivexVersion;
