#pragma once
// The shareable application windows, one row each (icon, title, radio
// button), rebuilt at every showing of the chooser. Window handles are
// X11 window ids; the desktop is the root window.
#include <QListWidget>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <memory>

class QButtonGroup;
class QRadioButton;
namespace Ui {
class AppItem;
}

// One shareable window, handed to its row by value.
struct AppWindowEntry {
    QString title;
    QPixmap icon;
    WId window = 0;
};

// The title a row shows: "Desktop" for the desktop, else the window's title
// cleaned by displayText's rule and cut to 31 characters.
QString getWindowTitle(WId window);

class AppItem : public QWidget {
    Q_OBJECT
public:
    AppItem(QWidget* parent, const AppWindowEntry& entry);
    ~AppItem() override;
    QRadioButton* radioButton();
    const AppWindowEntry& entry() const { return windowEntry; }

private:
    std::unique_ptr<Ui::AppItem> ui;
    AppWindowEntry windowEntry;
};

class AppListView : public QListWidget {
    Q_OBJECT
public:
    explicit AppListView(QWidget* parent = nullptr);

    // Rebuilds the rows; the list holds `group` until the next refresh.
    void refreshWindowList(QButtonGroup* group, WId preselected);
    WId windowAt(int index) const;
    WId currentWindow() const;
    int rowHeight() const { return rowSize; }
    // The row height for a primary screen whose larger side is `m` pixels.
    static int rowHeightFor(int m);

signals:
    void sendChoseApplicationWnd(WId choseWnd);

private slots:
    void applicationWinChosed();
    void DealItemSelect(WId window);

private:
    QList<WId> windows;
    QButtonGroup* group = nullptr;
    int rowSize = 60;
};
