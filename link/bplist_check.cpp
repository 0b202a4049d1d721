/*
 * Checks the layout of a binary property list without building any values from it. wellFormed()
 * tests the trailer first and copies the offset table into a Reader, then object() walks
 * recursively from the top object along its references. The order matters: the walk reads an
 * object's marker without testing its position, because the offsets were already held between the
 * magic and the offset table. The first failed test ends the check and supplies the reason.
 */
#include "link/bplist_check.h"

#include <QVector>
#include <cstdint>

namespace bplist {
namespace {

struct Reader {
    const uchar* p;
    uint64_t size;
    uint64_t objectsEnd;  // the offset table starts here
    int offsetSize, refSize;
    uint64_t count;
    QVector<uint64_t> offsets;
    QVector<uchar> state;  // 0 unseen, 1 on the current path, 2 checked
    QString why;

    // Big-endian read without a bounds check: the caller must have shown that all the bytes lie in
    // the body. More than 8 bytes would not fit the result.
    uint64_t be(uint64_t at, int bytes) const
    {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | p[at + uint64_t(i)];
        return v;
    }

    bool fail(const QString& reason)
    {
        if (why.isEmpty())
            why = reason;
        return false;
    }

    // Length of a sized object whose marker is at `at`; `header` gets the
    // bytes before its payload.
    bool length(uint64_t at, uint64_t* len, uint64_t* header)
    {
        // Lengths up to 14 sit in the low four bits; 15 means that an integer holding the length
        // follows. The bytes 5F 11 01 2C give two length bytes, a length of 300 and a header of 4.
        const int info = p[at] & 0x0F;
        if (info != 0x0F) {
            *len = uint64_t(info);
            *header = 1;
            return true;
        }
        if (at + 2 > objectsEnd)
            return fail(QStringLiteral("length beyond the objects"));
        const uchar m = p[at + 1];
        if ((m & 0xF0) != 0x10 || (m & 0x0F) > 3)
            return fail(QStringLiteral("bad length marker"));
        const int bytes = 1 << (m & 0x0F);
        if (at + 2 + uint64_t(bytes) > objectsEnd)
            return fail(QStringLiteral("length beyond the objects"));
        *len = be(at + 2, bytes);
        *header = 2 + uint64_t(bytes);
        // No object can be longer than the whole body.
        if (*len > size)
            return fail(QStringLiteral("length larger than the body"));
        return true;
    }

    bool object(uint64_t index, int depth)
    {
        if (index >= count)
            return fail(QStringLiteral("reference out of range"));
        // An object shared by several references is walked once and passes at once afterwards.
        if (state[int(index)] == 2)
            return true;
        if (state[int(index)] == 1)
            return fail(QStringLiteral("an object contains itself"));
        // The top object has depth 0, so depths 0 to 32 pass; this also bounds the function's own
        // recursion.
        if (depth > kMaxDepth)
            return fail(QStringLiteral("nested too deeply"));
        // Stays 1 while the references below are followed, so meeting this index again in that
        // time means a cycle.
        state[int(index)] = 1;
        const uint64_t at = offsets[int(index)];
        const uchar marker = p[at];
        const int type = marker >> 4, info = marker & 0x0F;
        uint64_t end = 0, len = 0, header = 0, refs = 0;
        switch (type) {
        case 0x0:  // null, false, true, fill
            if (info != 0 && info != 8 && info != 9 && info != 15)
                return fail(QStringLiteral("bad simple object"));
            end = at + 1;
            break;
        case 0x1:  // integer of 2^info bytes
            if (info > 4)
                return fail(QStringLiteral("bad integer size"));
            end = at + 1 + (uint64_t(1) << info);
            break;
        case 0x2:  // real
            if (info != 2 && info != 3)
                return fail(QStringLiteral("bad real size"));
            end = at + 1 + (uint64_t(1) << info);
            break;
        case 0x3:  // date
            if (info != 3)
                return fail(QStringLiteral("bad date"));
            end = at + 9;
            break;
        case 0x4:  // data
        case 0x5:  // ASCII string
        case 0x6:  // UTF-16 string
            if (!length(at, &len, &header))
                return false;
            end = at + header + (type == 0x6 ? 2 * len : len);
            break;
        case 0x8:  // UID
            end = at + 1 + uint64_t(info) + 1;
            break;
        case 0xA:  // array
        case 0xC:  // set
        case 0xD:  // dictionary: keys, then values
            if (!length(at, &len, &header))
                return false;
            // A dictionary's length counts pairs, hence the doubling. With one-byte references the
            // marker D2 gives length 2, header 1, 4 references and an end 5 bytes after the
            // marker's position. length() capped the length at the body size, which keeps these
            // products from wrapping.
            refs = type == 0xD ? 2 * len : len;
            end = at + header + refs * uint64_t(refSize);
            break;
        default:
            return fail(QStringLiteral("unknown object type %1").arg(type));
        }
        // Must come before the loop: it shows that the references lie in front of the offset
        // table, which be() does not test.
        if (end > objectsEnd)
            return fail(QStringLiteral("object beyond the objects"));
        for (uint64_t i = 0; i < refs; ++i) {
            const uint64_t ref = be(at + header + i * uint64_t(refSize), refSize);
            if (!object(ref, depth + 1))
                return false;
        }
        state[int(index)] = 2;
        return true;
    }
};

}  // namespace

bool wellFormed(const QByteArray& data, QString* why)
{
    auto reject = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    const uint64_t size = uint64_t(data.size());
    // The smallest body has 8 magic bytes, one object byte, one offset byte and the 32-byte
    // trailer: 42 in all.
    if (size < 8 + 1 + 1 + 32 || !data.startsWith("bplist00"))
        return reject(QStringLiteral("not a binary property list"));
    Reader r;
    r.p = reinterpret_cast<const uchar*>(data.constData());
    r.size = size;
    const uint64_t t = size - 32;
    r.offsetSize = r.p[t + 6];
    r.refSize = r.p[t + 7];
    r.count = r.be(t + 8, 8);
    const uint64_t top = r.be(t + 16, 8);
    const uint64_t table = r.be(t + 24, 8);
    if (r.offsetSize < 1 || r.offsetSize > 8 || r.refSize < 1 || r.refSize > 8)
        return reject(QStringLiteral("bad offset or reference size"));
    // Capping the count before the arrays are sized bounds their memory and keeps the later casts
    // of indexes to int exact.
    if (r.count < 1 || r.count > uint64_t(kMaxObjects) || r.count > size)
        return reject(QStringLiteral("bad object count"));
    if (top >= r.count)
        return reject(QStringLiteral("top object out of range"));
    // The sizes are small now: these sums cannot wrap.
    if (table < 9 || table > t || r.count * uint64_t(r.offsetSize) > t - table)
        return reject(QStringLiteral("offset table out of place"));
    r.objectsEnd = table;
    r.offsets.resize(int(r.count));
    r.state.fill(0, int(r.count));
    for (uint64_t i = 0; i < r.count; ++i) {
        const uint64_t off = r.be(table + i * uint64_t(r.offsetSize), r.offsetSize);
        if (off < 8 || off >= table)
            return reject(QStringLiteral("object offset out of range"));
        r.offsets[int(i)] = off;
    }
    if (!r.object(top, 0))
        return reject(r.why);
    return true;
}

}  // namespace bplist
