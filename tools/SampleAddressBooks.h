#pragma once

#include <QString>

namespace quillo::tools {

// Where the sample Mac folder puts its two account databases, under
// Library/Application Support/AddressBook/Sources; written in this order, read in the reverse
// (byte order of the names).
inline constexpr const char* laterSource = "E04B7D33-8C21-4F0A-9B6E-5D4C3B2A1F00";
inline constexpr const char* earlierSource = "9F2A6C1E-3B5D-47E8-A0C9-1D2E3F4A5B6C";

// Writes a Mac's Contacts folder under HOME/Library/Application Support/AddressBook, the same every
// time: the top database (contact entity 22) and one under each source above (entities 19 and
// 21). The people, by database:
//   top:      Ann Lee (+33 6 12 34 56 78, 06 12 34 56 78, Ann.Lee@Example.com), someone without a
//             name (+33 6 99 88 77 66), Martin (family name only, (06) 11-22-33-44), Chris Doe
//             (+44 7700 900123), then `morePeople` made-up people, then Zoé Wal (+33 7 00 11 22
//             33, zoe@example.fr) only in the -wal;
//   earlier:  Dana Roe (07700 900123, the number of Chris Doe), Acme Plumbing (organisation only,
//             +1 555 010 2000, desk@acme.example);
//   later:    Bibi (nickname only, 0033 6 55 44 33 22), Eve Stone (+1 (555) 010-2000, the
//             number of Acme Plumbing), then Gil Wal (+49 151 2345 6789) only in the -wal.
// Groups sit among the records of each. Throws std::runtime_error on failure.
void writeSampleMacAddressBooks(const QString& home, qsizetype morePeople = 0);

// Writes a phone's AddressBook.sqlitedb at `path`, the same every time: Hana Sato (+81 90-1234-5678,
// hana@example.jp), Omar (nickname only, +971 50 123 4567), someone without a name
// (+33 6 99 88 77 66), then Lucía Pérez (+34 612 34 56 78) only in the -wal; a group among them.
void writeSamplePhoneAddressBook(const QString& path);

}  // namespace quillo::tools
