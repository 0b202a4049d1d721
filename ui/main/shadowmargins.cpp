#include "ui/main/shadowmargins.h"

#include "platform/x11compositing.h"

#include <QWidget>

ShadowMargins::ShadowMargins(QWidget* window, std::function<void(bool)> apply, std::function<void()> dropNative)
    : window(window), apply(std::move(apply)), dropNative(std::move(dropNative))
{
}

void ShadowMargins::update()
{
    const bool composited = platform::translucentWindowsComposed();
    if (decided && composited == margins)
        return;
    if (decided && window->isVisible())
        return;  // never rebuilt under the user's eyes; next time it shows
    // A window picks its visual (with or without alpha) when the native
    // window is made: drop the native window so the next show makes one
    // that fits.
    if (window->testAttribute(Qt::WA_WState_Created))
        dropNative();
    window->setAttribute(Qt::WA_TranslucentBackground, composited);
    if (!composited)
        window->setAttribute(Qt::WA_NoSystemBackground, false);
    margins = composited;
    decided = true;
    apply(composited);
}
