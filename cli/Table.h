#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace quillo::cli {

// Rows of text in aligned columns for a terminal. Every cell is shown on one line; each column is
// as wide, in display columns, as its widest cell, and columns stand two spaces apart. A column
// whose cells are all empty is left out.
class Table
{
public:
    enum class Align
    {
        left,
        right,
    };

    explicit Table(QList<Align> columns);

    // One cell per column.
    void addRow(const QStringList& cells);

    // Each row on a line of its own, ending with a line feed; the last column is not padded.
    QString text() const;

private:
    // The cells up to the column `last`, the last one shown.
    QString line(const QStringList& cells, qsizetype last) const;

    QList<Align> m_columns;
    QList<int> m_widths;
    QList<QStringList> m_rows;
};

}  // namespace quillo::cli
