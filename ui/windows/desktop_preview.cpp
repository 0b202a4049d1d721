#include "ui/windows/desktop_preview.h"

#include "app/QsLog.h"

desktop_preview::desktop_preview(QWidget* parent) : QWidget(parent)
{
    hide();
}

void desktop_preview::startPreview(QString ip, int serverVersionCode)
{
    QLOG_INFO() << "preview of" << ip << "version" << serverVersionCode << "not available in this build";
    previewing = true;
    previewingWithAnno = false;
    emit previewOrPreviewWithAnnoStatusChangeSignal(1, true);
    emit previewOrPreviewWithAnnoStatusChangeSignal(2, false);
}

void desktop_preview::startPreviewWithAnno(QString ip, int serverVersionCode)
{
    QLOG_INFO() << "annotated preview of" << ip << "version" << serverVersionCode << "not available in this build";
    previewing = false;
    previewingWithAnno = true;
    emit previewOrPreviewWithAnnoStatusChangeSignal(1, false);
    emit previewOrPreviewWithAnnoStatusChangeSignal(2, true);
}

void desktop_preview::stopPreview()
{
    if (previewing) {
        previewing = false;
        hide();
        emit previewOrPreviewWithAnnoStatusChangeSignal(1, false);
    } else if (previewingWithAnno) {
        previewingWithAnno = false;
        hide();
        emit previewOrPreviewWithAnnoStatusChangeSignal(2, false);
    }
}
