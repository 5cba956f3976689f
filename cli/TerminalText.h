#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// How text takes up a line of a terminal.
namespace quillo::cli {

// `text` with every control character (tabs and line feeds among them), every line or paragraph
// separator and every bidirectional control replaced by a space, so that it stays on one line and
// in its order.
QString singleLine(const QString& text);

// The columns `text` takes up: per user-perceived character the widest of its code points, where
// East Asian wide and fullwidth characters take two, combining marks and format characters none,
// and emoji shown as emoji (by default or with the emoji variation selector) take two.
int displayWidth(QStringView text);

// The UTF-8 `text` with every C0 control character but the line feed, DEL and every C1 control
// character written as a backslash, "x" and the code point in two lower-case hex digits (ESC as
// \x1b, CSI as \x9b), so that a terminal shows them instead of obeying them; and every
// bidirectional control as a backslash, "u" and four upper-case hex digits (\u202E), so that it
// does not reorder the line.
QByteArray escapedControls(const QByteArray& text);

}  // namespace quillo::cli
