/*
 * Builds the dialog's widgets and layouts in setupUi(), which must run before any of the pointers
 * is used. One vertical layout stacks the title bar, a gap, the message row, the button row and a
 * closing gap, and stretch factors share out the height. Icon, title and message get no text here,
 * so the dialog's owner fills in the last two afterwards.
 */
#pragma once
// Form of the reconnect dialog: blue title bar, the attempt text, Cancel.
#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

// Holds plain pointers and owns nothing: the widgets are children of the dialog, the spacers
// belong to their layouts, and both go when the dialog does. Deleting this object frees none of
// them.
class Ui_ConnectingDialog {
public:
    QVBoxLayout* verticalLayout;
    QWidget* widget_title;
    QHBoxLayout* horizontalLayout_2;
    QLabel* label_icon;
    QLabel* label_title;
    QSpacerItem* verticalSpacer;
    QHBoxLayout* horizontalLayout_3;
    QSpacerItem* horizontalSpacer;
    QLabel* label_middle;
    QSpacerItem* horizontalSpacer_2;
    QHBoxLayout* horizontalLayout;
    QSpacerItem* horizontalSpacer_3;
    QPushButton* btn_ok;
    QSpacerItem* horizontalSpacer_4;
    QSpacerItem* verticalSpacer_2;

    void setupUi(QDialog* dialog)
    {
        // A name the caller has already set is kept.
        if (dialog->objectName().isEmpty())
            dialog->setObjectName(QString::fromUtf8("ConnectingDialog"));
        dialog->setWindowModality(Qt::NonModal);
        dialog->setEnabled(true);
        dialog->resize(300, 180);
        dialog->setMinimumSize(QSize(240, 132));
        dialog->setMaximumSize(QSize(1000, 1000));
        dialog->setSizeGripEnabled(false);

        verticalLayout = new QVBoxLayout(dialog);
        verticalLayout->setSpacing(0);
        verticalLayout->setObjectName(QString::fromUtf8("verticalLayout"));
        // With no margins and no spacing, the title bar reaches the dialog's edges.
        verticalLayout->setContentsMargins(0, 0, 0, 0);

        widget_title = new QWidget(dialog);
        widget_title->setObjectName(QString::fromUtf8("widget_title"));
        horizontalLayout_2 = new QHBoxLayout(widget_title);
        horizontalLayout_2->setSpacing(0);
        horizontalLayout_2->setObjectName(QString::fromUtf8("horizontalLayout_2"));
        horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
        label_icon = new QLabel(widget_title);
        label_icon->setObjectName(QString::fromUtf8("label_icon"));
        // The style sheet draws the picture, which is why the label's text stays empty.
        label_icon->setStyleSheet(QString::fromUtf8("image: url(:/res/res/icon.png);Padding:4px;"));
        horizontalLayout_2->addWidget(label_icon);
        label_title = new QLabel(widget_title);
        label_title->setObjectName(QString::fromUtf8("label_title"));
        QFont titleFont;
        titleFont.setFamily(QString::fromUtf8("微软雅黑"));
        titleFont.setPointSize(10);
        titleFont.setBold(true);
        titleFont.setWeight(75);
        label_title->setFont(titleFont);
        label_title->setStyleSheet(QString::fromUtf8("color:rgb(255, 255, 255)"));
        horizontalLayout_2->addWidget(label_title);
        // Shares of 3 to 22: at a width of 300 the icon gets 36 and the title 264, as far as their
        // size limits allow.
        horizontalLayout_2->setStretch(0, 3);
        horizontalLayout_2->setStretch(1, 22);
        verticalLayout->addWidget(widget_title);

        verticalSpacer = new QSpacerItem(20, 2, QSizePolicy::Minimum, QSizePolicy::Expanding);
        verticalLayout->addItem(verticalSpacer);

        // Made without a parent; addLayout() below hands it to the vertical layout. Its label is
        // therefore given the dialog as parent explicitly.
        horizontalLayout_3 = new QHBoxLayout();
        horizontalLayout_3->setObjectName(QString::fromUtf8("horizontalLayout_3"));
        // This spacer and its twin after the label take up the spare width equally, which keeps
        // the message centred whatever its length.
        horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout_3->addItem(horizontalSpacer);
        label_middle = new QLabel(dialog);
        label_middle->setObjectName(QString::fromUtf8("label_middle"));
        QFont middleFont;
        middleFont.setFamily(QString::fromUtf8("微软雅黑"));
        label_middle->setFont(middleFont);
        label_middle->setLineWidth(3);
        label_middle->setAlignment(Qt::AlignCenter);
        horizontalLayout_3->addWidget(label_middle);
        horizontalSpacer_2 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout_3->addItem(horizontalSpacer_2);
        verticalLayout->addLayout(horizontalLayout_3);

        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QString::fromUtf8("horizontalLayout"));
        horizontalSpacer_3 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout->addItem(horizontalSpacer_3);
        btn_ok = new QPushButton(dialog);
        btn_ok->setObjectName(QString::fromUtf8("btn_ok"));
        QFont okFont;
        okFont.setFamily(QString::fromUtf8("新宋体"));
        okFont.setPointSize(12);
        okFont.setBold(true);
        okFont.setWeight(75);
        btn_ok->setFont(okFont);
        btn_ok->setFlat(true);
        horizontalLayout->addWidget(btn_ok);
        horizontalSpacer_4 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout->addItem(horizontalSpacer_4);
        // Equal shares give the button about a third of the width, roughly 100 of 300, with empty
        // space on either side.
        horizontalLayout->setStretch(0, 1);
        horizontalLayout->setStretch(1, 1);
        horizontalLayout->setStretch(2, 1);
        verticalLayout->addLayout(horizontalLayout);

        verticalSpacer_2 = new QSpacerItem(20, 2, QSizePolicy::Minimum, QSizePolicy::Expanding);
        verticalLayout->addItem(verticalSpacer_2);

        // The indexes follow the order in which items were added, spacers included, so inserting
        // an item means renumbering these. The factors add up to 180, the initial height, so at
        // that size they read as target pixels: 30 for the title bar, 5 for the gap, 95 for the
        // message, 30 for the button and 20 below.
        verticalLayout->setStretch(0, 30);
        verticalLayout->setStretch(1, 5);
        verticalLayout->setStretch(2, 95);
        verticalLayout->setStretch(3, 30);
        verticalLayout->setStretch(4, 20);

        // Comes after all the widgets exist, since it writes to them.
        retranslateUi(dialog);
        // Connects slots of the dialog named like on_btn_ok_clicked() by matching object names, so
        // it has to come after the names are set, and renaming a widget silently drops such a
        // connection.
        QMetaObject::connectSlotsByName(dialog);
    }

    // Running this again, for instance on a language change, also blanks the title and message, so
    // the owner has to set both again.
    void retranslateUi(QDialog* dialog)
    {
        dialog->setWindowTitle(QString());
        label_icon->setText(QString());
        label_title->setText(QString());
        label_middle->setText(QString());
        btn_ok->setText(QCoreApplication::translate("ConnectingDialog", "str_cancel", nullptr));
    }
};
