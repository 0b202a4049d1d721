// Port-8121 replies arriving in pieces: collected (bounded) and judged.
#include "fuzz_common.h"
#include "link/command_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CommandReplyCollector reply(PasswordReply::complete);
    for (const QByteArray& piece : fuzz::pieces(data, size)) {
        if (reply.add(piece.left(reply.room())))
            break;
    }
    (void)PasswordReply::judge(reply.text());
    return 0;
}
