#pragma once
// Talks to the service manager (systemd here) about one named service.
// The program only asks whether the companion service runs; a service that
// is starting, stopping or reloading counts as running, as on the original
// platform any state but "stopped" did. No bus, no systemd or no such unit
// all answer "not running"; nothing is reported to the user.
#include <QString>

class QtServiceControllerPrivate;

class QtServiceController {
public:
    explicit QtServiceController(const QString& name);
    virtual ~QtServiceController();

    QString serviceName() const;
    bool isRunning() const;

    enum StartupType { AutoStartup, ManualStartup };

    // Not used by the program.
    bool isInstalled() const;
    // Automatic when the unit is enabled; manual otherwise or on failure.
    StartupType startupType() const;
    QString serviceDescription() const;
    bool start();
    bool stop();

    // ActiveState values that count as running.
    static bool isRunningState(const QString& activeState);

private:
    Q_DISABLE_COPY(QtServiceController)
    QtServiceControllerPrivate* d_ptr;
};
