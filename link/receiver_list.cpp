/*
 * Merges discovery batches into rows and reports changes by row number, so a caller can mirror the
 * list without comparing it. merge marks rows as heard; removeStale drops the unmarked ones and
 * resets the marks. rows and heard share indexes, and byAddress must point to the same ones.
 */
#include "link/receiver_list.h"

#include "app/displaytext.h"

bool ReceiverList::sameDevice(const desktop_device& a, const desktop_device& b)
{
    return a.ip == b.ip && a.name == b.name && a.sn == b.sn;
}

QVector<ReceiverList::Change> ReceiverList::merge(const QList<desktop_device>& batch)
{
    QVector<Change> changes;
    for (const desktop_device& r : batch) {
        const auto it = byAddress.constFind(r.ip);
        if (it != byAddress.constEnd()) {
            const int row = it.value();
            heard[row] = true;
            if (sameDevice(rows.at(row), r))
                continue;
            // The receiver at this address changed its name or features.
            rows[row] = r;
            changes.append({Change::Update, row, r});
            continue;
        }
        // Only unknown addresses are refused at the limit; rows already listed are still updated.
        if (rows.size() >= kMaxRows) {
            ++dropped;
            continue;
        }
        byAddress.insert(r.ip, rows.size());
        changes.append({Change::Add, rows.size(), r});
        rows.append(r);
        heard.append(true);
    }
    return changes;
}

QVector<int> ReceiverList::removeStale()
{
    QVector<int> gone;
    // Going downwards keeps the lower indexes valid: rows 3 and 1 go as 3, then 1.
    for (int i = rows.size() - 1; i >= 0; --i) {
        if (!heard.at(i)) {
            gone.append(i);
            rows.removeAt(i);
            heard.remove(i);
        }
    }
    heard.fill(false);
    // Removals shift the later rows, so the map is rebuilt.
    byAddress.clear();
    for (int i = 0; i < rows.size(); ++i)
        byAddress.insert(rows.at(i).ip, i);
    return gone;
}

void ReceiverList::clear()
{
    rows.clear();
    heard.clear();
    byAddress.clear();
}

QString displayName(const QString& name)
{
    return displayText(name, kMaxDisplayNameChars);
}
