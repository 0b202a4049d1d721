#pragma once
// Chooser of the application window to share: a small frameless window that
// stays on top, with the list of shareable windows, confirm and cancel.
// Window handles are X11 window ids.
#include <QWidget>

#include <memory>

class QButtonGroup;
namespace Ui {
class ApplistWidget;
}

class ApplistWidget : public QWidget {
    Q_OBJECT
public:
    explicit ApplistWidget(QWidget* parent = nullptr);
    ~ApplistWidget() override;

    void refreshChooser(QButtonGroup* group, WId preselected);
    void refreshChooser(QButtonGroup* group);
    WId windowAt(int index) const;
    // The current choice (0 when none).
    WId choice() const { return chosen; }

public slots:
    void getChosedWnd(WId tempChosedWindow);
    void clickConfirmButton();
    void closeWidgetSlot();

signals:
    void sendMainWindChosedWnd(WId chosedWindow);
    void sendMainWindClose(WId chosedWindow);

private:
    std::unique_ptr<Ui::ApplistWidget> ui;
    WId chosen = 0;
};
