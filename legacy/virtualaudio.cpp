/*
 * Looks for a virtual audio cable among the sound server's output descriptions: the form without
 * arguments collects them over a PulseAudio connection made for that call, then leaves the
 * decision to the list form.
 */
#include "legacy/virtualaudio.h"

#include "app/QsLog.h"
#include "platform/pulse_audio.h"

bool hasVirtualAudioDevice(const QStringList& descriptions)
{
    for (const QString& d : descriptions) {
        if (d.toLower().contains(QLatin1String("virtual audio cable"))) {
            QLOG_DEBUG() << "Find Trelvo Audio " << d;
            return true;
        }
    }
    return false;
}

bool hasVirtualAudioDevice()
{
    platform::PulseAudioControl pulse;
    if (!pulse.isConnected())
        return false;
    QStringList names;
    for (const platform::AudioSink& s : pulse.sinks())
        names << s.description;
    return hasVirtualAudioDevice(names);
}
