#include "link/receiver_list.h"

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
    for (int i = rows.size() - 1; i >= 0; --i) {
        if (!heard.at(i)) {
            gone.append(i);
            rows.removeAt(i);
            heard.remove(i);
        }
    }
    heard.fill(false);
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
    QString out;
    out.reserve(qMin(name.size(), kMaxDisplayNameChars));
    const QVector<uint> points = name.toUcs4();
    for (uint c : points) {
        if (out.size() >= kMaxDisplayNameChars) {
            out += QChar(0x2026);  // ellipsis
            break;
        }
        const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
        const bool separator = c == 0x2028 || c == 0x2029 || c == 0x85;
        // Marks and embeddings, overrides and isolates, and the Arabic mark.
        const bool bidi = c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
                          (c >= 0x2066 && c <= 0x2069) || c == 0x061C;
        if (control || separator || bidi)
            out += QChar(0xFFFD);
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}
