#pragma once
// Base of the simple workers: the object moves itself onto a thread of its
// own and runs one task there until asked to stop. startThread() returns
// once the task runs; stop() returns once it has ended.
#include <QMutex>
#include <QThread>
#include <atomic>

class desktop_thread : public QThread {
    Q_OBJECT
public:
    explicit desktop_thread(QObject* parent = nullptr);
    ~desktop_thread() override;

    void startThread();
    void stop();
    bool isWorking() const;

public slots:
    void doWork();

protected:
    // The task; it must return soon after isWorking() turns false.
    void run() override = 0;

private:
    void retireWorker();

    QThread* worker = nullptr;
    QThread* owner = nullptr;
    QMutex mutex;
    std::atomic<int> running{0};
    std::atomic<int> stopRequest{0};
};
