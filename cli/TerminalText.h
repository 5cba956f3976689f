#pragma once

#include <QString>
#include <QStringView>

// How text takes up a line of a terminal.
namespace quillo::cli {

// `text` with every control character (tabs and line feeds among them) and every line or
// paragraph separator replaced by a space, so that it stays on one line.
QString singleLine(const QString& text);

// The columns `text` takes up: per user-perceived character the widest of its code points, where
// East Asian wide and fullwidth characters take two, combining marks and format characters none,
// and emoji shown as emoji (by default or with the emoji variation selector) take two.
int displayWidth(QStringView text);

}  // namespace quillo::cli
