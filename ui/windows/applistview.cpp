/*
 * Fills a list with one row per shareable window and reports the picked window by its id.
 * refreshWindowList keeps three numbers equal: the list row, the position in windows and the radio
 * button's id in the group, so a click is turned back into a window through the group's checked
 * id. The caller makes the group, but it is deleted here at the next refresh.
 */
#include "ui/windows/applistview.h"

#include "app/displaytext.h"
#include "ui/main/formfonts.h"
#include "ui/windows/ui_appitem.h"
#include "platform/x11windows.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QRadioButton>
#include <QScreen>

namespace {
constexpr int kTitleChars = 31;
constexpr int kIconSide = 25;
} // namespace

QString getWindowTitle(WId window)
{
    if (window == platform::desktopWindow())
        return QCoreApplication::translate("Halvu_MainWindow", "str_desktop");
    // Other programs choose their titles: shown by the rule for names from
    // the network, on one row and in the order written.
    return displayText(platform::windowTitle(window), kTitleChars);
}

AppItem::AppItem(QWidget* parent, const AppWindowEntry& entry)
    : QWidget(parent), ui(new Ui::AppItem), windowEntry(entry)
{
    ui->setupUi(this);
    // Shown as plain text: titles come from other programs.
    ui->applicationChoseButton->setText(entry.title);
    ui->label_icon->setPixmap(
        entry.icon.scaled(kIconSide, kIconSide, Qt::KeepAspectRatio, Qt::FastTransformation));
    setWidgetPixelFont(ui->applicationChoseButton, 18, 50);
}

// Defined here because unique_ptr can delete Ui::AppItem only where that type is complete.
AppItem::~AppItem() = default;

QRadioButton* AppItem::radioButton()
{
    return ui->applicationChoseButton;
}

int AppListView::rowHeightFor(int m)
{
    // Above 960 the height is scaled in whole numbers: 1920 gives 60 and 3840 gives 120.
    return m <= 960 ? 60 : m * 60 / 1920;
}

AppListView::AppListView(QWidget* parent) : QListWidget(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    // Without a screen the row height stays at its initial 60.
    if (QScreen* s = QGuiApplication::primaryScreen())
        rowSize = rowHeightFor(qMax(s->geometry().width(), s->geometry().height()));
}

void AppListView::refreshWindowList(QButtonGroup* newGroup, WId preselected)
{
    // The held group goes first, so newGroup must be a different one. Null is accepted: the rows
    // then belong to no group and clicks are ignored in applicationWinChosed.
    delete group;
    group = newGroup;
    clear();
    windows.clear();

    // The main window (the group's owner) is never offered.
    WId mainWindow = 0;
    if (auto* owner = newGroup ? qobject_cast<QWidget*>(newGroup->parent()) : nullptr)
        mainWindow = owner->window()->winId();
    for (const platform::WindowInfo& w : platform::shareableWindows(mainWindow))
        windows.append(WId(w.id));

    // Static inside the function, so it is loaded at the first refresh, when the GUI application
    // that a QPixmap needs is running.
    static const QPixmap fallback(QStringLiteral(":/res/app_window_default.png"));
    for (int i = 0; i < windows.size(); ++i) {
        const WId w = windows.at(i);
        // Icons and titles are properties on the X server: reading them does
        // not wait for the other program, so a hung window cannot stall us.
        const QImage icon = platform::windowIcon(w, kIconSide);
        AppWindowEntry entry;
        entry.title = getWindowTitle(w);
        entry.icon = icon.isNull() ? fallback : QPixmap::fromImage(icon);
        entry.window = w;

        auto* item = new QListWidgetItem(nullptr, QListWidgetItem::Type);
        item->setData(Qt::SizeHintRole, QSize(rowSize, rowSize));
        auto* row = new AppItem(this, entry);
        if (group)
            group->addButton(row->radioButton(), i);
        connect(row->radioButton(), &QRadioButton::clicked, this, &AppListView::applicationWinChosed);
        insertItem(count(), item);
        setItemWidget(item, row);
        if (w == preselected && preselected != 0) {
            // setChecked does not raise clicked, so the choice is announced by hand.
            row->radioButton()->setChecked(true);
            emit sendChoseApplicationWnd(w);
        }
    }
}

WId AppListView::windowAt(int index) const
{
    // An index out of range, such as -1 for no current row, means the desktop.
    if (index < 0 || index >= windows.size())
        return platform::desktopWindow();
    return windows.at(index);
}

WId AppListView::currentWindow() const
{
    return windowAt(currentRow());
}

void AppListView::applicationWinChosed()
{
    if (!group)
        return;
    // -1 when nothing is checked.
    const int id = group->checkedId();
    if (id >= 0 && id < windows.size())
        emit sendChoseApplicationWnd(windows.at(id));
}

void AppListView::DealItemSelect(WId)
{
}
