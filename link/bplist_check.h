#pragma once
// A structural check of a binary property list ("bplist00") before it goes
// to libplist: the trailer, the offset table, every object's extent and
// references, and the nesting (no cycles, bounded depth). libplist's own
// binary reader does pointer arithmetic with sizes taken from the input, so
// only bodies that pass this check are handed to it.
//
//   "bplist00" | objects ... | offset table | trailer (32 bytes):
//   trailer [6] offset size, [7] reference size, [8..15] object count,
//           [16..23] top object, [24..31] offset-table offset (big-endian)
#include <QByteArray>
#include <QString>

namespace bplist {
constexpr int kMaxObjects = 4096;
constexpr int kMaxDepth = 32;
// True when the bytes are a well-formed binary property list within the
// limits above; otherwise false and, when why is given, the reason.
bool wellFormed(const QByteArray& data, QString* why = nullptr);
}  // namespace bplist
