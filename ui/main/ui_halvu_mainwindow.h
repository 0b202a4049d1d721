/*
 * Builds the whole widget tree of the main window and leaves its behaviour to the class that uses
 * it. setupUi makes the shell, the title bar and the stacked widget, then calls one method per
 * page; each builds its page without a parent and appends it to stackedWidget, so the call order
 * fixes the page indexes. Static helpers create named widgets, layouts, spacers and style sheets,
 * and lists of weights do most of the sizing. Texts, start pages, tab order and slot connections
 * come last, when all they touch exists.
 */
#pragma once
// Form of the main window: a frameless panel with its own title bar over a
// stack of six pages (receiver list, PIN entry, already connected,
// connected, network lost, moderator permission panel). Sizes are those of
// the 846x640 design; the window rescales them at run time.
#include "ui/main/devicelistview.h"
#include "ui/main/lineedit.h"
#include "ui/main/rotate_widget.h"
#include "ui/windows/clientlistview.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWidget>

// The pointers have no usable value before setupUi and are filled in while it runs. They own
// nothing: widgets and layouts are deleted with the window. Run setupUi once per window, because
// its widgets accept a single layout each.
class Ui_Halvu_MainWindow {
public:
    QWidget* centralwidget;
    QHBoxLayout* horizontalLayout_22;
    QWidget* widget_shadow;
    QVBoxLayout* verticalLayout;
    QHBoxLayout* horizontalLayout_16;
    QWidget* widget_main;
    QVBoxLayout* verticalLayout_3;
    // Title bar.
    QWidget* widget_title_hv;
    QVBoxLayout* verticalLayout_23;
    QHBoxLayout* horizontalLayout;
    QLabel* lab_Title;
    QVBoxLayout* verticalLayout_26;
    QPushButton* btn_controlPanel;
    QVBoxLayout* verticalLayout_24;
    QPushButton* btn_exclusive;
    QVBoxLayout* verticalLayout_21;
    QPushButton* btn_min;
    QVBoxLayout* verticalLayout_22;
    QPushButton* btn_close;
    // Body and page stack.
    QWidget* widget_body;
    QVBoxLayout* verticalLayout_4;
    // Pages are addressed by index, and the index is the position of the page's setup call in
    // setupUi. Code that switches pages depends on that order.
    QStackedWidget* stackedWidget;
    // Page 0: receiver list.
    QWidget* page_deviceList;
    QVBoxLayout* verticalLayout_page_deviceList;
    QHBoxLayout* horizontalLayout_37;
    QWidget* widget_6;
    QVBoxLayout* verticalLayout_widget_6;
    QWidget* widget_7;
    QHBoxLayout* horizontalLayout_widget_7;
    QPushButton* pushButton_setting;
    QVBoxLayout* verticalLayout_18;
    QHBoxLayout* horizontalLayout_14;
    QLabel* label_deviceList;
    QPushButton* pushButton_refresh;
    // Index 0 holds the list and index 1 the "searching" text; the order of the two addWidget
    // calls decides this.
    QStackedWidget* stackedWidget_deviceList;
    QWidget* page_13;
    QHBoxLayout* horizontalLayout_page_13;
    DeviceListView* listWidget_deviceList;
    QWidget* page_14;
    QVBoxLayout* verticalLayout_page_14;
    QLabel* label_deviceList_3;
    QHBoxLayout* horizontalLayout_36;
    QVBoxLayout* verticalLayout_17;
    QPushButton* pushButton_pinCode;
    QHBoxLayout* horizontalLayout_35;
    QHBoxLayout* horizontalLayout_15;
    QLabel* label_wifi_3;
    QLabel* label_dek_4;
    // Page 1: PIN entry.
    QWidget* page_2;
    QVBoxLayout* verticalLayout_page_2;
    QHBoxLayout* horizontalLayout_2;
    QLabel* label_wifi;
    QLabel* label_dek_2;
    QHBoxLayout* horizontalLayout_3;
    QLabel* label_3;
    QHBoxLayout* horizontalLayout_18;
    QLabel* label_connect_msg;
    // A gap between the message and the spinner. As a widget it can be hidden from code, which a
    // spacer item cannot.
    QWidget* widget_fill;
    QWidget* widget_loadinglayout;
    QVBoxLayout* verticalLayout_loading;
    Rotate_Widget* widget_loading;
    QHBoxLayout* horizontalLayout_17;
    // First of the six code fields, and the one that Tab or a click can reach.
    LineEdit* lineEdit_01;
    LineEdit* lineEdit_02;
    LineEdit* lineEdit_03;
    LineEdit* lineEdit_04;
    LineEdit* lineEdit_05;
    LineEdit* lineEdit_06;
    QLabel* label_connect_error;
    QHBoxLayout* horizontalLayout_38;
    QPushButton* pushButton_return;
    // Page 2: already connected.
    QWidget* page_3;
    QVBoxLayout* verticalLayout_page_3;
    QHBoxLayout* horizontalLayout_4;
    QLabel* label_wifi_2;
    QLabel* label_dek_3;
    QHBoxLayout* horizontalLayout_5;
    QLabel* label;
    QLabel* label_Already_connect;
    QLabel* label_connect_device;
    QHBoxLayout* horizontalLayout_6;
    QPushButton* btn_disconnect;
    // Page 3: connected.
    QWidget* page_4;
    QHBoxLayout* horizontalLayout_page_4;
    QVBoxLayout* verticalLayout_7;
    QHBoxLayout* horizontalLayout_7;
    QLabel* label_7;
    QLabel* label_Already_connect_2;
    QLabel* label_connect_device_2;
    QHBoxLayout* horizontalLayout_8;
    QPushButton* btn_disconnect_small;
    QWidget* widget_Page4_right;
    QVBoxLayout* verticalLayout_Page4_right;
    QLabel* label_mirror;
    QHBoxLayout* horizontalLayout_10;
    QLabel* label_11;
    // Index 0 shows the four action buttons, index 1 the pause and stop buttons.
    QStackedWidget* stackedWidget_mirrorBtns;
    QWidget* page;
    QVBoxLayout* verticalLayout_page;
    QWidget* widget_btns;
    QHBoxLayout* horizontalLayout_widget_btns;
    QWidget* widget_9;
    QHBoxLayout* horizontalLayout_widget_9;
    QWidget* widget_10;
    QVBoxLayout* verticalLayout_widget_10;
    QWidget* widget_8;
    QHBoxLayout* horizontalLayout_widget_8;
    QPushButton* btn_mirror;
    QWidget* castSourceWidget;
    QHBoxLayout* horizontalLayout_castSource;
    QLabel* label_source;
    QPushButton* btn_mirror_select_text;
    QPushButton* btn_mirror_select;
    QPushButton* btn_anno;
    QWidget* widget_11;
    QVBoxLayout* verticalLayout_widget_11;
    QPushButton* btn_preview;
    QPushButton* btn_downloads;
    QWidget* page_6;
    QHBoxLayout* horizontalLayout_page_6;
    QPushButton* pushButton_mirrorSwitch;
    QPushButton* pushButton_mirrorStop;
    QHBoxLayout* horizontalLayout_20;
    QLabel* label_toast;
    // Page 4: network lost.
    QWidget* page_5;
    QVBoxLayout* verticalLayout_page_5;
    QHBoxLayout* horizontalLayout_12;
    QLabel* label_12;
    QLabel* label_disconnect_network;
    QLabel* label_tip;
    // Page 5: moderator permission panel.
    QWidget* page_controlPanel;
    QVBoxLayout* verticalLayout_controlPanel;
    QHBoxLayout* horizontalLayout_24;
    QVBoxLayout* verticalLayout_2;
    QHBoxLayout* horizontalLayout_21;
    QLabel* label_panelTitle;
    QLabel* label_connectStatus;
    QFrame* line_permission_to_list;
    QWidget* widget;
    QHBoxLayout* horizontalLayout_widget;
    QWidget* widget_2;
    // This layout and those of widget_3, widget_4 and widget_5 are created inside buttonCell,
    // which returns just the cell; setupControlPanelPage reads them back from the cells
    // afterwards.
    QVBoxLayout* verticalLayout_widget_2;
    QPushButton* btn_touchEnable_all;
    QWidget* widget_3;
    QVBoxLayout* verticalLayout_widget_3;
    QPushButton* btn_touchDis_all;
    QFrame* line;
    QWidget* widget_4;
    QVBoxLayout* verticalLayout_widget_4;
    QPushButton* btn_annoEnable_all;
    QWidget* widget_5;
    QVBoxLayout* verticalLayout_widget_5;
    QPushButton* btn_annoDis_all;
    ClientListView* listWidget_clientList;
    QHBoxLayout* horizontalLayout_23;
    QPushButton* pushButton_panelReturn;
    QPushButton* pushButton_panelReturn2;

    // ---- helpers -------------------------------------------------------
    static QString yahei() { return QString::fromUtf8("微软雅黑"); }
    // Horizontal filler. Its width may shrink to 0 or grow, so w is a mere preference once weights
    // are set, while h is a minimum height for the row.
    static QSpacerItem* hs(int w = 40, int h = 20) { return new QSpacerItem(w, h, QSizePolicy::Expanding, QSizePolicy::Minimum); }
    // Vertical filler, with the roles swapped: h gives way and w is a minimum width for the
    // column.
    static QSpacerItem* vs(int w = 20, int h = 40) { return new QSpacerItem(w, h, QSizePolicy::Minimum, QSizePolicy::Expanding); }
    // Creates a named layout in one of two ways. With an owner it becomes that widget's layout at
    // once; with a null owner it is free, and the caller must pass it to addLayout, which takes
    // ownership.
    template <class L>
    static L* box(QWidget* owner, const char* name, int spacing, bool zeroMargins)
    {
        L* l = owner ? new L(owner) : new L();
        l->setObjectName(QString::fromUtf8(name));
        // A negative spacing leaves the value unset, so the layout inherits it from its parent
        // layout or from the style. Zero is a real setting and means no gap.
        if (spacing >= 0)
            l->setSpacing(spacing);
        // Margins need clearing just for a layout that sits directly on a widget, where the style
        // supplies them. A nested layout starts with none, which is why the calls with a null
        // owner pass false.
        if (zeroMargins)
            l->setContentsMargins(0, 0, 0, 0);
        return l;
    }
    // Works for widget types whose constructor takes just the parent. The name is more than a
    // label: style sheet selectors such as #widget_shadow and the slot connection by name at the
    // end of setupUi both look it up, so renaming a widget can break either without a compile
    // error.
    template <class W>
    static W* make(QWidget* parent, const char* name)
    {
        W* w = new W(parent);
        w->setObjectName(QString::fromUtf8(name));
        return w;
    }
    // Assigns weights by position, counting spacers and nested layouts as items too, so it must
    // run after the last add call. Values beyond the last item are ignored without a message, and
    // items without a value keep 0. For {100, 190, 100} the middle item gets 190 of 390 parts,
    // unless its minimum or maximum size says otherwise.
    static void stretches(QBoxLayout* l, std::initializer_list<int> s)
    {
        int i = 0;
        for (int v : s)
            l->setStretch(i++, v);
    }
    // Replaces the widget's size policy and sets both stretch factors to 0, so the weights of the
    // layout decide. This matters most for push buttons: their own vertical policy is Fixed, and
    // they would otherwise keep their hint height instead of filling their cell.
    static void policy(QWidget* w, QSizePolicy::Policy h, QSizePolicy::Policy v)
    {
        QSizePolicy p(h, v);
        p.setHorizontalStretch(0);
        p.setVerticalStretch(0);
        // A new policy starts with this flag off, so it is copied from the widget; a label with
        // wrapped text relies on it.
        p.setHeightForWidth(w->sizePolicy().hasHeightForWidth());
        w->setSizePolicy(p);
    }
    // Sets just what is asked for. An empty family, a size of 0 or less, or a negative weight
    // leaves that attribute unset, and the widget goes on inheriting it from its parent or the
    // application. So font(w, yahei(), -1) changes the family alone.
    static void font(QWidget* w, const QString& family, int points, int weight = -1)
    {
        QFont f;
        if (!family.isEmpty())
            f.setFamily(family);
        if (points > 0)
            f.setPointSize(points);
        // Weights use the 0 to 99 scale, where 50 is normal and 75 bold. setBold stores a weight
        // of its own, so setWeight has to follow it for the exact number to stay.
        if (weight >= 0) {
            f.setBold(weight >= 75);
            f.setWeight(weight);
        }
        w->setFont(f);
    }
    // A push button whose look is one picture per state.
    static QString stateImages(const char* property, const char* normal, const char* hover, const char* pressed,
                               const char* disabled, bool radius = true)
    {
        // The property name goes into each rule. With "border-image" the picture is stretched over
        // the whole button; with "image" it is drawn inside the content area. Names and paths are
        // read as Latin-1, so keep other characters out of them.
        const QString p = QString::fromLatin1(property);
        // The normal rule is written in every case, so this path must not be null. For "image" and
        // a picture n.png it reads QPushButton{border-radius:0px;image:url(n.png);}, and with
        // radius false the border-radius part drops out.
        QString s = QStringLiteral("QPushButton{") + (radius ? QStringLiteral("border-radius:0px;") : QString()) + p +
                    QStringLiteral(":url(") + QString::fromLatin1(normal) + QStringLiteral(");}");
        // A null path leaves out the rule for that state, and the button keeps its normal picture
        // there. The order counts: a pressed button is normally hovered too, and of two rules that
        // match equally the later one wins, so pressed has to come after hover.
        if (hover)
            s += QStringLiteral("QPushButton:hover{") + p + QStringLiteral(":url(") + QString::fromLatin1(hover) + QStringLiteral(");}");
        if (pressed)
            s += QStringLiteral("QPushButton:pressed{") + p + QStringLiteral(":url(") + QString::fromLatin1(pressed) + QStringLiteral(");}");
        if (disabled)
            s += QStringLiteral("QPushButton:disabled{") + p + QStringLiteral(":url(") + QString::fromLatin1(disabled) + QStringLiteral(");}");
        return s;
    }
    // The picture is stretched to the label's size without keeping its proportions, so the weights
    // around the label have to match the shape of the image. A path that cannot be loaded gives an
    // empty label and no error.
    static QLabel* picture(QWidget* parent, const char* name, const char* path)
    {
        QLabel* l = make<QLabel>(parent, name);
        l->setPixmap(QPixmap(QString::fromUtf8(path)));
        l->setScaledContents(true);
        return l;
    }
    // Equal minimum and maximum sizes pin the button at 32 by 32, whatever weight its layout has
    // in the title bar.
    static QPushButton* titleButton(QWidget* parent, const char* name, const QString& style)
    {
        QPushButton* b = make<QPushButton>(parent, name);
        policy(b, QSizePolicy::Preferred, QSizePolicy::Preferred);
        b->setMinimumSize(QSize(32, 32));
        b->setMaximumSize(QSize(32, 32));
        b->setStyleSheet(style);
        b->setFlat(true);
        return b;
    }
    // Wraps the button between two spacers so that it stays in the middle of the bar. In the 54
    // pixel strip its weight would give 54 * 190 / 390, about 26 pixels; the 32 pixel minimum
    // wins, and the remaining 22 are split into 11 above and 11 below. The result has no parent,
    // so the caller must add it to a layout.
    static QVBoxLayout* centred(QPushButton* b, const char* name)
    {
        QVBoxLayout* l = box<QVBoxLayout>(nullptr, name, 0, false);
        l->addItem(vs());
        l->addWidget(b);
        l->addItem(vs());
        stretches(l, {100, 190, 100});
        return l;
    }
    // Unlike titleButton it sets no size limits, so the button fills the cell its layout gives it;
    // callers add a minimum height where they need one.
    static QPushButton* styledButton(QWidget* parent, const char* name, const QString& style)
    {
        QPushButton* b = make<QPushButton>(parent, name);
        policy(b, QSizePolicy::Preferred, QSizePolicy::Preferred);
        b->setStyleSheet(style);
        return b;
    }
    // One field of the code. The Expanding vertical policy lets it fill the height of its row. The
    // focus policy is a parameter because just the first field is reachable by Tab or mouse.
    static LineEdit* digit(QWidget* parent, const char* name, bool bold, Qt::FocusPolicy focus, int maxLength)
    {
        LineEdit* e = make<LineEdit>(parent, name);
        policy(e, QSizePolicy::Preferred, QSizePolicy::Expanding);
        font(e, yahei(), 14, bold ? 75 : 50);
        e->setCursor(QCursor(Qt::IBeamCursor));
        e->setFocusPolicy(focus);
        e->setMaxLength(maxLength);
        return e;
    }
    // Returns the cell and hands the button back through the reference, so the member passed as
    // button is set by this call. The weights 5 + 30 + 5 add up to the 40 that the permission row
    // has in verticalLayout_2, which makes the button about 30 pixels high.
    static QWidget* buttonCell(QWidget* parent, const char* name, const char* layoutName, QPushButton*& button,
                               const char* buttonName, const QString& style)
    {
        QWidget* cell = make<QWidget>(parent, name);
        QVBoxLayout* l = box<QVBoxLayout>(cell, layoutName, 0, true);
        l->addItem(vs());
        button = make<QPushButton>(cell, buttonName);
        policy(button, QSizePolicy::Preferred, QSizePolicy::Preferred);
        font(button, yahei(), -1);
        button->setStyleSheet(style);
        button->setIconSize(QSize(24, 24));
        l->addWidget(button);
        l->addItem(vs());
        stretches(l, {5, 30, 5});
        return cell;
    }

    // ---- the tree --------------------------------------------------------
    void setupUi(QMainWindow* window)
    {
        // A name the caller has already set is kept, since its style sheets may select by it.
        if (window->objectName().isEmpty())
            window->setObjectName(QString::fromUtf8("Halvu_MainWindow"));
        window->resize(846, 640);

        centralwidget = make<QWidget>(window, "centralwidget");
        horizontalLayout_22 = box<QHBoxLayout>(centralwidget, "horizontalLayout_22", 0, true);
        widget_shadow = make<QWidget>(centralwidget, "widget_shadow");
        // The selector limits the shadow picture to this one widget; without it the children would
        // inherit the image. It matches widget_shadow as a descendant of a QWidget, a role that
        // centralwidget fills.
        widget_shadow->setStyleSheet(QString::fromUtf8("QWidget #widget_shadow {border-image:url(:/res/bg_shadow.png);}"));
        verticalLayout = box<QVBoxLayout>(widget_shadow, "verticalLayout", 0, true);
        verticalLayout->addItem(vs(20, 19));
        horizontalLayout_16 = box<QHBoxLayout>(nullptr, "horizontalLayout_16", 0, false);
        widget_main = make<QWidget>(widget_shadow, "widget_main");
        widget_main->setStyleSheet(QString());
        verticalLayout_3 = box<QVBoxLayout>(widget_main, "verticalLayout_3", 0, true);

        // Needs widget_main, its parent. Unlike the page methods it does not insert its result, so
        // the addWidget call that follows belongs to it.
        setupTitle();
        verticalLayout_3->addWidget(widget_title_hv);

        widget_body = make<QWidget>(widget_main, "widget_body");
        widget_body->setStyleSheet(QString());
        verticalLayout_4 = box<QVBoxLayout>(widget_body, "verticalLayout_4", 0, true);
        stackedWidget = make<QStackedWidget>(widget_body, "stackedWidget");
        // Each of the six calls appends one page, which gives them indexes 0 to 5 in this order.
        // Swapping two calls changes which page an index means, here and in the code that switches
        // pages. stackedWidget has to exist before the first one.
        setupDeviceListPage();
        setupPinPage();
        setupAlreadyConnectedPage();
        setupConnectedPage();
        setupNetworkLostPage();
        setupControlPanelPage();
        verticalLayout_4->addWidget(stackedWidget);
        verticalLayout_3->addWidget(widget_body);
        // The title bar's fixed height of 54 overrides its weight: 25 of 279 parts of about 596
        // pixels would be 53. The body receives the rest, about 542 at design size.
        stretches(verticalLayout_3, {25, 254});

        horizontalLayout_16->addWidget(widget_main);
        horizontalLayout_16->addItem(hs());
        // The filler is on the right side only. In an 846 pixel window the panel gets 846 * 802 /
        // 824, about 823 pixels, and the strip beside it about 23.
        stretches(horizontalLayout_16, {802, 22});
        verticalLayout->addLayout(horizontalLayout_16);
        verticalLayout->addItem(vs(20, 19));
        // 22 + 602 + 22 is 646, so in a 640 pixel window the panel is about 596 high, with nearly
        // 22 above and below it.
        stretches(verticalLayout, {22, 602, 22});
        horizontalLayout_22->addWidget(widget_shadow);

        // The window takes ownership of the tree here. The pages joined it through stackedWidget,
        // so from now on all widgets share one window, which setTabOrder requires of its
        // arguments.
        window->setCentralWidget(centralwidget);
        QWidget::setTabOrder(lineEdit_01, btn_disconnect);
        QWidget::setTabOrder(btn_disconnect, btn_disconnect_small);

        retranslateUi(window);

        // The start pages are chosen before the slots are connected, so the currentChanged signals
        // sent here do not reach slots that are connected by name. Index 3 is the connected page;
        // the owner moves to another one if that does not fit the state.
        stackedWidget->setCurrentIndex(3);
        stackedWidget_deviceList->setCurrentIndex(0);
        stackedWidget_mirrorBtns->setCurrentIndex(0);

        // Has to stay last: it walks the finished tree and matches object names with slots of the
        // window called on_<name>_<signal>, so a widget created or named later would be left out.
        QMetaObject::connectSlotsByName(window);
    }

    // Builds the strip as one row: title text, permission button, then full screen, minimise and
    // close with fillers between them. Each button sits in its own centring column. widget_main
    // must exist already.
    void setupTitle()
    {
        widget_title_hv = make<QWidget>(widget_main, "widget_title_hv");
        // Equal minimum and maximum heights fix the bar at 54, so resizing the window changes just
        // the page area. 16777215 is Qt's largest widget size and means no limit on the width.
        widget_title_hv->setMinimumSize(QSize(0, 54));
        widget_title_hv->setMaximumSize(QSize(16777215, 54));
        verticalLayout_23 = box<QVBoxLayout>(widget_title_hv, "verticalLayout_23", 0, true);
        horizontalLayout = box<QHBoxLayout>(nullptr, "horizontalLayout", 0, false);
        horizontalLayout->addItem(hs(25, 20));
        lab_Title = make<QLabel>(widget_title_hv, "lab_Title");
        font(lab_Title, yahei(), 11);
        horizontalLayout->addWidget(lab_Title);
        btn_controlPanel = titleButton(widget_title_hv, "btn_controlPanel",
                                       stateImages("image", ":/res/ic_permission_02_normal.png", nullptr,
                                                   ":/res/ic_permission_02_pressed.png",
                                                   ":/res/ic_permission_02_disabled.png"));
        btn_controlPanel->setIconSize(QSize(24, 24));
        verticalLayout_26 = centred(btn_controlPanel, "verticalLayout_26");
        horizontalLayout->addLayout(verticalLayout_26);
        horizontalLayout->addItem(hs());
        btn_exclusive = titleButton(widget_title_hv, "btn_exclusive",
                                    stateImages("border-image", ":/res/ic_full_02_normal.png", nullptr,
                                                ":/res/ic_full_02_pressed.png", ":/res/ic_full_02_disabled.png"));
        verticalLayout_24 = centred(btn_exclusive, "verticalLayout_24");
        horizontalLayout->addLayout(verticalLayout_24);
        horizontalLayout->addItem(hs());
        btn_min = titleButton(widget_title_hv, "btn_min",
                              stateImages("border-image", ":/res/min-normal.png", ":/res/min-hover.png",
                                          ":/res/min-click.png", nullptr));
        verticalLayout_21 = centred(btn_min, "verticalLayout_21");
        horizontalLayout->addLayout(verticalLayout_21);
        horizontalLayout->addItem(hs());
        // Built by hand with the same policy, size and flat look as titleButton, plus two explicit
        // settings. A new button size has to be entered here as well as in that helper.
        btn_close = make<QPushButton>(widget_title_hv, "btn_close");
        btn_close->setEnabled(true);
        policy(btn_close, QSizePolicy::Preferred, QSizePolicy::Preferred);
        btn_close->setMinimumSize(QSize(32, 32));
        btn_close->setMaximumSize(QSize(32, 32));
        btn_close->setAutoFillBackground(false);
        btn_close->setStyleSheet(stateImages("border-image", ":/res/x-normal.png", ":/res/x-hover.png",
                                             ":/res/x-click.png", nullptr));
        btn_close->setFlat(true);
        verticalLayout_22 = centred(btn_close, "verticalLayout_22");
        horizontalLayout->addLayout(verticalLayout_22);
        horizontalLayout->addItem(hs());
        // Ten weights for ten items. The title's 352 of 434 parts takes most of the width. A
        // button column's 10 parts would be about 19 pixels of 823, so the fixed 32 pixel buttons
        // decide the column's width instead.
        stretches(horizontalLayout, {10, 352, 10, 8, 10, 8, 10, 8, 10, 8});
        verticalLayout_23->addLayout(horizontalLayout);
    }

    // Builds page 0 as two columns: the settings button at the lower left and, next to it, the
    // heading with refresh, the list and the code button. The list area is a small stack of its
    // own, so the "searching" text can replace the list without moving the rest.
    void setupDeviceListPage()
    {
        // Created without a parent; the addWidget call at the end of the method gives it one. A
        // return before that call would leave the page outside the window.
        page_deviceList = make<QWidget>(nullptr, "page_deviceList");
        verticalLayout_page_deviceList = box<QVBoxLayout>(page_deviceList, "verticalLayout_page_deviceList", 0, true);
        horizontalLayout_37 = box<QHBoxLayout>(nullptr, "horizontalLayout_37", 0, false);
        horizontalLayout_37->addItem(hs());

        widget_6 = make<QWidget>(page_deviceList, "widget_6");
        verticalLayout_widget_6 = box<QVBoxLayout>(widget_6, "verticalLayout_widget_6", 0, true);
        verticalLayout_widget_6->addItem(vs(20, 506));
        widget_7 = make<QWidget>(widget_6, "widget_7");
        horizontalLayout_widget_7 = box<QHBoxLayout>(widget_7, "horizontalLayout_widget_7", 0, true);
        pushButton_setting = make<QPushButton>(widget_7, "pushButton_setting");
        policy(pushButton_setting, QSizePolicy::Preferred, QSizePolicy::Preferred);
        font(pushButton_setting, QString(), 9);
        pushButton_setting->setStyleSheet(QString::fromUtf8(
            "background:none;border-radius:0px;border-image:url(:/res/main_setting_btn_normal.png);"));
        pushButton_setting->setFlat(false);
        horizontalLayout_widget_7->addWidget(pushButton_setting);
        verticalLayout_widget_6->addWidget(widget_7);
        verticalLayout_widget_6->addItem(vs());
        // Keeps the button near the bottom. In a page of about 542 pixels, 28 of 516 parts make it
        // 29 pixels high with 23 below it; the 506 asked for by the upper spacer is just a
        // preference that the weights override.
        stretches(verticalLayout_widget_6, {466, 28, 22});
        horizontalLayout_37->addWidget(widget_6);
        horizontalLayout_37->addItem(hs());

        verticalLayout_18 = box<QVBoxLayout>(nullptr, "verticalLayout_18", 0, false);
        verticalLayout_18->addItem(vs());
        horizontalLayout_14 = box<QHBoxLayout>(nullptr, "horizontalLayout_14", 0, false);
        horizontalLayout_14->addItem(hs());
        label_deviceList = make<QLabel>(page_deviceList, "label_deviceList");
        font(label_deviceList, yahei(), 13);
        label_deviceList->setStyleSheet(QString::fromUtf8("color:#1882DD;"));
        horizontalLayout_14->addWidget(label_deviceList);
        horizontalLayout_14->addItem(hs());
        pushButton_refresh = make<QPushButton>(page_deviceList, "pushButton_refresh");
        policy(pushButton_refresh, QSizePolicy::Preferred, QSizePolicy::Preferred);
        pushButton_refresh->setLayoutDirection(Qt::RightToLeft);
        pushButton_refresh->setStyleSheet(QString::fromUtf8("border-image:url(:/res/refresh.png);"));
        pushButton_refresh->setIconSize(QSize(12, 48));
        horizontalLayout_14->addWidget(pushButton_refresh);
        stretches(horizontalLayout_14, {142, 32, 127, 12});
        verticalLayout_18->addLayout(horizontalLayout_14);
        verticalLayout_18->addItem(vs());

        stackedWidget_deviceList = make<QStackedWidget>(page_deviceList, "stackedWidget_deviceList");
        stackedWidget_deviceList->setStyleSheet(QString());
        page_13 = make<QWidget>(nullptr, "page_13");
        horizontalLayout_page_13 = box<QHBoxLayout>(page_13, "horizontalLayout_page_13", 0, true);
        listWidget_deviceList = new DeviceListView(page_13);
        listWidget_deviceList->setObjectName(QString::fromUtf8("listWidget_deviceList"));
        listWidget_deviceList->setStyleSheet(QString::fromUtf8("QListWidget{border:1px solid rgb(224, 240, 255);  }"));
        horizontalLayout_page_13->addWidget(listWidget_deviceList);
        // First in, so the list has index 0, the one setupUi selects; page_14 follows as index 1.
        stackedWidget_deviceList->addWidget(page_13);
        page_14 = make<QWidget>(nullptr, "page_14");
        // One of the few layouts that keep the style's spacing and margins, as -1 and false leave
        // both unset.
        verticalLayout_page_14 = box<QVBoxLayout>(page_14, "verticalLayout_page_14", -1, false);
        label_deviceList_3 = make<QLabel>(page_14, "label_deviceList_3");
        label_deviceList_3->setAlignment(Qt::AlignCenter);
        verticalLayout_page_14->addWidget(label_deviceList_3);
        stackedWidget_deviceList->addWidget(page_14);
        verticalLayout_18->addWidget(stackedWidget_deviceList);
        verticalLayout_18->addItem(vs());

        horizontalLayout_36 = box<QHBoxLayout>(nullptr, "horizontalLayout_36", 7, false);
        horizontalLayout_36->addItem(hs());
        verticalLayout_17 = box<QVBoxLayout>(nullptr, "verticalLayout_17", 0, false);
        pushButton_pinCode = make<QPushButton>(page_deviceList, "pushButton_pinCode");
        policy(pushButton_pinCode, QSizePolicy::Preferred, QSizePolicy::Preferred);
        font(pushButton_pinCode, yahei(), 12);
        pushButton_pinCode->setStyleSheet(QString::fromUtf8(
            "QPushButton{border:0px groove gray;color: rgb(255, 255, 255);background-color: #1882DD;"
            "border-color: #1882DD;border-radius:20px;}QPushButton:pressed{background-color: #D0D0D0;}"));
        pushButton_pinCode->setCheckable(false);
        verticalLayout_17->addWidget(pushButton_pinCode);
        verticalLayout_17->addItem(vs());
        horizontalLayout_35 = box<QHBoxLayout>(nullptr, "horizontalLayout_35", 0, false);
        horizontalLayout_35->addItem(hs());
        horizontalLayout_15 = box<QHBoxLayout>(nullptr, "horizontalLayout_15", 0, false);
        horizontalLayout_15->addItem(hs());
        label_wifi_3 = make<QLabel>(page_deviceList, "label_wifi_3");
        policy(label_wifi_3, QSizePolicy::Preferred, QSizePolicy::Preferred);
        label_wifi_3->setMinimumSize(QSize(26, 0));
        label_wifi_3->setStyleSheet(QString::fromUtf8("image:url(:/res/wifi.png);"));
        label_wifi_3->setScaledContents(false);
        label_wifi_3->setAlignment(Qt::AlignCenter);
        horizontalLayout_15->addWidget(label_wifi_3);
        label_dek_4 = make<QLabel>(page_deviceList, "label_dek_4");
        label_dek_4->setMinimumSize(QSize(100, 0));
        font(label_dek_4, yahei(), -1);
        label_dek_4->setStyleSheet(QString::fromUtf8("color: rgb(92, 110, 138);"));
        label_dek_4->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
        horizontalLayout_15->addWidget(label_dek_4);
        horizontalLayout_15->addItem(hs());
        // The two 1000s make the fillers take nearly all the spare width. At usual window sizes
        // the labels' own shares are far smaller than their minimum widths, so icon and text stay
        // at 26 and 100 pixels, side by side in the middle.
        stretches(horizontalLayout_15, {1000, 15, 35, 1000});
        horizontalLayout_35->addLayout(horizontalLayout_15);
        horizontalLayout_35->addItem(hs());
        stretches(horizontalLayout_35, {16, 51, 16});
        verticalLayout_17->addLayout(horizontalLayout_35);
        stretches(verticalLayout_17, {20, 9, 15});
        horizontalLayout_36->addLayout(verticalLayout_17);
        horizontalLayout_36->addItem(hs());
        verticalLayout_18->addLayout(horizontalLayout_36);
        // The list is the fourth item: 163 of 257 parts, about 344 pixels of a 542 pixel page.
        stretches(verticalLayout_18, {8, 12, 7, 163, 18, 49});
        horizontalLayout_37->addLayout(verticalLayout_18);
        horizontalLayout_37->addItem(hs());
        // The main column gets 315 of 395 parts, and the narrow one with the settings button gets
        // 10.
        stretches(horizontalLayout_37, {15, 10, 15, 315, 40});
        verticalLayout_page_deviceList->addLayout(horizontalLayout_37);
        stackedWidget->addWidget(page_deviceList);
    }

    // Builds page 1 from top to bottom: network line, picture, message with spinner, six code
    // fields, error text and return button. It sets up no validation or focus movement; the fields
    // are just created with their limits, and the code that uses them does the rest.
    void setupPinPage()
    {
        page_2 = make<QWidget>(nullptr, "page_2");
        verticalLayout_page_2 = box<QVBoxLayout>(page_2, "verticalLayout_page_2", 0, true);
        verticalLayout_page_2->addItem(vs(20, 11));

        horizontalLayout_2 = box<QHBoxLayout>(nullptr, "horizontalLayout_2", 0, false);
        horizontalLayout_2->addItem(hs());
        label_wifi = make<QLabel>(page_2, "label_wifi");
        label_wifi->setStyleSheet(QString::fromUtf8("border-image:url(:/res/wifi.png);"));
        label_wifi->setScaledContents(false);
        label_wifi->setAlignment(Qt::AlignCenter);
        horizontalLayout_2->addWidget(label_wifi);
        horizontalLayout_2->addItem(hs());
        label_dek_2 = make<QLabel>(page_2, "label_dek_2");
        font(label_dek_2, yahei(), -1);
        label_dek_2->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
        horizontalLayout_2->addWidget(label_dek_2);
        horizontalLayout_2->addItem(hs());
        stretches(horizontalLayout_2, {20, 40, 7, 100, 657});
        verticalLayout_page_2->addLayout(horizontalLayout_2);
        verticalLayout_page_2->addItem(vs(20, 13));

        horizontalLayout_3 = box<QHBoxLayout>(nullptr, "horizontalLayout_3", 0, false);
        horizontalLayout_3->addItem(hs());
        label_3 = picture(page_2, "label_3", ":/res/ic_device_pc.png");
        horizontalLayout_3->addWidget(label_3);
        horizontalLayout_3->addItem(hs());
        stretches(horizontalLayout_3, {293, 213, 293});
        verticalLayout_page_2->addLayout(horizontalLayout_3);

        horizontalLayout_18 = box<QHBoxLayout>(nullptr, "horizontalLayout_18", 0, false);
        horizontalLayout_18->addItem(hs());
        label_connect_msg = make<QLabel>(page_2, "label_connect_msg");
        font(label_connect_msg, yahei(), 9);
        label_connect_msg->setAlignment(Qt::AlignCenter);
        horizontalLayout_18->addWidget(label_connect_msg);
        widget_fill = make<QWidget>(page_2, "widget_fill");
        horizontalLayout_18->addWidget(widget_fill);
        // Spinner and spacers sit in one widget, so a single setVisible call shows or hides them
        // together. The column keeps the style's margins, as its last argument is false.
        widget_loadinglayout = make<QWidget>(page_2, "widget_loadinglayout");
        verticalLayout_loading = box<QVBoxLayout>(widget_loadinglayout, "verticalLayout_loading", 0, false);
        verticalLayout_loading->addItem(vs());
        widget_loading = new Rotate_Widget(widget_loadinglayout);
        widget_loading->setObjectName(QString::fromUtf8("widget_loading"));
        widget_loading->setMinimumSize(QSize(28, 28));
        verticalLayout_loading->addWidget(widget_loading);
        verticalLayout_loading->addItem(vs());
        stretches(verticalLayout_loading, {34, 18, 34});
        horizontalLayout_18->addWidget(widget_loadinglayout);
        horizontalLayout_18->addItem(hs());
        // Equal 373s on both sides centre the group of message, gap and spinner. The five weights
        // add up to 802, the panel's own weight, so each is close to a pixel width.
        stretches(horizontalLayout_18, {373, 20, 16, 20, 373});
        verticalLayout_page_2->addLayout(horizontalLayout_18);

        horizontalLayout_17 = box<QHBoxLayout>(nullptr, "horizontalLayout_17", 0, false);
        horizontalLayout_17->addItem(hs(18, 28));
        // The starting point of code entry. The other five fields use Qt::NoFocus, so neither Tab
        // nor a click reaches them and the cursor has to be moved there by code. The first two
        // fields accept two characters and the last four accept one.
        lineEdit_01 = digit(page_2, "lineEdit_01", false, Qt::StrongFocus, 2);
        lineEdit_01->setLayoutDirection(Qt::LeftToRight);
        horizontalLayout_17->addWidget(lineEdit_01);
        horizontalLayout_17->addItem(hs(18, 28));
        lineEdit_02 = digit(page_2, "lineEdit_02", false, Qt::NoFocus, 2);
        horizontalLayout_17->addWidget(lineEdit_02);
        horizontalLayout_17->addItem(hs(18, 28));
        lineEdit_03 = digit(page_2, "lineEdit_03", true, Qt::NoFocus, 1);
        horizontalLayout_17->addWidget(lineEdit_03);
        horizontalLayout_17->addItem(hs(18, 28));
        lineEdit_04 = digit(page_2, "lineEdit_04", false, Qt::NoFocus, 1);
        horizontalLayout_17->addWidget(lineEdit_04);
        horizontalLayout_17->addItem(hs(18, 28));
        lineEdit_05 = digit(page_2, "lineEdit_05", false, Qt::NoFocus, 1);
        horizontalLayout_17->addWidget(lineEdit_05);
        horizontalLayout_17->addItem(hs(18, 28));
        lineEdit_06 = digit(page_2, "lineEdit_06", false, Qt::NoFocus, 1);
        horizontalLayout_17->addWidget(lineEdit_06);
        horizontalLayout_17->addItem(hs(18, 28));
        // Thirteen weights: a filler, then six pairs of field and filler. They add up to 800, so a
        // field is about 45 pixels wide in the 823 pixel panel. The equal 193s at the ends keep
        // the row centred; adding a field means adding two numbers here.
        stretches(horizontalLayout_17, {193, 44, 30, 44, 30, 44, 30, 44, 30, 44, 30, 44, 193});
        verticalLayout_page_2->addLayout(horizontalLayout_17);

        label_connect_error = make<QLabel>(page_2, "label_connect_error");
        font(label_connect_error, yahei(), 10);
        label_connect_error->setAlignment(Qt::AlignCenter);
        // The error line shares the column with the other rows and nothing here hides it, so its
        // standard text shows until the owner hides or clears it.
        verticalLayout_page_2->addWidget(label_connect_error);
        verticalLayout_page_2->addItem(vs(20, 127));

        horizontalLayout_38 = box<QHBoxLayout>(nullptr, "horizontalLayout_38", 0, false);
        pushButton_return = make<QPushButton>(page_2, "pushButton_return");
        policy(pushButton_return, QSizePolicy::Preferred, QSizePolicy::Preferred);
        pushButton_return->setMinimumSize(QSize(92, 92));
        pushButton_return->setStyleSheet(
            stateImages("border-image", ":/res/return.png", nullptr, ":/res/return-pressed.png", nullptr, false));
        pushButton_return->setFlat(false);
        horizontalLayout_38->addWidget(pushButton_return);
        horizontalLayout_38->addItem(hs());
        stretches(horizontalLayout_38, {78, 600});
        verticalLayout_page_2->addLayout(horizontalLayout_38);
        // Nine weights for nine items, of which the picture's 213 of 581 is the largest. The
        // return button's minimum of 92 pixels holds its row open if 96 parts come to less than
        // that.
        stretches(verticalLayout_page_2, {14, 50, 16, 213, 84, 50, 48, 10, 96});
        stackedWidget->addWidget(page_2);
    }

    // Builds page 2: network line, large success picture, status text, receiver name and one wide
    // disconnect button. The name label stays empty until the owner fills it. The upper rows
    // repeat the geometry of the PIN page, so the content does not shift much when the pages
    // switch.
    void setupAlreadyConnectedPage()
    {
        page_3 = make<QWidget>(nullptr, "page_3");
        verticalLayout_page_3 = box<QVBoxLayout>(page_3, "verticalLayout_page_3", 0, true);
        verticalLayout_page_3->addItem(vs(20, 11));
        horizontalLayout_4 = box<QHBoxLayout>(nullptr, "horizontalLayout_4", 0, false);
        horizontalLayout_4->addItem(hs());
        label_wifi_2 = make<QLabel>(page_3, "label_wifi_2");
        label_wifi_2->setStyleSheet(QString::fromUtf8("image:url(:/res/wifi.png);"));
        label_wifi_2->setScaledContents(false);
        horizontalLayout_4->addWidget(label_wifi_2);
        horizontalLayout_4->addItem(hs());
        label_dek_3 = make<QLabel>(page_3, "label_dek_3");
        font(label_dek_3, yahei(), -1);
        label_dek_3->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignBottom);
        horizontalLayout_4->addWidget(label_dek_3);
        horizontalLayout_4->addItem(hs());
        stretches(horizontalLayout_4, {20, 16, 7, 100, 657});
        verticalLayout_page_3->addLayout(horizontalLayout_4);
        verticalLayout_page_3->addItem(vs(20, 74));
        horizontalLayout_5 = box<QHBoxLayout>(nullptr, "horizontalLayout_5", 0, false);
        horizontalLayout_5->addItem(hs());
        label = picture(page_3, "label", ":/res/connect_success_big.png");
        horizontalLayout_5->addWidget(label);
        horizontalLayout_5->addItem(hs());
        stretches(horizontalLayout_5, {293, 213, 293});
        verticalLayout_page_3->addLayout(horizontalLayout_5);
        verticalLayout_page_3->addItem(vs(20, 72));
        label_Already_connect = make<QLabel>(page_3, "label_Already_connect");
        font(label_Already_connect, yahei(), 11);
        label_Already_connect->setAlignment(Qt::AlignCenter);
        verticalLayout_page_3->addWidget(label_Already_connect);
        label_connect_device = make<QLabel>(page_3, "label_connect_device");
        font(label_connect_device, yahei(), 10);
        label_connect_device->setAlignment(Qt::AlignCenter);
        // The receiver's name comes from the network.
        label_connect_device->setTextFormat(Qt::PlainText);
        verticalLayout_page_3->addWidget(label_connect_device);
        verticalLayout_page_3->addItem(vs(20, 38));
        horizontalLayout_6 = box<QHBoxLayout>(nullptr, "horizontalLayout_6", 0, false);
        horizontalLayout_6->addItem(hs());
        btn_disconnect = make<QPushButton>(page_3, "btn_disconnect");
        policy(btn_disconnect, QSizePolicy::Preferred, QSizePolicy::Preferred);
        font(btn_disconnect, yahei(), -1);
        btn_disconnect->setFlat(true);
        horizontalLayout_6->addWidget(btn_disconnect);
        horizontalLayout_6->addItem(hs());
        // 150 of 800 parts put the button in the middle at about 154 pixels. It can fill that
        // width and its row's height because policy() made both directions Preferred.
        stretches(horizontalLayout_6, {325, 150, 325});
        verticalLayout_page_3->addLayout(horizontalLayout_6);
        verticalLayout_page_3->addItem(vs(20, 33));
        // Ten weights, one per row and spacer. The two text rows, 44 and 30, lie between the 35
        // below the picture and the 85 above the button.
        stretches(verticalLayout_page_3, {14, 20, 16, 213, 35, 44, 30, 85, 35, 78});
        stackedWidget->addWidget(page_3);
    }

    // Builds page 3, the one setupUi shows first. The left column repeats the connection status
    // with a small disconnect button; the right part holds the heading, a picture, a stack with
    // the mirroring buttons and the toast line. The inner stack swaps start buttons for pause and
    // stop while the rest of the page stays put.
    void setupConnectedPage()
    {
        page_4 = make<QWidget>(nullptr, "page_4");
        horizontalLayout_page_4 = box<QHBoxLayout>(page_4, "horizontalLayout_page_4", 0, true);
        verticalLayout_7 = box<QVBoxLayout>(nullptr, "verticalLayout_7", 0, false);
        verticalLayout_7->addItem(vs());
        horizontalLayout_7 = box<QHBoxLayout>(nullptr, "horizontalLayout_7", 0, false);
        horizontalLayout_7->addItem(hs());
        label_7 = picture(page_4, "label_7", ":/res/connect_success_small.png");
        horizontalLayout_7->addWidget(label_7);
        horizontalLayout_7->addItem(hs());
        stretches(horizontalLayout_7, {38, 84, 38});
        verticalLayout_7->addLayout(horizontalLayout_7);
        verticalLayout_7->addItem(vs());
        label_Already_connect_2 = make<QLabel>(page_4, "label_Already_connect_2");
        font(label_Already_connect_2, yahei(), 10);
        label_Already_connect_2->setAlignment(Qt::AlignCenter);
        verticalLayout_7->addWidget(label_Already_connect_2);
        label_connect_device_2 = make<QLabel>(page_4, "label_connect_device_2");
        font(label_connect_device_2, yahei(), 10);
        label_connect_device_2->setAlignment(Qt::AlignCenter);
        // The same rule as for label_connect_device: both labels show the receiver's name, so both
        // need plain text. The default would detect markup and render it.
        label_connect_device_2->setTextFormat(Qt::PlainText);
        verticalLayout_7->addWidget(label_connect_device_2);
        verticalLayout_7->addItem(vs());
        horizontalLayout_8 = box<QHBoxLayout>(nullptr, "horizontalLayout_8", 0, false);
        horizontalLayout_8->addItem(hs());
        btn_disconnect_small = make<QPushButton>(page_4, "btn_disconnect_small");
        policy(btn_disconnect_small, QSizePolicy::Preferred, QSizePolicy::Preferred);
        font(btn_disconnect_small, yahei(), 10);
        horizontalLayout_8->addWidget(btn_disconnect_small);
        horizontalLayout_8->addItem(hs());
        stretches(horizontalLayout_8, {37, 86, 37});
        verticalLayout_7->addLayout(horizontalLayout_8);
        verticalLayout_7->addItem(vs());
        // The eight weights add up to 543, almost the page's height, so each is roughly a pixel.
        // The status label's 1 is far below what its text needs, so it simply gets its minimum
        // height.
        stretches(verticalLayout_7, {191, 84, 15, 1, 25, 30, 33, 164});
        horizontalLayout_page_4->addLayout(verticalLayout_7);

        widget_Page4_right = make<QWidget>(page_4, "widget_Page4_right");
        verticalLayout_Page4_right = box<QVBoxLayout>(widget_Page4_right, "verticalLayout_Page4_right", 0, true);
        verticalLayout_Page4_right->addItem(vs());
        label_mirror = make<QLabel>(widget_Page4_right, "label_mirror");
        font(label_mirror, yahei(), -1);
        label_mirror->setAlignment(Qt::AlignCenter);
        verticalLayout_Page4_right->addWidget(label_mirror);
        horizontalLayout_10 = box<QHBoxLayout>(nullptr, "horizontalLayout_10", 0, false);
        horizontalLayout_10->addItem(hs());
        label_11 = picture(widget_Page4_right, "label_11", ":/res/device_icon.png");
        horizontalLayout_10->addWidget(label_11);
        horizontalLayout_10->addItem(hs());
        stretches(horizontalLayout_10, {207, 226, 207});
        verticalLayout_Page4_right->addLayout(horizontalLayout_10);

        stackedWidget_mirrorBtns = make<QStackedWidget>(widget_Page4_right, "stackedWidget_mirrorBtns");
        page = make<QWidget>(nullptr, "page");
        verticalLayout_page = box<QVBoxLayout>(page, "verticalLayout_page", 0, true);
        verticalLayout_page->addItem(vs());
        widget_btns = make<QWidget>(page, "widget_btns");
        horizontalLayout_widget_btns = box<QHBoxLayout>(widget_btns, "horizontalLayout_widget_btns", 0, true);
        widget_9 = make<QWidget>(widget_btns, "widget_9");
        horizontalLayout_widget_9 = box<QHBoxLayout>(widget_9, "horizontalLayout_widget_9", 0, true);
        horizontalLayout_widget_9->addItem(hs(86, 20));

        // Shared by the four action buttons, so they change together. The colours are written as
        // alpha first, then red, green and blue: CC is 204 of 255 or 80 % opaque, hovering drops
        // to 99 or 60 %, and pressing is fully opaque. The pressed rule stands after the hover
        // rule so that it wins when both match.
        const QString actionStyle = QString::fromUtf8(
            "QPushButton{border-radius:5px;border:none;color: #FFFFFF;background-color:#CC004B87;}"
            "QPushButton:hover{color: #FFFFFF;background-color:#99004B87;}"
            "QPushButton:pressed{color: #FFFFFF;background-color:#004B87;}");
        widget_10 = make<QWidget>(widget_9, "widget_10");
        font(widget_10, QString(), 9);
        verticalLayout_widget_10 = box<QVBoxLayout>(widget_10, "verticalLayout_widget_10", 0, true);
        verticalLayout_widget_10->addItem(vs(20, 55));
        widget_8 = make<QWidget>(widget_10, "widget_8");
        horizontalLayout_widget_8 = box<QHBoxLayout>(widget_8, "horizontalLayout_widget_8", 0, true);
        btn_mirror = styledButton(widget_8, "btn_mirror", actionStyle);
        btn_mirror->setMinimumSize(QSize(0, 30));
        font(btn_mirror, yahei(), 10);
        horizontalLayout_widget_8->addWidget(btn_mirror);
        verticalLayout_widget_10->addWidget(widget_8);
        castSourceWidget = make<QWidget>(widget_10, "castSourceWidget");
        horizontalLayout_castSource = box<QHBoxLayout>(castSourceWidget, "horizontalLayout_castSource", 0, true);
        label_source = make<QLabel>(castSourceWidget, "label_source");
        label_source->setMinimumSize(QSize(0, 10));
        font(label_source, yahei(), 4);
        label_source->setStyleSheet(QString::fromUtf8("color:#9A9A9A;"));
        label_source->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
        horizontalLayout_castSource->addWidget(label_source);
        btn_mirror_select_text = styledButton(castSourceWidget, "btn_mirror_select_text",
                                              QString::fromUtf8("color:#9A9A9A;background:none;text-align:right;"));
        btn_mirror_select_text->setMinimumSize(QSize(0, 10));
        font(btn_mirror_select_text, yahei(), 6);
        btn_mirror_select_text->setLayoutDirection(Qt::LeftToRight);
        btn_mirror_select_text->setFlat(true);
        horizontalLayout_castSource->addWidget(btn_mirror_select_text);
        btn_mirror_select = styledButton(
            castSourceWidget, "btn_mirror_select",
            QString::fromUtf8("QPushButton#btn_mirror_select{background:none;border-radius:0px;"
                              "border-image:url(:res/res/connected_select_mirror_normal.png);}"
                              "QPushButton#btn_mirror_select:pressed{"
                              "border-image:url(:res/res/connected_select_mirror_focus.png);}"));
        btn_mirror_select->setMinimumSize(QSize(10, 10));
        font(btn_mirror_select, yahei(), 2);
        btn_mirror_select->setFlat(true);
        horizontalLayout_castSource->addWidget(btn_mirror_select);
        stretches(horizontalLayout_castSource, {40, 90, 20});
        verticalLayout_widget_10->addWidget(castSourceWidget);
        verticalLayout_widget_10->addItem(vs());
        btn_anno = styledButton(widget_10, "btn_anno", actionStyle);
        btn_anno->setMinimumSize(QSize(0, 30));
        font(btn_anno, yahei(), 10);
        verticalLayout_widget_10->addWidget(btn_anno);
        verticalLayout_widget_10->addItem(vs());
        // Matched to the right column: after the first button, 20 for the source row plus 10 for
        // the gap equal the 30 between the buttons there. Both lists add up to 132, so the buttons
        // line up in pairs across the columns. Change one list and the other has to follow.
        stretches(verticalLayout_widget_10, {26, 25, 20, 10, 25, 26});
        horizontalLayout_widget_9->addWidget(widget_10);
        horizontalLayout_widget_9->addItem(hs(85, 20));

        widget_11 = make<QWidget>(widget_9, "widget_11");
        verticalLayout_widget_11 = box<QVBoxLayout>(widget_11, "verticalLayout_widget_11", 0, true);
        verticalLayout_widget_11->addItem(vs());
        btn_preview = styledButton(widget_11, "btn_preview", actionStyle);
        btn_preview->setMinimumSize(QSize(0, 30));
        font(btn_preview, yahei(), 10);
        verticalLayout_widget_11->addWidget(btn_preview);
        verticalLayout_widget_11->addItem(vs());
        btn_downloads = styledButton(widget_11, "btn_downloads", actionStyle);
        font(btn_downloads, yahei(), 10);
        verticalLayout_widget_11->addWidget(btn_downloads);
        verticalLayout_widget_11->addItem(vs());
        stretches(verticalLayout_widget_11, {26, 25, 30, 25, 26});
        horizontalLayout_widget_9->addWidget(widget_11);
        horizontalLayout_widget_9->addItem(hs(86, 20));
        // Equal 164s give the two button columns the same width, with 30 between them and 70 at
        // each side.
        stretches(horizontalLayout_widget_9, {70, 164, 30, 164, 70});
        horizontalLayout_widget_btns->addWidget(widget_9);
        widget_btns->raise();
        verticalLayout_page->addWidget(widget_btns);
        verticalLayout_page->addItem(vs(20, 0));
        stretches(verticalLayout_page, {15, 107, 40});
        // Added first, so the action buttons are index 0; page_6 with pause and stop becomes index
        // 1.
        stackedWidget_mirrorBtns->addWidget(page);

        page_6 = make<QWidget>(nullptr, "page_6");
        horizontalLayout_page_6 = box<QHBoxLayout>(page_6, "horizontalLayout_page_6", 0, true);
        horizontalLayout_page_6->addItem(hs(218, 20));
        pushButton_mirrorSwitch = make<QPushButton>(page_6, "pushButton_mirrorSwitch");
        // Fixed keeps this button and the stop button from growing with the window, and the
        // maximum caps them at 48 pixels. The five weights below then mostly spread the space
        // around them.
        policy(pushButton_mirrorSwitch, QSizePolicy::Fixed, QSizePolicy::Fixed);
        pushButton_mirrorSwitch->setMaximumSize(QSize(48, 48));
        pushButton_mirrorSwitch->setStyleSheet(
            stateImages("image", ":/res/ic_pause_normal.png", nullptr, ":/res/ic_pause_pressed.png", nullptr));
        horizontalLayout_page_6->addWidget(pushButton_mirrorSwitch);
        horizontalLayout_page_6->addItem(hs(99, 20));
        pushButton_mirrorStop = make<QPushButton>(page_6, "pushButton_mirrorStop");
        policy(pushButton_mirrorStop, QSizePolicy::Fixed, QSizePolicy::Fixed);
        pushButton_mirrorStop->setMinimumSize(QSize(0, 0));
        pushButton_mirrorStop->setMaximumSize(QSize(48, 48));
        pushButton_mirrorStop->setStyleSheet(
            stateImages("image", ":/res/ic_stop_normal.png", nullptr, ":/res/ic_stop_pressed.png", nullptr));
        horizontalLayout_page_6->addWidget(pushButton_mirrorStop);
        horizontalLayout_page_6->addItem(hs(218, 20));
        stretches(horizontalLayout_page_6, {170, 48, 78, 48, 170});
        stackedWidget_mirrorBtns->addWidget(page_6);
        verticalLayout_Page4_right->addWidget(stackedWidget_mirrorBtns);

        horizontalLayout_20 = box<QHBoxLayout>(nullptr, "horizontalLayout_20", 0, false);
        horizontalLayout_20->addItem(hs());
        label_toast = make<QLabel>(widget_Page4_right, "label_toast");
        // The minimum of 37 goes with the border radius of 18 in the sheet below: twice 18 is 36,
        // which just fits the height and gives fully rounded ends. A lower label would need a
        // smaller radius.
        label_toast->setMinimumSize(QSize(0, 37));
        font(label_toast, QString(), 9);
        label_toast->setStyleSheet(QString::fromUtf8(
            "QLabel{border:0px groove gray;color: rgb(255, 255, 255);background-color: #019CDE;"
            "border-color: #019CDE;border-radius:18px;}"));
        label_toast->setAlignment(Qt::AlignCenter);
        // Without wrapping, the label is at least as wide as its text, so a long message widens
        // the toast instead of adding a line.
        label_toast->setWordWrap(false);
        horizontalLayout_20->addWidget(label_toast);
        horizontalLayout_20->addItem(hs());
        // 300 on the left against 26 on the right moves the toast to the right side of the page.
        stretches(horizontalLayout_20, {300, 230, 26});
        verticalLayout_Page4_right->addLayout(horizontalLayout_20);
        verticalLayout_Page4_right->addItem(vs());
        // Just the last spacer has a weight, so the items above keep their preferred heights and
        // the spare height collects at the bottom. Giving one of the zeros a value would let that
        // row grow with the window.
        stretches(verticalLayout_Page4_right, {0, 0, 0, 0, 0, 1});
        horizontalLayout_page_4->addWidget(widget_Page4_right);
        // A ratio of 1 to 4: of about 823 pixels the status column gets 165 and the mirroring part
        // the rest.
        stretches(horizontalLayout_page_4, {16, 64});
        stackedWidget->addWidget(page_4);
    }

    // Builds page 4, a picture with two centred lines of text and no control to leave it.
    // Switching away when the network returns is therefore up to the code that owns the window.
    void setupNetworkLostPage()
    {
        page_5 = make<QWidget>(nullptr, "page_5");
        verticalLayout_page_5 = box<QVBoxLayout>(page_5, "verticalLayout_page_5", 0, true);
        verticalLayout_page_5->addItem(vs(20, 109));
        horizontalLayout_12 = box<QHBoxLayout>(nullptr, "horizontalLayout_12", 0, false);
        horizontalLayout_12->addItem(hs());
        label_12 = picture(page_5, "label_12", ":/res/wifi_disconnect.png");
        horizontalLayout_12->addWidget(label_12);
        horizontalLayout_12->addItem(hs());
        stretches(horizontalLayout_12, {294, 212, 294});
        verticalLayout_page_5->addLayout(horizontalLayout_12);
        verticalLayout_page_5->addItem(vs(20, 70));
        label_disconnect_network = make<QLabel>(page_5, "label_disconnect_network");
        font(label_disconnect_network, yahei(), 14);
        label_disconnect_network->setAlignment(Qt::AlignCenter);
        verticalLayout_page_5->addWidget(label_disconnect_network);
        label_tip = make<QLabel>(page_5, "label_tip");
        font(label_tip, yahei(), 14);
        label_tip->setAlignment(Qt::AlignCenter);
        verticalLayout_page_5->addWidget(label_tip);
        verticalLayout_page_5->addItem(vs(20, 110));
        // The top and bottom weights, 112 and 113, centre the block of picture and text
        // vertically.
        stretches(verticalLayout_page_5, {112, 212, 73, 33, 27, 113});
        stackedWidget->addWidget(page_5);
    }

    // Builds page 5: heading with the number of connected devices, a row of four buttons that act
    // on all clients, the client list and two return buttons. The four buttons come from
    // buttonCell in pairs, touch on the left of the dividing line and annotation on the right.
    void setupControlPanelPage()
    {
        // Without a selector the sheet also applies to the page's children. A child's own sheet
        // wins over it, which is why the permission buttons and the text return button state a
        // background of their own.
        const QString panelBackground = QString::fromUtf8("background-color: rgb(249, 249, 249);");
        page_controlPanel = make<QWidget>(nullptr, "page_controlPanel");
        page_controlPanel->setStyleSheet(panelBackground);
        verticalLayout_controlPanel = box<QVBoxLayout>(page_controlPanel, "verticalLayout_controlPanel", 0, true);
        // Spacing -1 means inherited. Once addLayout places this row under
        // verticalLayout_controlPanel, it takes over that layout's 0.
        horizontalLayout_24 = box<QHBoxLayout>(nullptr, "horizontalLayout_24", -1, false);
        horizontalLayout_24->addItem(hs());
        verticalLayout_2 = box<QVBoxLayout>(nullptr, "verticalLayout_2", 0, false);
        verticalLayout_2->addItem(vs());
        horizontalLayout_21 = box<QHBoxLayout>(nullptr, "horizontalLayout_21", 0, false);
        horizontalLayout_21->addItem(hs());
        label_panelTitle = make<QLabel>(page_controlPanel, "label_panelTitle");
        font(label_panelTitle, yahei(), 18);
        horizontalLayout_21->addWidget(label_panelTitle);
        horizontalLayout_21->addItem(hs());
        label_connectStatus = make<QLabel>(page_controlPanel, "label_connectStatus");
        font(label_connectStatus, QString::fromUtf8("微软雅黑 Light"), 12);
        label_connectStatus->setStyleSheet(QString::fromUtf8("color: rgb(119, 119, 119);"));
        horizontalLayout_21->addWidget(label_connectStatus);
        horizontalLayout_21->addItem(hs());
        stretches(horizontalLayout_21, {8, 22, 8, 72, 100});
        verticalLayout_2->addLayout(horizontalLayout_21);
        line_permission_to_list = make<QFrame>(page_controlPanel, "line_permission_to_list");
        policy(line_permission_to_list, QSizePolicy::Preferred, QSizePolicy::Preferred);
        // The max-height in the sheet caps the line at 3 pixels, so it stays thin however high the
        // window gets. Clearing the border leaves just the flat background colour visible.
        line_permission_to_list->setStyleSheet(
            QString::fromUtf8("QFrame{border:none;background-color:#d0d3d4;max-height : 3px;}"));
        line_permission_to_list->setFrameShape(QFrame::HLine);
        line_permission_to_list->setFrameShadow(QFrame::Sunken);
        verticalLayout_2->addWidget(line_permission_to_list);

        // One look for the four buttons, with no rule for the hover, pressed or disabled state:
        // the border and background stay the same in all of them unless the sheet is replaced at
        // run time.
        const QString permissionStyle = QString::fromUtf8(
            "border-radius: 2px;border:1px solid #cccccc;background-color: rgb(255, 255, 255);");
        widget = make<QWidget>(page_controlPanel, "widget");
        horizontalLayout_widget = box<QHBoxLayout>(widget, "horizontalLayout_widget", 0, true);
        horizontalLayout_widget->addItem(hs());
        // Sets btn_touchEnable_all through the reference argument; the member has no value before
        // this call.
        widget_2 = buttonCell(widget, "widget_2", "verticalLayout_widget_2", btn_touchEnable_all, "btn_touchEnable_all",
                              permissionStyle);
        horizontalLayout_widget->addWidget(widget_2);
        horizontalLayout_widget->addItem(hs());
        widget_3 = buttonCell(widget, "widget_3", "verticalLayout_widget_3", btn_touchDis_all, "btn_touchDis_all",
                              permissionStyle);
        horizontalLayout_widget->addWidget(widget_3);
        horizontalLayout_widget->addItem(hs());
        line = make<QFrame>(widget, "line");
        line->setStyleSheet(
            QString::fromUtf8("QFrame{border:none;background-color:#d0d3d4;max-height : 30px;max-width:1.5px;}"));
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        horizontalLayout_widget->addWidget(line);
        horizontalLayout_widget->addItem(hs(26, 20));
        widget_4 = buttonCell(widget, "widget_4", "verticalLayout_widget_4", btn_annoEnable_all, "btn_annoEnable_all",
                              permissionStyle);
        horizontalLayout_widget->addWidget(widget_4);
        horizontalLayout_widget->addItem(hs());
        widget_5 = buttonCell(widget, "widget_5", "verticalLayout_widget_5", btn_annoDis_all, "btn_annoDis_all",
                              permissionStyle);
        horizontalLayout_widget->addWidget(widget_5);
        horizontalLayout_widget->addItem(hs());
        stretches(horizontalLayout_widget, {16, 94, 10, 94, 10, 1, 10, 94, 10, 94, 165});
        // Reads back the layouts that buttonCell installed. The casts hold because that helper
        // puts a QVBoxLayout on each cell; if it switches to another layout type, these four lines
        // have to change too. Without them the members would stay unset.
        verticalLayout_widget_2 = static_cast<QVBoxLayout*>(widget_2->layout());
        verticalLayout_widget_3 = static_cast<QVBoxLayout*>(widget_3->layout());
        verticalLayout_widget_4 = static_cast<QVBoxLayout*>(widget_4->layout());
        verticalLayout_widget_5 = static_cast<QVBoxLayout*>(widget_5->layout());
        verticalLayout_2->addWidget(widget);

        listWidget_clientList = new ClientListView(page_controlPanel);
        listWidget_clientList->setObjectName(QString::fromUtf8("listWidget_clientList"));
        listWidget_clientList->setStyleSheet(panelBackground);
        verticalLayout_2->addWidget(listWidget_clientList);
        // The client list takes 355 of 497 parts, while the divider's 2 keeps its row to a thin
        // strip.
        stretches(verticalLayout_2, {40, 60, 2, 40, 355});
        horizontalLayout_24->addLayout(verticalLayout_2);
        horizontalLayout_24->addItem(hs());
        stretches(horizontalLayout_24, {94, 500, 94});
        verticalLayout_controlPanel->addLayout(horizontalLayout_24);
        // The 446 is just the preferred height and may shrink; the weight of 25 below decides, so
        // the gap is about 26 pixels in a 542 pixel page.
        verticalLayout_controlPanel->addItem(vs(20, 446));

        horizontalLayout_23 = box<QHBoxLayout>(nullptr, "horizontalLayout_23", 0, false);
        horizontalLayout_23->addItem(hs());
        pushButton_panelReturn = make<QPushButton>(page_controlPanel, "pushButton_panelReturn");
        pushButton_panelReturn->setMinimumSize(QSize(32, 32));
        pushButton_panelReturn->setMaximumSize(QSize(32, 32));
        font(pushButton_panelReturn, yahei(), 8);
        pushButton_panelReturn->setStyleSheet(
            stateImages("image", ":/res/ic_back_normal.png", nullptr, ":/res/ic_back_pressed.png", nullptr));
        horizontalLayout_23->addWidget(pushButton_panelReturn);
        // A second return control, next to the arrow: a flat text button that is separate from it,
        // so both clicks need handling. Its height is pinned to 32 to match the arrow, while the
        // width is free.
        pushButton_panelReturn2 = make<QPushButton>(page_controlPanel, "pushButton_panelReturn2");
        pushButton_panelReturn2->setMinimumSize(QSize(0, 32));
        pushButton_panelReturn2->setMaximumSize(QSize(16777215, 32));
        font(pushButton_panelReturn2, yahei(), 11);
        pushButton_panelReturn2->setStyleSheet(QString::fromUtf8(
            "QPushButton{color:#004B87;text-align: left;background: none;border-style:none;}"));
        pushButton_panelReturn2->setFlat(true);
        horizontalLayout_23->addWidget(pushButton_panelReturn2);
        horizontalLayout_23->addItem(hs());
        // The text button's 0 lets it take exactly the width its translated text prefers, and the
        // filler's 500 absorbs the spare width, which keeps arrow and text together at the left.
        stretches(horizontalLayout_23, {28, 32, 0, 500});
        verticalLayout_controlPanel->addLayout(horizontalLayout_23);
        verticalLayout_controlPanel->addItem(vs());
        // Content 436, gap 25, return row 32, gap 25. The 32 equals the fixed height of the return
        // buttons.
        stretches(verticalLayout_controlPanel, {436, 25, 32, 25});
        stackedWidget->addWidget(page_controlPanel);
    }

    // Sets each text in the current language and can be run again after a language change. It also
    // resets texts that change at run time, so the owner must then restore the receiver names,
    // network name, device count, toast and similar labels.
    void retranslateUi(QMainWindow* window)
    {
        // Fixes the translation context, which has to match the one in the translation files. A
        // key without an entry there comes back unchanged, so an untranslated "str_mirror" would
        // appear on the button as it is.
        auto tr = [](const char* key) { return QCoreApplication::translate("Halvu_MainWindow", key, nullptr); };
        window->setWindowTitle(tr("Lumivex"));
        lab_Title->setText(tr("str_vuvuvid"));
        btn_controlPanel->setText(QString());
        btn_exclusive->setText(QString());
        btn_min->setText(QString());
        btn_close->setText(QString());
        pushButton_setting->setText(QString());
        label_deviceList->setText(tr("Device list"));
        pushButton_refresh->setText(QString());
        label_deviceList_3->setText(tr("str_searching_device"));
        pushButton_pinCode->setText(tr("Pin code"));
        label_dek_4->setText(QString());
        label_dek_2->setText(tr("Halvudek"));
        // A placeholder for the message beside the spinner, to be replaced at run time.
        label_connect_msg->setText(tr("00"));
        label_connect_error->setText(tr("str_connect_error"));
        pushButton_return->setText(QString());
        label_dek_3->setText(tr("Halvudek"));
        label->setText(QString());
        label_Already_connect->setText(tr("str_Already_connect"));
        // Clears the receiver's name here and in label_connect_device_2, so a language change
        // while connected leaves both blank until they are set again.
        label_connect_device->setText(QString());
        btn_disconnect->setText(tr("str_abort"));
        label_7->setText(QString());
        label_Already_connect_2->setText(tr("label_Already_connect"));
        label_connect_device_2->setText(QString());
        btn_disconnect_small->setText(tr("str_abort"));
        label_mirror->setText(tr("str_mirror_real_time"));
        label_11->setText(QString());
        btn_mirror->setText(tr("str_mirror"));
        label_source->setText(QString());
        btn_mirror_select_text->setText(QString());
        btn_mirror_select->setText(QString());
        btn_anno->setText(tr("Desktop with annotations"));
        btn_preview->setText(tr("Desktop"));
        btn_downloads->setText(tr("str_downloads"));
        pushButton_mirrorSwitch->setText(QString());
        pushButton_mirrorStop->setText(QString());
        label_toast->setText(tr("You become an administrator."));
        // This label shows a picture. A QLabel holds either text or a pixmap, so giving it real
        // text here would remove the image; the same goes for label, label_7 and label_11.
        label_12->setText(QString());
        label_disconnect_network->setText(tr("str_disconnect_network"));
        label_tip->setText(tr("str_connect_and_enter_main"));
        label_panelTitle->setText(tr("Permission"));
        // The count is part of the translated text and starts at 0, so the owner has to write the
        // whole sentence again when a device joins or leaves.
        label_connectStatus->setText(tr("0 devices connected"));
        btn_touchEnable_all->setText(tr("str_touEn"));
        btn_touchDis_all->setText(tr("str_touDis"));
        btn_annoEnable_all->setText(tr("str_annEn"));
        btn_annoDis_all->setText(tr("str_annDis"));
        pushButton_panelReturn->setText(QString());
        pushButton_panelReturn2->setText(tr("Back"));
    }
};
