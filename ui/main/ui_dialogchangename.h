/*
 * Builds a small dialog as one column of rows, most of them a widget of its own with spacers
 * around the control. The layout weights are written as design pixels, 300 by 320 inside the
 * margins, so the parts keep their proportions when the dialog is resized. setupUi creates the
 * rows from top to bottom, then sets weights, tab order, texts and slot connections, in that
 * order. The form checks no input itself: it exposes the edit, the error label and the buttons to
 * the code that owns it.
 */
#pragma once
// Form of the device-name dialog: close cross, picture, caption, hint, the
// edit, an error line and Cancel / OK on a white panel.
#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

// The pointers are filled by setupUi and point to children of the dialog, which deletes them. Run
// setupUi once per dialog, because a widget that already has a layout refuses a second one.
class Ui_DialogChangeName {
public:
    QHBoxLayout* horizontalLayout;
    QVBoxLayout* verticalLayout;
    QWidget* widget_main;
    QVBoxLayout* verticalLayout_2;
    QWidget* widget;
    QHBoxLayout* horizontalLayout_2;
    QWidget* widget_5;
    QVBoxLayout* verticalLayout_3;
    QPushButton* btn_close;
    QWidget* widget_2;
    QHBoxLayout* horizontalLayout_3;
    QLabel* label_pic;
    QLabel* label_name;
    QLabel* label_tip;
    QWidget* widget_3;
    QHBoxLayout* horizontalLayout_4;
    QLineEdit* lineEdit;
    QWidget* widget_6;
    QHBoxLayout* horizontalLayout_6;
    QLabel* label_empty;
    QWidget* widget_4;
    QHBoxLayout* horizontalLayout_5;
    QPushButton* btn_cancel;
    QPushButton* btn_ok;

    // The width is a wish that can shrink to 0 or grow, while the height is a floor: hSpacer(22,
    // 20) keeps its row at least 20 pixels high. The layout that receives the spacer owns it.
    static QSpacerItem* hSpacer(int w, int h) { return new QSpacerItem(w, h, QSizePolicy::Expanding, QSizePolicy::Minimum); }
    // The mirror case: the height gives way and the width is the floor, so vSpacer(20, 1) keeps
    // its column at least 20 pixels wide.
    static QSpacerItem* vSpacer(int w, int h) { return new QSpacerItem(w, h, QSizePolicy::Minimum, QSizePolicy::Expanding); }
    // Without this a layout takes spacing and margins from the style, which would differ between
    // platforms and upset the pixel weights used below.
    static void zero(QLayout* l)
    {
        l->setSpacing(0);
        l->setContentsMargins(0, 0, 0, 0);
    }

    void setupUi(QDialog* dialog)
    {
        if (dialog->objectName().isEmpty())
            dialog->setObjectName(QString::fromUtf8("DialogChangeName"));
        dialog->resize(320, 340);
        // The QDialog selector keeps border and background on the dialog itself; a sheet without a
        // selector would pass them on to the child widgets too.
        dialog->setStyleSheet(QString::fromUtf8(
            "QDialog{border:1px solid #FFFFFF;background-color:rgba(255,255,255,255);border-radius:6px;}"));

        horizontalLayout = new QHBoxLayout(dialog);
        horizontalLayout->setObjectName(QString::fromUtf8("horizontalLayout"));
        horizontalLayout->setSpacing(0);
        // 10 pixels left and right leave 300 of the 320 pixel width, the sum that the rows'
        // horizontal weights add up to.
        horizontalLayout->setContentsMargins(10, 0, 10, 0);
        verticalLayout = new QVBoxLayout();
        verticalLayout->setObjectName(QString::fromUtf8("verticalLayout"));
        verticalLayout->setSpacing(0);
        // Reads the margins back so that left and right stay as they are. The layout has no parent
        // yet, so both are 0, and only top and bottom become 10: 340 - 20 leaves the 320 pixels
        // shared out below.
        int l, t, r, b;
        verticalLayout->getContentsMargins(&l, &t, &r, &b);
        verticalLayout->setContentsMargins(l, 10, r, 10);

        widget_main = new QWidget(dialog);
        widget_main->setObjectName(QString::fromUtf8("widget_main"));
        verticalLayout_2 = new QVBoxLayout(widget_main);
        verticalLayout_2->setObjectName(QString::fromUtf8("verticalLayout_2"));
        zero(verticalLayout_2);

        // Title strip with the close cross at the right.
        widget = new QWidget(widget_main);
        widget->setObjectName(QString::fromUtf8("widget"));
        horizontalLayout_2 = new QHBoxLayout(widget);
        horizontalLayout_2->setObjectName(QString::fromUtf8("horizontalLayout_2"));
        zero(horizontalLayout_2);
        horizontalLayout_2->addItem(hSpacer(265, 20));
        widget_5 = new QWidget(widget);
        widget_5->setObjectName(QString::fromUtf8("widget_5"));
        widget_5->setMinimumSize(QSize(0, 0));
        verticalLayout_3 = new QVBoxLayout(widget_5);
        verticalLayout_3->setObjectName(QString::fromUtf8("verticalLayout_3"));
        zero(verticalLayout_3);
        verticalLayout_3->addItem(vSpacer(20, 1));
        btn_close = new QPushButton(widget_5);
        btn_close->setObjectName(QString::fromUtf8("btn_close"));
        btn_close->setMinimumSize(QSize(0, 10));
        // A push button's size hint follows its font even when it has no text. The tiny font keeps
        // that hint from forcing the cross wider than its share of the strip.
        QFont tiny;
        tiny.setPointSize(2);
        btn_close->setFont(tiny);
        btn_close->setStyleSheet(QString::fromUtf8(
            "QPushButton{border-image:url(:/res/dialog_close_btn_normal.png);background:none;border-radius:0px;}"));
        verticalLayout_3->addWidget(btn_close);
        verticalLayout_3->addItem(vSpacer(20, 1));
        verticalLayout_3->setStretch(0, 4);
        verticalLayout_3->setStretch(1, 26);
        verticalLayout_3->setStretch(2, 4);
        horizontalLayout_2->addWidget(widget_5);
        horizontalLayout_2->addItem(hSpacer(1, 20));
        // 270 + 26 + 4 make the 300 pixel width, and the 26 matches the button's height weight in
        // 4 + 26 + 4, so the cross is square at design size.
        horizontalLayout_2->setStretch(0, 270);
        horizontalLayout_2->setStretch(1, 26);
        horizontalLayout_2->setStretch(2, 4);
        verticalLayout_2->addWidget(widget);

        // Picture row.
        widget_2 = new QWidget(widget_main);
        widget_2->setObjectName(QString::fromUtf8("widget_2"));
        horizontalLayout_3 = new QHBoxLayout(widget_2);
        horizontalLayout_3->setObjectName(QString::fromUtf8("horizontalLayout_3"));
        zero(horizontalLayout_3);
        horizontalLayout_3->addItem(hSpacer(92, 20));
        label_pic = new QLabel(widget_2);
        label_pic->setObjectName(QString::fromUtf8("label_pic"));
        QFont small;
        small.setPointSize(4);
        label_pic->setFont(small);
        label_pic->setStyleSheet(QString::fromUtf8("border-image:url(:/res/dialog_change_name_rename_picture.png);"));
        horizontalLayout_3->addWidget(label_pic);
        horizontalLayout_3->addItem(hSpacer(92, 20));
        horizontalLayout_3->setStretch(0, 96);
        horizontalLayout_3->setStretch(1, 108);
        horizontalLayout_3->setStretch(2, 96);
        verticalLayout_2->addWidget(widget_2);

        verticalLayout_2->addItem(vSpacer(20, 0));

        QFont yahei;
        yahei.setFamily(QString::fromUtf8("微软雅黑"));
        label_name = new QLabel(widget_main);
        label_name->setObjectName(QString::fromUtf8("label_name"));
        label_name->setFont(yahei);
        label_name->setStyleSheet(QString::fromUtf8("color:#000000;"));
        label_name->setAlignment(Qt::AlignCenter);
        verticalLayout_2->addWidget(label_name);

        label_tip = new QLabel(widget_main);
        label_tip->setObjectName(QString::fromUtf8("label_tip"));
        label_tip->setStyleSheet(QString::fromUtf8("color:#999999;"));
        label_tip->setAlignment(Qt::AlignCenter);
        // An unwrapped label needs the full width of its text, so a long translation would push
        // the dialog wider; wrapped text grows downwards instead.
        label_tip->setWordWrap(true);
        verticalLayout_2->addWidget(label_tip);

        verticalLayout_2->addItem(vSpacer(20, 16));

        // Edit row.
        widget_3 = new QWidget(widget_main);
        widget_3->setObjectName(QString::fromUtf8("widget_3"));
        horizontalLayout_4 = new QHBoxLayout(widget_3);
        horizontalLayout_4->setObjectName(QString::fromUtf8("horizontalLayout_4"));
        zero(horizontalLayout_4);
        horizontalLayout_4->addItem(hSpacer(22, 20));
        lineEdit = new QLineEdit(widget_3);
        lineEdit->setObjectName(QString::fromUtf8("lineEdit"));
        lineEdit->setStyleSheet(QString::fromUtf8(
            "QLineEdit{background:rgba(236,236,236,1);border:1px solid rgba(236,236,236,1);border-radius:4px;"
            "color:#176EDD;}"));
        lineEdit->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
        horizontalLayout_4->addWidget(lineEdit);
        horizontalLayout_4->addItem(hSpacer(22, 20));
        // The error row below uses the same 25 / 250 / 25, which keeps the message exactly under
        // the edit. The button row also starts and ends with 25. Change them together.
        horizontalLayout_4->setStretch(0, 25);
        horizontalLayout_4->setStretch(1, 250);
        horizontalLayout_4->setStretch(2, 25);
        verticalLayout_2->addWidget(widget_3);

        // Error row.
        widget_6 = new QWidget(widget_main);
        widget_6->setObjectName(QString::fromUtf8("widget_6"));
        horizontalLayout_6 = new QHBoxLayout(widget_6);
        horizontalLayout_6->setObjectName(QString::fromUtf8("horizontalLayout_6"));
        zero(horizontalLayout_6);
        horizontalLayout_6->addItem(hSpacer(22, 20));
        // Nothing in this form hides the message, so it shows from the start unless the owner
        // hides it. Hiding just the label leaves widget_6 and its share of the column in place, so
        // the buttons do not jump.
        label_empty = new QLabel(widget_6);
        label_empty->setObjectName(QString::fromUtf8("label_empty"));
        QFont errFont;
        errFont.setFamily(QString::fromUtf8("微软雅黑"));
        errFont.setPointSize(6);
        label_empty->setFont(errFont);
        label_empty->setStyleSheet(QString::fromUtf8("color:red;"));
        label_empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label_empty->setWordWrap(true);
        horizontalLayout_6->addWidget(label_empty);
        horizontalLayout_6->addItem(hSpacer(22, 20));
        horizontalLayout_6->setStretch(0, 25);
        horizontalLayout_6->setStretch(1, 250);
        horizontalLayout_6->setStretch(2, 25);
        verticalLayout_2->addWidget(widget_6);

        // Buttons.
        widget_4 = new QWidget(widget_main);
        widget_4->setObjectName(QString::fromUtf8("widget_4"));
        horizontalLayout_5 = new QHBoxLayout(widget_4);
        horizontalLayout_5->setObjectName(QString::fromUtf8("horizontalLayout_5"));
        zero(horizontalLayout_5);
        horizontalLayout_5->addItem(hSpacer(22, 20));
        btn_cancel = new QPushButton(widget_4);
        btn_cancel->setObjectName(QString::fromUtf8("btn_cancel"));
        QFont btnFont;
        btnFont.setFamily(QString::fromUtf8("微软雅黑"));
        btnFont.setPointSize(8);
        btn_cancel->setFont(btnFont);
        btn_cancel->setStyleSheet(QString::fromUtf8(
            "QPushButton{border-radius:4px;border:1px solid rgba(233,228,227,1);background:#FFFFFF;color:#999999;}"));
        horizontalLayout_5->addWidget(btn_cancel);
        horizontalLayout_5->addItem(hSpacer(27, 20));
        btn_ok = new QPushButton(widget_4);
        btn_ok->setObjectName(QString::fromUtf8("btn_ok"));
        btn_ok->setStyleSheet(QString::fromUtf8(
            "QPushButton{border-radius:4px;border:1px solid rgba(23,110,221,1);background:rgba(23,110,221,1);"
            "color:#FFFFFF;}"));
        // Return pressed in the edit clicks this button. While another push button of the dialog
        // has the focus, that one acts as the default instead, as is usual in a QDialog.
        btn_ok->setDefault(true);
        horizontalLayout_5->addWidget(btn_ok);
        horizontalLayout_5->addItem(hSpacer(22, 20));
        horizontalLayout_5->setStretch(0, 25);
        horizontalLayout_5->setStretch(1, 110);
        horizontalLayout_5->setStretch(2, 30);
        horizontalLayout_5->setStretch(3, 110);
        horizontalLayout_5->setStretch(4, 25);
        verticalLayout_2->addWidget(widget_4);

        verticalLayout_2->addItem(vSpacer(20, 22));
        // One weight per item of verticalLayout_2 from the top, spacers included: title 34,
        // picture 76, gap 3, caption 30, hint 24, gap 15, edit 43, error 30, buttons 43, gap 22.
        // They add up to 320, so at design size each weight is a height in pixels. Adding or
        // removing a row means changing this list and the loop's 10 as well.
        const int stretches[] = {34, 76, 3, 30, 24, 15, 43, 30, 43, 22};
        for (int i = 0; i < 10; ++i)
            verticalLayout_2->setStretch(i, stretches[i]);

        verticalLayout->addWidget(widget_main);
        verticalLayout->setStretch(0, 320);
        horizontalLayout->addLayout(verticalLayout);
        horizontalLayout->setStretch(0, 300);

        // Each call places its second widget right after its first, so the three calls in this
        // order give the chain OK, Cancel, edit, close cross. All four must already sit in the
        // same window.
        QWidget::setTabOrder(btn_ok, btn_cancel);
        QWidget::setTabOrder(btn_cancel, lineEdit);
        QWidget::setTabOrder(lineEdit, btn_close);

        retranslateUi(dialog);
        QMetaObject::connectSlotsByName(dialog);
    }

    // Safe to repeat after a language change, since it sets texts and nothing else. A key that has
    // no translation in the DialogChangeName context is shown as it stands, for instance
    // "str_cancel". The error label gets its standard text back, so any other message put there
    // has to be set again.
    void retranslateUi(QDialog* dialog)
    {
        dialog->setWindowTitle(QCoreApplication::translate("DialogChangeName", "Dialog", nullptr));
        btn_close->setText(QString());
        label_pic->setText(QString());
        label_name->setText(QCoreApplication::translate("DialogChangeName", "str_device_name", nullptr));
        label_tip->setText(QCoreApplication::translate("DialogChangeName", "str_name_tips", nullptr));
        label_empty->setText(QCoreApplication::translate("DialogChangeName", "str_inputEmpty_tips", nullptr));
        btn_cancel->setText(QCoreApplication::translate("DialogChangeName", "str_cancel", nullptr));
        btn_ok->setText(QCoreApplication::translate("DialogChangeName", "str_confirm", nullptr));
    }
};
