// A session answer as the reply reader takes it from a device (a buffer
// here, so nothing waits), and the audio SETUP body it yields.
#include "fuzz_common.h"
#include "link/desktop_rtsp_protocol.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ensureApplication();
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    char body[desktop_rtsp_protocol::kReplyBufferSize];
    int length = 0;
    desktop_rtsp_protocol::readReplyBody(&device, body, &length, int(sizeof body));
    static desktop_rtsp_protocol* protocol = new desktop_rtsp_protocol(QStringLiteral("198.18.0.1"));
    protocol->readAudioSetupReply(body, length);
    return 0;
}
