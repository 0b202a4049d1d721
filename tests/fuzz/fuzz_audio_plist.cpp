// The audio answer's property list: the structural check, then (only for
// what passes it) libplist and the port reading.
#include "fuzz_common.h"
#include "link/bplist_check.h"
#include "link/desktop_rtsp_protocol.h"

#include <plist/plist.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > size_t(desktop_rtsp_protocol::kReplyBufferSize))
        return 0;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    if (bplist::wellFormed(bytes)) {
        plist_t root = nullptr;
        plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &root);
        if (root)
            plist_free(root);
    }
    static desktop_rtsp_protocol* protocol = new desktop_rtsp_protocol(QStringLiteral("198.18.0.1"));
    protocol->readAudioSetupReply(bytes.constData(), bytes.size());
    return 0;
}
