/*
 * Turns clicks on the panel's image buttons into numeric hints for the window. The constructor
 * connects five buttons to one slot, which finds the clicked one in a table and emits its hint
 * through onMenuClicked. The panel itself neither closes nor navigates.
 */
#include "ui/windows/desktop_preview_toolbar.h"

#include "app/QsLog.h"
#include "ui_desktop_preview_toolbar.h"

desktop_preview_toolbar::desktop_preview_toolbar(QWidget* parent)
    : QWidget(parent), ui(new Ui::desktop_preview_toolbar)
{
    ui->setupUi(this);
    // The receiver's whiteboard and mirror pages are not offered from here.
    ui->btnBoardPage->hide();
    ui->btnMirror->hide();
    for (QPushButton* b : {ui->btnClose, ui->btnHome, ui->btnBack, ui->btnMirror, ui->btnBoardPage})
        connect(b, &QPushButton::clicked, this, &desktop_preview_toolbar::onClicked);
}

desktop_preview_toolbar::~desktop_preview_toolbar()
{
    delete ui;
}

void desktop_preview_toolbar::hideExtraButtons(int type)
{
    // Hiding a hidden button changes nothing, so repeated calls are harmless; other type codes
    // leave the buttons as they are.
    if (type == 16 || type == 4 || type == 32) {
        ui->btnBoardPage->hide();
        ui->btnMirror->hide();
    }
}

void desktop_preview_toolbar::onClicked()
{
    auto* button = qobject_cast<QPushButton*>(sender());
    QLOG_DEBUG() << "button clicked " << button;
    const std::pair<QPushButton*, int> hints[] = {{ui->btnClose, HintClose},
                                                 {ui->btnHome, HintHome},
                                                 {ui->btnBack, HintBack},
                                                 {ui->btnMirror, HintMirror},
                                                 {ui->btnBoardPage, HintBoard}};
    for (const auto& h : hints) {
        // A direct call has no sender, so the pointer is null and nothing is emitted.
        if (button && button == h.first) {
            emit onMenuClicked(h.second);
            return;
        }
    }
}
