#pragma once
// The one way the capture worker gets pixels, whatever the source.
//
// Frame format of every grabber: 32-bit pixels, bytes blue, green, red,
// unused; rows top-down, width * 4 bytes each with no gap, in one buffer of
// width * height * 4 bytes that the grabber owns and reuses for every frame.
// The size is not part of the interface: the worker knows the size it asked
// for and compares it with bufferSize().
#include <QRect>

#include <chrono>
#include <thread>

class IScreenGrabber {
public:
    virtual ~IScreenGrabber() = default;
    // Grabs one frame into the buffer and returns it; null when no frame
    // could be had this time.
    virtual const unsigned char* capture() = 0;
    // The buffer itself (the worker also writes secure-desktop frames into it).
    virtual unsigned char* frameBuffer() = 0;
    // width * height * 4, or 0 while there is no buffer.
    virtual int bufferSize() = 0;
    virtual void setDrawCursor(bool enabled) = 0;
    // What the last capture changed in the buffer (empty: nothing); false
    // when the grabber cannot tell.
    virtual bool changedArea(QRect* area)
    {
        (void)area;
        return false;
    }
    // Sleeps until `until`. A grabber that hears of changes as they happen
    // may end the sleep early for one that spans at least `fraction` of the
    // frame, and then says true.
    virtual bool sleepUntil(std::chrono::steady_clock::time_point until, double fraction)
    {
        (void)fraction;
        std::this_thread::sleep_until(until);
        return false;
    }
    // The encoder has nothing left to refine in the still picture: a
    // grabber that repeats it may do so less often until the screen changes.
    virtual void setStillSettled(bool settled) { (void)settled; }
};
