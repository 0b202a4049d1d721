#pragma once
// Keyboard use of the program's frameless, style-sheet drawn windows.
// Their style sheets draw no focus, so a ring is drawn around the widget
// that has the keyboard focus once the user moves it with the keyboard (Tab,
// Shift+Tab), and always around a text box. Enter activates the focused
// button as Space does; in dialogs a button's Enter goes to that button, not
// to the dialog's default one. Install once on the application.
#include <QObject>
#include <QPointer>
#include <QWidget>

class FocusRing : public QWidget {
    Q_OBJECT
public:
    explicit FocusRing(QWidget* parent);
    // The widget the ring surrounds; null hides it.
    void follow(QWidget* target);
    QWidget* target() const { return followed; }
    static constexpr int kMargin = 3;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    QPointer<QWidget> followed;
};

class KeyboardNavigation : public QObject {
    Q_OBJECT
public:
    // Installs the filter on the application (once) and returns it.
    static KeyboardNavigation* install();
    // The ring of the window that holds the focus widget, if shown.
    static FocusRing* ringFor(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit KeyboardNavigation(QObject* parent);
    void showRing(QWidget* focus);
    bool keyboardMoved = false;
};
