// Port-8121 replies arriving in pieces: collected (bounded), judged as a
// password answer and read as a feature answer.
#include "fuzz_common.h"
#include "link/command_reply.h"
#include "link/desktop_device.h"
#include "link/pincheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CommandReplyCollector reply(PasswordReply::complete);
    for (const QByteArray& piece : fuzz::pieces(data, size)) {
        if (reply.add(piece.left(reply.room())))
            break;
    }
    (void)PasswordReply::judge(reply.text());
    // The same bytes as the answer to a feature query after a PIN check.
    QString features;
    if (PinCheck::featureText(reply.text(), &features))
        (void)featureWord(features);
    return 0;
}
