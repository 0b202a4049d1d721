/*
 * Answers questions about one named systemd unit, and starts or stops it, by passing the name to a
 * platform call and interpreting the text that comes back. Only the name is kept, so the state is
 * asked for again on each call. isRunning and the wait in stop share isRunningState, so they agree
 * on what counts as stopped.
 */
#include "app/servicecontroller.h"

#include "platform/systemd.h"

#include <QThread>

class QtServiceControllerPrivate {
public:
    QString serviceName;
    QtServiceController* q_ptr = nullptr;
};

QtServiceController::QtServiceController(const QString& name) : d_ptr(new QtServiceControllerPrivate)
{
    d_ptr->serviceName = name;
    d_ptr->q_ptr = this;
}

QtServiceController::~QtServiceController()
{
    delete d_ptr;
}

QString QtServiceController::serviceName() const
{
    return d_ptr->serviceName;
}

bool QtServiceController::isRunningState(const QString& activeState)
{
    // Only a stopped unit is not running; "failed" is systemd's stopped
    // after an error.
    return !activeState.isEmpty() && activeState != QLatin1String("inactive") &&
           activeState != QLatin1String("failed");
}

bool QtServiceController::isRunning() const
{
    QString state;
    if (!platform::systemdActiveState(d_ptr->serviceName, &state))
        return false;
    return isRunningState(state);
}

bool QtServiceController::isInstalled() const
{
    // A successful query alone proves nothing, because systemd can also answer for a name that has
    // no unit file; it then reports "not-found".
    QString loadState;
    return platform::systemdUnitProperty(d_ptr->serviceName, QStringLiteral("LoadState"), &loadState) &&
           loadState != QLatin1String("not-found");
}

QtServiceController::StartupType QtServiceController::startupType() const
{
    QString state;
    if (!platform::systemdUnitProperty(d_ptr->serviceName, QStringLiteral("UnitFileState"), &state))
        return ManualStartup;
    // Other states, such as "disabled", "static" or "masked", come out as manual.
    return state == QLatin1String("enabled") || state == QLatin1String("enabled-runtime") ? AutoStartup
                                                                                          : ManualStartup;
}

QString QtServiceController::serviceDescription() const
{
    QString text;
    platform::systemdUnitProperty(d_ptr->serviceName, QStringLiteral("Description"), &text);
    return text;
}

bool QtServiceController::start()
{
    // Does not look at the unit's state afterwards, unlike stop; ask isRunning to learn whether it
    // came up.
    return platform::systemdUnitJob(QStringLiteral("StartUnit"), d_ptr->serviceName);
}

bool QtServiceController::stop()
{
    if (!platform::systemdUnitJob(QStringLiteral("StopUnit"), d_ptr->serviceName))
        return false;
    // The stop is a job: look up to 10 times, 200 ms apart, for the end.
    for (int i = 0; i < 10; ++i) {
        QString state;
        // A state that cannot be read also ends the wait as stopped, matching isRunning.
        if (!platform::systemdActiveState(d_ptr->serviceName, &state) || !isRunningState(state))
            return true;
        // Sleeps on the calling thread, so a unit that keeps running holds the caller for about 10
        // x 200 ms = 2 s.
        QThread::msleep(200);
    }
    return false;
}
