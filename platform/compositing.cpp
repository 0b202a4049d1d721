/*
 * Tests for the X11 platform first, since the selection query needs X.
 */
#include "platform/compositing.h"

#include <QX11Info>

namespace platform {

bool compositingManagerRunning()
{
    if (!QX11Info::isPlatformX11())
        return true;
    return QX11Info::isCompositingManagerRunning(QX11Info::appScreen());
}

}  // namespace platform
