// Discovery answers (main and alternate port) into receiver records, merged
// into the receiver list, names made fit to show.
#include "fuzz_common.h"
#include "link/desktop_device.h"
#include "link/receiver_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ReceiverList* list = new ReceiverList;
    const QList<QByteArray> parts = fuzz::pieces(data, size);
    QList<desktop_device> batch;
    for (int i = 0; i + 1 < parts.size() || i == 0; i += 2) {
        const QByteArray a = parts.value(i), b = parts.value(i + 1);
        const DiscoveryReply::Choice choice = DiscoveryReply::choose(a, b);
        if (choice == DiscoveryReply::None)
            continue;
        desktop_device d;
        const QHostAddress from(quint32(0xC6120000u | (size & 0xFFFF)));  // 198.18.x.y
        if (DiscoveryReply::parse(choice == DiscoveryReply::UseAlternate ? b : a, from, &d)) {
            (void)featureWord(d.sn);
            (void)displayName(d.name);
            batch << d;
        }
    }
    list->merge(batch);
    if (data[0] & 1)
        list->removeStale();
    return 0;
}
