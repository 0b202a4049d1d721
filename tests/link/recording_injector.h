/*
 * Turns each injected mouse, key, character and touch call into one line of text in a shared log,
 * without touching the desktop. The injector writes and the test reads through the same
 * InjectionLog, whose mutex lets them be on different threads. Screen sizes and touch support are
 * fixed in the constructor, so a test chooses the desktop that the caller sees.
 */
#pragma once
// An input injector that records every call as a short text, for checking
// what reverse control asks of the desktop.
#include "platform/input_injector.h"

#include <QMutex>
#include <QStringList>
#include <memory>

struct InjectionLog {
    QMutex mutex;
    QStringList calls;
    // Holds the newest contact by position in the call; a call with one contact leaves the second
    // entry as it was.
    platform::TouchContact lastTouch[2];
    void add(const QString& c)
    {
        QMutexLocker l(&mutex);
        calls << c;
    }
    // Returns a copy and keeps the list, so a later call contains the earlier entries again.
    QStringList take()
    {
        QMutexLocker l(&mutex);
        return calls;
    }
    int size()
    {
        QMutexLocker l(&mutex);
        return calls.size();
    }
};

class RecordingInjector : public platform::InputInjector {
public:
    RecordingInjector(std::shared_ptr<InjectionLog> log, QSize primary, QRect second, bool touch)
        : log(std::move(log)), primary(primary), second(second), touch(touch)
    {
    }
    QSize primaryScreenSize() override { return primary; }
    QRect secondScreenGeometry() override { return second; }
    void mouseEvent(uint32_t flags, int dx, int dy, int wheel) override
    {
        // Flags are padded hex and the rest decimal: flags 0x1, dx 5, dy -3, wheel 0 gives "mouse
        // 0001 5 -3 0".
        log->add(QStringLiteral("mouse %1 %2 %3 %4").arg(flags, 4, 16, QLatin1Char('0')).arg(dx).arg(dy).arg(wheel));
    }
    void virtualKey(uint8_t vk, bool extended, bool release) override
    {
        log->add(QStringLiteral("vk %1%2 %3")
                     .arg(vk, 2, 16, QLatin1Char('0'))
                     .arg(extended ? " ext" : "")
                     .arg(release ? "release" : "press"));
    }
    void characterKey(uint16_t c, bool release) override
    {
        log->add(QStringLiteral("char %1 %2").arg(c, 2, 16, QLatin1Char('0')).arg(release ? "release" : "press"));
    }
    void unicodeCharacter(uint16_t unit) override { log->add(QStringLiteral("unicode %1").arg(unit, 4, 16, QLatin1Char('0'))); }
    // Succeeds only when touch was enabled and exactly two contacts are asked for.
    bool initTouch(int maxContacts) override { return touch && maxContacts == 2; }
    void injectTouch(const platform::TouchContact* c, int count) override
    {
        QStringList parts;
        for (int i = 0; i < count; ++i) {
            parts << QStringLiteral("%1:%2@%3,%4").arg(c[i].id).arg(c[i].pointerFlags, 0, 16).arg(c[i].x).arg(c[i].y);
        }
        {
            // This block releases the lock before add() takes it again; QMutex is not recursive,
            // so holding it would deadlock.
            QMutexLocker l(&log->mutex);
            for (int i = 0; i < count && i < 2; ++i)
                log->lastTouch[i] = c[i];
        }
        log->add(QStringLiteral("touch ") + parts.join(QLatin1Char(' ')));
    }

private:
    std::shared_ptr<InjectionLog> log;
    QSize primary;
    QRect second;
    bool touch;
};
