/*
 * Decodes a keybag in one pass over its tag, length and value records. parseKeyBag cuts out each
 * record and readRecord sends it to the header or to the newest class, depending on how many UUID
 * records have gone by. Everything gathers in a Reading, and finish applies the rules that need
 * the whole bag, such as required tags, bounds and duplicates. The first broken rule ends the
 * parse with nothing.
 */
#include "messages/backup/KeyBag.h"

#include <QtEndian>
#include <set>

namespace quillo::backup {

namespace {

constexpr qsizetype wrappedKeySize = 40;

struct PartialClass
{
    ClassRecord record;
    // Class 0 is also the default number, so a separate flag tells whether CLAS was there.
    bool hasClass = false;
};

struct Reading
{
    KeyBag bag;
    // Held apart from the bag's plain number so that finish can tell a missing ITER from one that
    // was read.
    std::optional<quint32> iterations;
    bool inHeader = true;
    bool seenUuid = false;
    std::vector<PartialClass> classes;
};

std::optional<quint32> integer(QByteArrayView value)
{
    if (value.size() != 4) {
        return std::nullopt;
    }
    return qFromBigEndian<quint32>(value.data());
}

bool readHeader(Reading& reading, QByteArrayView tag, QByteArrayView value)
{
    if (tag == "SALT") {
        reading.bag.salt = value.toByteArray();
    } else if (tag == "ITER") {
        // Unlike the salts, a count can be malformed, and a wrong length stops the whole parse. A
        // tag that comes again in the header replaces the earlier value.
        reading.iterations = integer(value);
        return reading.iterations.has_value();
    } else if (tag == "DPSL") {
        reading.bag.dpsl = value.toByteArray();
    } else if (tag == "DPIC") {
        reading.bag.dpic = integer(value);
        return reading.bag.dpic.has_value();
    }
    return true;
}

bool readClass(PartialClass& partial, QByteArrayView tag, QByteArrayView value)
{
    ClassRecord& record = partial.record;
    if (tag == "CLAS" || tag == "WRAP" || tag == "KTYP") {
        const auto number = integer(value);
        if (!number) {
            return false;
        }
        if (tag == "CLAS") {
            record.protectionClass = *number;
            partial.hasClass = true;
        } else {
            (tag == "WRAP" ? record.wrap : record.keyType) = *number;
        }
    } else if (tag == "WPKY") {
        if (value.size() != wrappedKeySize) {
            return false;
        }
        record.wrappedKey = value.toByteArray();
    }
    return true;
}

bool readRecord(Reading& reading, QByteArrayView tag, QByteArrayView value)
{
    if (tag == "UUID") {
        // The first UUID belongs to the header and each later one opens a class. UUID, SALT, ITER,
        // UUID, CLAS, WPKY, UUID, CLAS, WPKY therefore gives a header and two classes.
        if (reading.seenUuid) {
            reading.inHeader = false;
            reading.classes.emplace_back();
        }
        reading.seenUuid = true;
        return true;
    }
    // classes.back() needs at least one class; that holds because inHeader turns false only
    // together with the emplace_back above.
    return reading.inHeader ? readHeader(reading, tag, value) : readClass(reading.classes.back(), tag, value);
}

std::optional<KeyBag> finish(Reading& reading)
{
    if (reading.bag.salt.isEmpty() || !reading.iterations || reading.classes.empty()
        || reading.bag.dpsl.has_value() != reading.bag.dpic.has_value()) {
        return std::nullopt;
    }
    const auto within = [](quint32 count, quint32 bound) { return count > 0 && count <= bound; };
    if (!within(*reading.iterations, maxIterations)
        || (reading.bag.dpic && !within(*reading.bag.dpic, maxDoubleIterations))) {
        return std::nullopt;
    }
    reading.bag.iterations = *reading.iterations;
    std::set<quint32> seen;
    for (PartialClass& partial : reading.classes) {
        // insert reports false for a number already seen, so a bag naming class 3 twice is refused
        // rather than one key silently winning.
        if (!partial.hasClass || partial.record.wrappedKey.isEmpty()
            || !seen.insert(partial.record.protectionClass).second) {
            return std::nullopt;
        }
        reading.bag.classes.push_back(std::move(partial.record));
    }
    // The bag is a member of a referenced object, so without the explicit move it would be copied.
    return std::move(reading.bag);
}

}  // namespace

std::optional<KeyBag> parseKeyBag(QByteArrayView bytes)
{
    Reading reading;
    qsizetype at = 0;
    while (at < bytes.size()) {
        // A record starts with 8 bytes, 4 of tag and 4 of length; fewer left over means a
        // truncated bag.
        if (bytes.size() - at < 8) {
            return std::nullopt;
        }
        const QByteArrayView tag = bytes.sliced(at, 4);
        const quint32 length = qFromBigEndian<quint32>(bytes.data() + at + 4);
        at += 8;
        // Compares with what is left instead of adding to `at`: with 20 bytes left, a length of
        // FFFFFFFF fails here, before sliced could run past the end.
        if (length > static_cast<quint64>(bytes.size() - at)) {
            return std::nullopt;
        }
        if (!readRecord(reading, tag, bytes.sliced(at, length))) {
            return std::nullopt;
        }
        at += length;
    }
    return finish(reading);
}

}  // namespace quillo::backup
