/*
 * Builds the widget tree of a 400 by 132 dialog and keeps plain pointers to its parts. setupUi
 * creates and nests the widgets, then calls retranslateUi for the texts, and last connects slots
 * by name. Only the OK button gets a text here, so title and message have to be filled in after
 * setupUi.
 */
#pragma once
// Form of the small frameless message box (title bar, one text, OK).
#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

// Owns nothing: the pointers are unset until setupUi runs and stay valid only while the dialog
// lives, because parent widgets and layouts delete the parts. Call setupUi once per dialog, since
// a widget accepts only one top-level layout.
class Ui_messageBox {
public:
    QVBoxLayout* verticalLayout;
    QWidget* widget_title;
    QHBoxLayout* horizontalLayout;
    QLabel* label_icon;
    QLabel* label_title;
    QPushButton* btn_close;
    QWidget* widget_2;
    QHBoxLayout* horizontalLayout_3;
    QWidget* widget;
    QVBoxLayout* verticalLayout_4;
    QHBoxLayout* horizontalLayout_2;
    QVBoxLayout* verticalLayout_2;
    QLabel* label_middle;
    QSpacerItem* horizontalSpacer;
    QVBoxLayout* verticalLayout_3;
    QSpacerItem* verticalSpacer;
    QPushButton* btn_ok;
    QSpacerItem* verticalSpacer_2;
    QSpacerItem* horizontalSpacer_2;

    void setupUi(QDialog* dialog)
    {
        // A name the caller has already set is kept. Translation does not depend on it, as
        // retranslateUi uses a literal context.
        if (dialog->objectName().isEmpty())
            dialog->setObjectName(QString::fromUtf8("messageBox"));
        dialog->setWindowModality(Qt::NonModal);
        dialog->setEnabled(true);
        dialog->resize(400, 132);
        // Equal minimum and maximum fix the size; the pixel figures given for the stretch factors
        // below rely on it.
        dialog->setMinimumSize(QSize(400, 132));
        dialog->setMaximumSize(QSize(400, 132));
        dialog->setSizeGripEnabled(false);

        verticalLayout = new QVBoxLayout(dialog);
        verticalLayout->setSpacing(0);
        verticalLayout->setObjectName(QString::fromUtf8("verticalLayout"));
        verticalLayout->setContentsMargins(0, 0, 0, 0);

        widget_title = new QWidget(dialog);
        widget_title->setObjectName(QString::fromUtf8("widget_title"));
        horizontalLayout = new QHBoxLayout(widget_title);
        horizontalLayout->setSpacing(0);
        horizontalLayout->setObjectName(QString::fromUtf8("horizontalLayout"));
        horizontalLayout->setContentsMargins(0, 0, 0, 0);
        label_icon = new QLabel(widget_title);
        label_icon->setObjectName(QString::fromUtf8("label_icon"));
        label_icon->setStyleSheet(QString::fromUtf8("image: url(:/res/res/icon.png);Padding:4px;"));
        horizontalLayout->addWidget(label_icon);
        label_title = new QLabel(widget_title);
        label_title->setObjectName(QString::fromUtf8("label_title"));
        QFont titleFont;
        titleFont.setFamily(QString::fromUtf8("\345\276\256\350\275\257\351\233\205\351\273\221"));
        titleFont.setPointSize(10);
        titleFont.setBold(true);
        label_title->setFont(titleFont);
        label_title->setStyleSheet(QString::fromUtf8("color:rgb(255, 255, 255)"));
        horizontalLayout->addWidget(label_title);
        btn_close = new QPushButton(widget_title);
        btn_close->setObjectName(QString::fromUtf8("btn_close"));
        // Preferred replaces a push button's fixed height, so the button can fill the title bar.
        btn_close->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
        // Push buttons in a dialog are auto-default unless told otherwise; with this one left out,
        // Enter goes to btn_ok.
        btn_close->setAutoDefault(false);
        btn_close->setFlat(true);
        horizontalLayout->addWidget(btn_close);
        // Stretch goes by the order of adding: 2+21+2 = 25 shares of 400 px are 16 px each, so
        // icon 32, title 336, close 32, as long as no minimum size asks for more.
        horizontalLayout->setStretch(0, 2);
        horizontalLayout->setStretch(1, 21);
        horizontalLayout->setStretch(2, 2);
        verticalLayout->addWidget(widget_title);

        widget_2 = new QWidget(dialog);
        widget_2->setObjectName(QString::fromUtf8("widget_2"));
        horizontalLayout_3 = new QHBoxLayout(widget_2);
        horizontalLayout_3->setSpacing(2);
        horizontalLayout_3->setObjectName(QString::fromUtf8("horizontalLayout_3"));
        horizontalLayout_3->setContentsMargins(10, 5, 10, 5);
        widget = new QWidget(widget_2);
        widget->setObjectName(QString::fromUtf8("widget"));
        verticalLayout_4 = new QVBoxLayout(widget);
        verticalLayout_4->setSpacing(0);
        verticalLayout_4->setObjectName(QString::fromUtf8("verticalLayout_4"));
        verticalLayout_4->setContentsMargins(0, 0, 0, 0);
        // Made without a parent; addLayout further down hands it to verticalLayout_4, and the two
        // inner columns are adopted the same way.
        horizontalLayout_2 = new QHBoxLayout();
        horizontalLayout_2->setSpacing(0);
        horizontalLayout_2->setObjectName(QString::fromUtf8("horizontalLayout_2"));
        verticalLayout_2 = new QVBoxLayout();
        verticalLayout_2->setObjectName(QString::fromUtf8("verticalLayout_2"));
        label_middle = new QLabel(widget);
        label_middle->setObjectName(QString::fromUtf8("label_middle"));
        QFont bodyFont;
        bodyFont.setFamily(QString::fromUtf8("\345\276\256\350\275\257\351\233\205\351\273\221"));
        label_middle->setFont(bodyFont);
        label_middle->setLineWidth(3);
        // Markup in a message is shown as typed instead of being interpreted.
        label_middle->setTextFormat(Qt::PlainText);
        verticalLayout_2->addWidget(label_middle);
        horizontalLayout_2->addLayout(verticalLayout_2);
        horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout_2->addItem(horizontalSpacer);
        verticalLayout_3 = new QVBoxLayout();
        verticalLayout_3->setSpacing(0);
        verticalLayout_3->setObjectName(QString::fromUtf8("verticalLayout_3"));
        verticalSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
        verticalLayout_3->addItem(verticalSpacer);
        btn_ok = new QPushButton(widget);
        btn_ok->setObjectName(QString::fromUtf8("btn_ok"));
        btn_ok->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
        QFont okFont;
        okFont.setFamily(QString::fromUtf8("\346\226\260\345\256\213\344\275\223"));
        okFont.setPointSize(12);
        okFont.setBold(true);
        btn_ok->setFont(okFont);
        btn_ok->setFlat(true);
        verticalLayout_3->addWidget(btn_ok);
        verticalSpacer_2 = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
        verticalLayout_3->addItem(verticalSpacer_2);
        // Spacer, button and spacer share the column 2:3:2; of some 90 px of height the button
        // gets about 38.
        verticalLayout_3->setStretch(0, 2);
        verticalLayout_3->setStretch(1, 3);
        verticalLayout_3->setStretch(2, 2);
        horizontalLayout_2->addLayout(verticalLayout_3);
        horizontalSpacer_2 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout_2->addItem(horizontalSpacer_2);
        // Of the 380 px left between the side margins, 14 shares give the text about 271, the
        // button column 54 and each spacer 27.
        horizontalLayout_2->setStretch(0, 10);
        horizontalLayout_2->setStretch(1, 1);
        horizontalLayout_2->setStretch(2, 2);
        horizontalLayout_2->setStretch(3, 1);
        verticalLayout_4->addLayout(horizontalLayout_2);
        horizontalLayout_3->addWidget(widget);
        horizontalLayout_3->setStretch(0, 32);
        verticalLayout->addWidget(widget_2);
        // Title and body split 132 px as 8:25, which is 4 px a share: 32 and 100.
        verticalLayout->setStretch(0, 8);
        verticalLayout->setStretch(1, 25);

        retranslateUi(dialog);
        // Has to come last: it finds the children by object name, so they must exist and be named
        // by now.
        QMetaObject::connectSlotsByName(dialog);
    }

    // Resets title and message to empty as well, so a caller that runs this again after a language
    // change must set both anew. Without a translation the button shows the key str_ok itself.
    void retranslateUi(QDialog* dialog)
    {
        dialog->setWindowTitle(QString());
        label_icon->setText(QString());
        label_title->setText(QString());
        btn_close->setText(QString());
        label_middle->setText(QString());
        btn_ok->setText(QCoreApplication::translate("messageBox", "str_ok", nullptr));
    }
};
