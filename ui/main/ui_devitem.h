/*
 * Builds the child widgets of one list row on a widget the caller supplies and lays them out from
 * left to right. setupUi creates and names the widgets, then sets the column weights, fills the
 * texts through retranslateUi and connects slots by name; the later steps need the objects and
 * names made by the earlier ones. The object keeps bare pointers, while Qt's parent tree under the
 * row owns the widgets and deletes them.
 */
#pragma once
// Form of one receiver row: name, address and the Connect button.
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

// There is no constructor, so the pointers are unusable until setupUi has run, and they dangle
// once the row is destroyed.
class Ui_devItem {
public:
    QHBoxLayout* horizontalLayout_2;
    QHBoxLayout* horizontalLayout;
    QLabel* label;
    QLabel* label_name;
    QLabel* label_ip;
    QWidget* widget;
    QVBoxLayout* verticalLayout;
    QPushButton* btn_connect;
    QLabel* label_2;

    void setupUi(QWidget* row)
    {
        if (row->objectName().isEmpty())
            row->setObjectName(QString::fromUtf8("devItem"));
        row->resize(428, 42);
        horizontalLayout_2 = new QHBoxLayout(row);
        horizontalLayout_2->setObjectName(QString::fromUtf8("horizontalLayout_2"));
        horizontalLayout_2->setSpacing(0);
        horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
        // Created without a parent; the addLayout call near the end hands it to
        // horizontalLayout_2, which then owns it.
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QString::fromUtf8("horizontalLayout"));
        horizontalLayout->setSpacing(0);

        label = new QLabel(row);
        label->setObjectName(QString::fromUtf8("label"));
        horizontalLayout->addWidget(label);

        QFont font;
        font.setFamily(QString::fromUtf8("微软雅黑"));
        label_name = new QLabel(row);
        label_name->setObjectName(QString::fromUtf8("label_name"));
        label_name->setFont(font);
        label_name->setStyleSheet(QString::fromUtf8("color:#333333;"));
        // Receiver names come from the network: never read as rich text.
        label_name->setTextFormat(Qt::PlainText);
        horizontalLayout->addWidget(label_name);

        label_ip = new QLabel(row);
        label_ip->setObjectName(QString::fromUtf8("label_ip"));
        label_ip->setFont(font);
        label_ip->setStyleSheet(QString::fromUtf8("color:#666665;"));
        label_ip->setTextFormat(Qt::PlainText);
        horizontalLayout->addWidget(label_ip);

        widget = new QWidget(row);
        widget->setObjectName(QString::fromUtf8("widget"));
        verticalLayout = new QVBoxLayout(widget);
        verticalLayout->setObjectName(QString::fromUtf8("verticalLayout"));
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 0, 0, 0);
        // The two spacers are at least 72 pixels wide, which sets a floor for this column: its
        // weight alone, 35 of 304 in a 428 pixel row, would give about 49.
        verticalLayout->addItem(new QSpacerItem(72, 2, QSizePolicy::Minimum, QSizePolicy::Expanding));
        btn_connect = new QPushButton(widget);
        btn_connect->setObjectName(QString::fromUtf8("btn_connect"));
        btn_connect->setFont(font);
        btn_connect->setStyleSheet(QString());
        btn_connect->setFlat(false);
        verticalLayout->addWidget(btn_connect);
        verticalLayout->addItem(new QSpacerItem(72, 2, QSizePolicy::Minimum, QSizePolicy::Expanding));
        verticalLayout->setStretch(0, 6);
        verticalLayout->setStretch(1, 35);
        verticalLayout->setStretch(2, 6);
        horizontalLayout->addWidget(widget);

        label_2 = new QLabel(row);
        label_2->setObjectName(QString::fromUtf8("label_2"));
        horizontalLayout->addWidget(label_2);

        // Stretch goes by position, so it is set after the addWidget calls; an index that has no
        // item yet is ignored.
        horizontalLayout->setStretch(0, 8);
        horizontalLayout->setStretch(1, 129);
        horizontalLayout->setStretch(2, 120);
        horizontalLayout->setStretch(3, 35);
        horizontalLayout->setStretch(4, 12);
        horizontalLayout_2->addLayout(horizontalLayout);

        retranslateUi(row);
        QMetaObject::connectSlotsByName(row);
    }

    // Puts placeholders back into label_name and label_ip, so a second call, for instance after a
    // language change, wipes the real name and address until the caller sets them again.
    void retranslateUi(QWidget* row)
    {
        row->setWindowTitle(QCoreApplication::translate("devItem", "devItem", nullptr));
        label->setText(QString());
        label_name->setText(QCoreApplication::translate("devItem", "TextLabel", nullptr));
        label_ip->setText(QCoreApplication::translate("devItem", "TextLabel", nullptr));
        btn_connect->setText(QCoreApplication::translate("devItem", "Connect", nullptr));
        label_2->setText(QString());
    }
};
