#include "capture/capturebackends.h"

CaptureBackends& captureBackends()
{
    static CaptureBackends backends;
    return backends;
}
