#pragma once
// Side panel of the preview window: a column of image buttons that slides in
// from the right edge. Each button reports its hint; the window acts on it.
#include <QWidget>

namespace Ui {
class desktop_preview_toolbar;
}

class desktop_preview_toolbar : public QWidget {
    Q_OBJECT
public:
    // Hints of the buttons.
    enum Hint { HintBack = 1, HintHome = 2, HintBoard = 4, HintClose = 8, HintMirror = 16 };

    explicit desktop_preview_toolbar(QWidget* parent = nullptr);
    ~desktop_preview_toolbar() override;

    // Hides the whiteboard and mirror buttons for the type codes 16, 4 and 32.
    void hideExtraButtons(int type);

signals:
    void onMenuClicked(int hint);

public slots:
    void onClicked();

private:
    Ui::desktop_preview_toolbar* ui;
};
