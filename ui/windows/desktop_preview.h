#pragma once
// The receiver-screen preview window. Stand-in until the preview lands: it
// keeps the running state and reports it like the real window, but shows
// nothing and fetches nothing.
#include <QWidget>

class desktop_preview : public QWidget {
    Q_OBJECT
public:
    explicit desktop_preview(QWidget* parent = nullptr);

    void startPreview(QString ip, int serverVersionCode);
    void startPreviewWithAnno(QString ip, int serverVersionCode);
    void stopPreview();
    bool isPreviewing() const { return previewing; }
    bool isPreviewingWithAnno() const { return previewingWithAnno; }

signals:
    void previewOrPreviewWithAnnoStatusChangeSignal(int type, bool isInUseStatus);

private:
    bool previewing = false;
    bool previewingWithAnno = false;
};
