#pragma once
// The receiver list as data: discovery rounds merged into rows, one row per
// receiver address, at most kMaxRows of them; a row not heard from between
// two stale checks goes. Widget code applies the changes this reports.
#include "link/desktop_device.h"

#include <QHash>
#include <QList>
#include <QVector>

class ReceiverList {
public:
    // A list of thousands is no list: rows beyond this are not shown.
    static constexpr int kMaxRows = 64;

    struct Change {
        enum Kind { Add, Update } kind;
        int row;
        desktop_device record;
    };

    // Two records describe the same device when address, name and feature
    // text are all equal.
    static bool sameDevice(const desktop_device& a, const desktop_device& b);

    // Merges one round; returns the rows to add (at the end, in order) and
    // to update. Records beyond the row limit are dropped and counted.
    QVector<Change> merge(const QList<desktop_device>& batch);
    // Rows not heard from since the last check, highest first; they are
    // gone from the list when this returns.
    QVector<int> removeStale();
    void clear();

    int size() const { return rows.size(); }
    const QList<desktop_device>& records() const { return rows; }
    int droppedRecords() const { return dropped; }

private:
    QList<desktop_device> rows;
    QVector<bool> heard;         // per row: heard since the last stale check
    QHash<QString, int> byAddress;
    int dropped = 0;
};

// A receiver's name as it may be shown: displayText's rule, at most
// kMaxDisplayNameChars characters.
QString displayName(const QString& name);
constexpr int kMaxDisplayNameChars = 64;
