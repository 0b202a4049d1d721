#pragma once
// Chooser of the application window to share. Stand-in until the chooser
// lands: it lists nothing, and showing it reports the choice as closed, so
// the caller falls back to the whole desktop. Window handles are X11 ids.
#include <QWidget>

class QButtonGroup;

class ApplistWidget : public QWidget {
    Q_OBJECT
public:
    explicit ApplistWidget(QWidget* parent = nullptr);

    void refreshChooser(QButtonGroup* group, WId preselected);

signals:
    void sendMainWindChosedWnd(WId window);
    void sendMainWindClose(WId window);

protected:
    void showEvent(QShowEvent* event) override;
};
