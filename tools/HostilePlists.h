#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// Property lists as an attacker writes them, for the tests and the fuzzing seeds of the backup
// reader: a few bytes each that a naive parser turns into a deep recursion or an enormous tree.
namespace quillo::tools {

// The binary form around `objects`, each one encoded already, references `refSize` bytes wide;
// the first object is the root.
QByteArray binaryPlist(const QList<QByteArray>& objects, int refSize);

// A binary array of the objects at `refs`.
QByteArray binaryArray(const QList<quint64>& refs, int refSize);

// Arrays nested `depth` deep, the innermost one empty, in the XML or the binary form.
QByteArray nestedXmlPlist(int depth);
QByteArray nestedBinaryPlist(int depth);

// `levels` binary arrays, each holding the next one twice: some 2^levels nodes once expanded.
QByteArray sharingBinaryPlist(int levels);

// A binary array holding itself.
QByteArray selfHoldingBinaryPlist();

// A binary array that refers `references` times to one data object of `dataBytes` bytes.
QByteArray sharedDataBinaryPlist(qsizetype dataBytes, int references);

}  // namespace quillo::tools
