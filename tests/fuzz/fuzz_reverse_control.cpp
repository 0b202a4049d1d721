// Reverse-control bytes handled as from the channel, injected into a
// desktop that only counts, then everything held let go.
#include "fuzz_common.h"
#include "link/pointercontrl.h"

#include <QtEndian>

namespace {
class CountingInjector : public platform::InputInjector {
public:
    QSize primaryScreenSize() override { return QSize(1920, 1080); }
    QRect secondScreenGeometry() override { return QRect(1920, 0, 1280, 1024); }
    void mouseEvent(uint32_t, int, int, int) override { ++calls; }
    void virtualKey(uint8_t, bool, bool) override { ++calls; }
    void characterKey(uint16_t, bool) override { ++calls; }
    void unicodeCharacter(uint16_t) override { ++calls; }
    bool initTouch(int) override { return true; }
    void injectTouch(const platform::TouchContact*, int) override { ++calls; }
    unsigned calls = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ensureApplication();
    static pointercontrl* control = [] {
        pointercontrl::Backends b;
        b.makeInjector = [] { return std::make_unique<CountingInjector>(); };
        b.serviceRunning = [] { return false; };
        b.keyboardCommand = QStringLiteral("true");
        return new pointercontrl(pointercontrl::Detached{}, false, b);
    }();
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    // The keyboard toggle starts a program: not here.
    for (int at = 0; at + 8 <= bytes.size(); at += 8) {
        const auto* m = reinterpret_cast<const uchar*>(bytes.constData() + at);
        if (m[0] == 4 && qFromBigEndian<quint32>(m + 4) == pointercontrl::kKeyboardToggleKeysym)
            bytes[at] = 0;
    }
    control->feed(bytes);
    control->releaseHeld();
    control->feed(QByteArray(8 - bytes.size() % 8, '\0'));  // realign for the next input
    return 0;
}
