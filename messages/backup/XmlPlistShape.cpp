#include "messages/backup/PlistShape.h"

#include <optional>

// The XML form, tokenised as libplist's own reader does, so that both see the same elements: a
// comment ends at the first "-->", a CDATA section at the first "]]>", a processing instruction at
// the first "?>" outside double quotes, a DOCTYPE and every tag at the first ">" outside them. An
// internal DTD subset ("[") is refused. Every element tag counts as a node; the depth is the
// nesting of open elements, each leaf included.
namespace quillo::backup {

namespace {

class Scan
{
public:
    explicit Scan(QByteArrayView bytes)
        : m_bytes(bytes)
    {
    }

    // Past the next `token`, or nothing when there is none.
    bool skipPast(QByteArrayView token, bool quotes);
    // Onto the next of `stops`, stepping over double-quoted runs when `quotes`; false at the end
    // or on an unmatched quote.
    bool skipTo(QByteArrayView stops, bool quotes);
    bool startsWith(QByteArrayView token) const { return m_bytes.sliced(m_at).startsWith(token); }
    bool atEnd() const { return m_at >= m_bytes.size(); }
    char here() const { return m_bytes[m_at]; }
    char before() const { return m_bytes[m_at - 1]; }
    void step(qsizetype count = 1) { m_at += count; }

private:
    // One byte on, or past a whole double-quoted run when `quotes`; false on an unmatched quote.
    bool stepOverQuote(bool quotes);

    QByteArrayView m_bytes;
    qsizetype m_at = 0;
};

bool Scan::stepOverQuote(bool quotes)
{
    if (quotes && m_bytes[m_at] == '"') {
        const qsizetype close = m_bytes.indexOf('"', m_at + 1);
        if (close < 0) {
            return false;
        }
        m_at = close;
    }
    ++m_at;
    return true;
}

bool Scan::skipTo(QByteArrayView stops, bool quotes)
{
    while (m_at < m_bytes.size() && !stops.contains(m_bytes[m_at])) {
        if (!stepOverQuote(quotes)) {
            return false;
        }
    }
    return m_at < m_bytes.size();
}

bool Scan::skipPast(QByteArrayView token, bool quotes)
{
    while (m_at < m_bytes.size()) {
        if (startsWith(token)) {
            m_at += token.size();
            return true;
        }
        if (!stepOverQuote(quotes)) {
            return false;
        }
    }
    return false;
}

// What one "<" begins.
enum class Token
{
    other,  // a comment, CDATA, a processing instruction or the DOCTYPE: no element
    open,
    empty,  // "<name/>"
    close,
    bad,
};

Token special(Scan& scan)
{
    if (scan.startsWith("!--")) {
        return scan.skipPast("-->", false) ? Token::other : Token::bad;
    }
    if (scan.startsWith("![CDATA[")) {
        return scan.skipPast("]]>", false) ? Token::other : Token::bad;
    }
    if (scan.startsWith("!DOCTYPE")) {
        return scan.skipTo("[>", true) && scan.here() == '>' ? (scan.step(), Token::other) : Token::bad;
    }
    if (scan.startsWith("?")) {
        return scan.skipPast("?>", true) ? Token::other : Token::bad;
    }
    return Token::bad;
}

Token token(Scan& scan)
{
    if (scan.atEnd()) {
        return Token::bad;
    }
    if (scan.here() == '!' || scan.here() == '?') {
        return special(scan);
    }
    const bool closing = scan.here() == '/';
    if (!scan.skipTo(" \r\n\t<>", false)) {
        return Token::bad;
    }
    if (scan.here() != '>' && (!scan.skipTo("<>", true) || scan.here() != '>')) {
        return Token::bad;
    }
    const bool empty = scan.before() == '/';
    scan.step();
    return closing ? Token::close : empty ? Token::empty : Token::open;
}

}  // namespace

PlistShape xmlPlistShape(QByteArrayView bytes, const PlistBounds& bounds)
{
    if (bytes.size() > bounds.bytes) {
        return PlistShape::pastBounds;
    }
    // XML allows no NUL, and libplist's accessors assert on a key holding one.
    if (bytes.contains('\0')) {
        return PlistShape::malformed;
    }
    Scan scan(bytes);
    qint64 nodes = 0;
    int depth = 0;
    while (scan.skipTo("<", false)) {
        scan.step();
        const Token found = token(scan);
        if (found == Token::bad || (found == Token::close && depth == 0)) {
            return PlistShape::malformed;
        }
        nodes += found == Token::open || found == Token::empty ? 1 : 0;
        depth += found == Token::open ? 1 : found == Token::close ? -1 : 0;
        if (nodes > bounds.nodes || depth > bounds.depth) {
            return PlistShape::pastBounds;
        }
    }
    return nodes > 0 ? PlistShape::fits : PlistShape::malformed;
}

}  // namespace quillo::backup
