#pragma once
// A frameless window that draws a soft shadow in a translucent margin round
// its panel. Without a compositing manager that margin would show as a black
// frame, so there the window is opaque and the panel fills it; with one the
// shadow stays. The choice follows the desktop each time the window is
// about to show, so a compositor started or stopped after the program still
// gets the right look.
#include <functional>

class QWidget;

class ShadowMargins {
public:
    // apply(true) lays the window out with its margin, apply(false) without.
    // dropNative destroys the window's native window (QWidget::destroy is
    // protected, so the window passes it in).
    ShadowMargins(QWidget* window, std::function<void(bool)> apply, std::function<void()> dropNative);

    // Call from the constructor and before the window shows.
    void update();

    bool shown() const { return margins; }

private:
    QWidget* window;
    std::function<void(bool)> apply;
    std::function<void()> dropNative;
    bool margins = false;
    bool decided = false;
};
