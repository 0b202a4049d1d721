#pragma once
// Desktop duplication on X11: the screen is copied only when XDamage says
// it changed; a still screen hands back the previous frame. The engine
// selects monitors by source mode and draws the pointer on every frame.
#include "capture/IScreenGrabber.h"

#include <QRect>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

namespace platform {
class X11Duplication;
}

class DuplicationManager {
public:
    enum Result { Ok = 0, WaitTimeout = 1, Failed = -1 };
    // How long a frame is waited for before the previous one is repeated.
    // The repeats let the encoder refine a still picture with the bits of
    // the time it stood; one frame standing for longer would take them all
    // at once and leave slowly on a slow link.
    static constexpr int kWaitMs = 100;
    // Once the encoder has nothing left to refine, a still picture is
    // repeated this seldom: repeats that come out empty only cost CPU.
    static constexpr int kSettledWaitMs = 200;

    DuplicationManager();
    ~DuplicationManager();

    // Sets up once; Ok at once when already done.
    int init();
    // 1 the primary monitor, 2 the first other one, 3 all of them.
    int setSourceMode(int mode)
    {
        sourceMode = mode;
        return 0;
    }
    void setDrawCursor(bool enabled);
    // The union of the selected monitors (empty when none is selected).
    int getOutputRect(QRect* rect);
    // Copies the selected monitors into destination (destinationRect's
    // size): straight when the union fits, else scaled to fit.
    int copyOutputFrame(uint32_t* destination, const QRect& destinationRect);
    int grabCount() const;
    // A frame buffer the screen is copied into without a copy of our own;
    // nullptr where there is none. It lives as long as this engine.
    unsigned char* sharedFrame(int w, int h);
    // The next frame is composed anew (someone else wrote into it).
    void forceRedraw();
    // What the last copyOutputFrame changed in the destination (empty:
    // nothing; the whole of it where the frame was composed anew).
    QRect lastChange() const { return change; }
    // Whether the picture is settled: repeats then come every
    // kSettledWaitMs instead of every kWaitMs, until the screen changes.
    void setSettled(bool settled) { waitMs = settled ? kSettledWaitMs : kWaitMs; }
    int repeatWaitMs() const { return waitMs; }
    // Sleeps until `until`, or until a change known on the selected monitors
    // spans at least `fraction` of them (true).
    bool waitForChange(std::chrono::steady_clock::time_point until, double fraction);

    // Tests: the next n initialisations fail.
    static std::atomic<int> failInits;

private:
    void saveVirtualMonitorPosition();
    void pickOutputs(std::vector<QRect>* out) const;
    void saveUnderPointer(const uint32_t* frame, int w, int h, int x, int y);
    void restoreUnderPointer(uint32_t* frame, int w);

    std::unique_ptr<platform::X11Duplication> dup;
    bool initialized = false;
    int sourceMode = 0;
    bool drawCursorEnabled = true;
    std::vector<QRect> outputs; // of the frame in hand
    std::vector<unsigned char> clean;
    QRect cleanRect;
    bool cleanValid = false;
    bool copiesInPlace = false; // the destination itself is the copy
    const uint32_t* placedInto = nullptr;
    struct {
        int x = 0, y = 0, w = 0, h = 0;
        std::vector<uint32_t> pixels;
    } under; // what the pointer drawn in place covers
    int drawnX = -1, drawnY = -1; // where the pointer was drawn last
    unsigned drawnShapes = 0;     // and the pointer shapes fetched by then
    QRect change;
    int waitMs = kWaitMs;
};

class desktop_dxgicapture : public IScreenGrabber {
public:
    explicit desktop_dxgicapture(bool primaryScreen);
    ~desktop_dxgicapture() override;

    const unsigned char* capture() override;
    // Whoever writes into the buffer (the secure-desktop path) makes the next
    // frame a fresh composition, not a repeat of what it wrote.
    unsigned char* frameBuffer() override
    {
        engine->forceRedraw();
        return frame;
    }
    int bufferSize() override { return frameWidth * frameHeight * 4; }
    void setDrawCursor(bool enabled) override;
    bool changedArea(QRect* area) override
    {
        *area = changed;
        return true;
    }
    bool sleepUntil(std::chrono::steady_clock::time_point until, double fraction) override
    {
        return engine->waitForChange(until, fraction);
    }
    void setStillSettled(bool settled) override { engine->setSettled(settled); }

    DuplicationManager* duplicationEngine() { return engine.get(); }
    // Whether this display offers what the grabber needs.
    static bool available();
    // Engines rebuilt after failures, at most one a second.
    int rebuilds() const { return rebuildCount; }

private:
    void rebuildEngine();

    std::unique_ptr<DuplicationManager> engine;
    std::vector<unsigned char> pixels; // where the engine has no shared frame
    unsigned char* frame = nullptr;    // the engine's shared frame, or pixels
    int frameWidth = 0;
    int frameHeight = 0;
    QRect changed; // by the last capture
    int sourceMode;
    bool drawCursorEnabled = true;
    long long lastRebuildMs = -1000000;
    int rebuildCount = 0;
};
