/*
 * Collects rows and lays them out in padded columns. addRow() cleans the cells and widens the
 * columns as it goes, and text() passes each stored row to line() with the widths reached so far.
 * Both measure with displayWidth(), so the padding is never negative.
 */
#include "cli/Table.h"

#include <algorithm>

#include "cli/TerminalText.h"

using namespace Qt::StringLiterals;

namespace quillo::cli {

namespace {

const QString columnGap = u"  "_s;

}  // namespace

Table::Table(QList<Align> columns)
    : m_columns(std::move(columns))
    , m_widths(m_columns.size(), 0)
{
}

void Table::addRow(const QStringList& cells)
{
    QStringList shown;
    for (qsizetype column = 0; column < m_columns.size(); ++column) {
        // value() gives an empty string past the end: a short row is filled up, and line() can
        // index any column.
        shown.append(singleLine(cells.value(column)));
        m_widths[column] = std::max(m_widths[column], displayWidth(shown.last()));
    }
    m_rows.append(std::move(shown));
}

QString Table::text() const
{
    // With widths 4, 0, 7, 0 this stops at column 2; with all widths 0 it reaches -1, and each row
    // is a bare line feed.
    qsizetype last = m_columns.size() - 1;
    while (last >= 0 && m_widths[last] == 0) {
        --last;
    }
    QString text;
    for (const QStringList& cells : m_rows) {
        text += line(cells, last) + u'\n';
    }
    return text;
}

QString Table::line(const QStringList& cells, qsizetype last) const
{
    QStringList parts;
    for (qsizetype column = 0; column <= last; ++column) {
        if (m_widths[column] == 0) {
            continue;
        }
        const QString& cell = cells[column];
        const QString padding(m_widths[column] - displayWidth(cell), u' ');
        if (m_columns[column] == Align::right) {
            parts.append(padding + cell);
        } else {
            parts.append(column == last ? cell : cell + padding);
        }
    }
    return parts.join(columnGap);
}

}  // namespace quillo::cli
