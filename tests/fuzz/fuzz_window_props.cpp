// Properties other programs put on their windows, as the X server hands
// them over: the title (_NET_WM_NAME, WM_NAME) read and cleaned for the
// chooser's row, and the icon list (_NET_WM_ICON) searched for a size.
#include "fuzz_common.h"
#include "app/displaytext.h"
#include "platform/x11windows.h"

#include <QImage>

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const int n = int(size - 1);
    (void)displayText(platform::titleFromProperty(bytes, n, data[0] & 1), 31);
    // The same bytes as 32-bit words, as _NET_WM_ICON arrives.
    std::vector<uint32_t> words(size_t(n) / 4);
    if (!words.empty())
        memcpy(words.data(), bytes, words.size() * 4);
    const QImage icon = platform::iconFromNetWmIcon(words.data(), words.size(), 1 + (data[0] >> 1));
    (void)icon.isNull();
    return 0;
}
