#pragma once
// Lets the user edit the device name that receivers and the moderator
// service see: 1 to 64 characters, not blank, no control characters (a
// line break would end the name's line in the port-8121 greeting). Host
// names are often longer than a dozen characters; a stored name is shown
// whole rather than cut, and the screens that show it elide it instead.
#include "ui/main/shadowmargins.h"

#include <QDialog>

class Ui_DialogChangeName;

class DialogChangeName : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 64;

    explicit DialogChangeName(QWidget* parent = nullptr);
    ~DialogChangeName() override;

    // Fills the edit with the stored name and hides the error line.
    void loadName();

    // Dialog size and font scale for a screen whose longer side is L.
    static QSize sizeForLongerSide(int longerSide);

    Ui_DialogChangeName* form() const { return ui; }

    // Whether the shadow margin is drawn (a compositing manager runs).
    bool drawsShadow() const { return shadow.shown(); }

    void setVisible(bool visible) override;

signals:
    void signalNameChange();

private slots:
    void on_btn_ok_clicked();
    void on_btn_cancel_clicked();
    void on_btn_close_clicked();
    void textChangeEvent(QString name);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void layOut(bool shadowMargin);

    Ui_DialogChangeName* ui;
    ShadowMargins shadow;
};
