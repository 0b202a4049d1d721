#pragma once
// The annotation layer: a frameless translucent window that lies exactly
// over the preview. It holds the drawing surface, owns the annotation
// toolbar, the reopen button and one annotation sender per annotation, and
// orders the commands an annotation sends.
#include <QColor>
#include <QMainWindow>

class AnnoSender;
class DrawControlDialog;
class OpenWindow;
class ScribbleArea;

class DrawWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit DrawWindow(QWidget* parent = nullptr);
    ~DrawWindow() override;

    void startAnnotation(const QString& ip);
    void stopAnnotation();
    ScribbleArea* scribbleArea() const { return surface; }
    DrawControlDialog* controlDialog() const { return toolbar; }
    OpenWindow* openWindow() const { return reopen; }
    AnnoSender* annoSender() const { return sender; }
    // True when the layer shows the picture below it by itself; false where
    // translucent windows are not composed (it then paints a backdrop).
    bool isTranslucent() const { return translucent; }
    void setBackdrop(const QPixmap& picture);

signals:
    void closeWindow();

public slots:
    void clearAnno();

private slots:
    void penColor(QColor newColor);
    void penWidth(int width);
    void open_click();
    void close_click();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void releaseSender();

    ScribbleArea* surface;
    DrawControlDialog* toolbar;
    OpenWindow* reopen;
    AnnoSender* sender = nullptr;
    bool translucent = true;
};
