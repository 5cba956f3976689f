/*
 * Builds the entity list and the SQL text from which address book databases in the Mac's and the
 * phone's layouts are made; nothing here opens a database. For the Mac, one number, the contact
 * entity's, decides both the order of the entity list and the names of some tables and columns, so
 * both functions have to be given the same value. The phone's layout is fixed, but its full-text
 * search is split: the plain storage tables are in the main script, and the virtual table's
 * definition is a text of its own.
 */
#include "tools/AddressBookSchema.h"

using namespace Qt::StringLiterals;

namespace quillo::tools {

// Keeps 21 names in a fixed order and slides the block that starts with ABCDRecord in between
// them, so that ABCDContact lands at place contactEntity, counted from 1. With 22, twenty names
// come first, ABCDRecord is 21, ABCDContact 22, ABCDContainer 23, ABCDGroup 24, and ABCDURLAddress
// ends up at 27. This works for 2 to 23: at 23 all the 21 names stand in front, and a larger
// number would still leave the contact at 23.
QList<QString> macEntities(qint64 contactEntity)
{
    // Abstract ABCDRecord is the parent of contacts, groups and containers, which share its table.
    QList<QString> before { u"ABCDAddressBookSource"_s, u"ABCDAlternateBirthday"_s, u"ABCDContactDate"_s,
        u"ABCDContactIndex"_s, u"ABCDCustomProperty"_s, u"ABCDCustomPropertyValue"_s, u"ABCDDeletedRecordLog"_s,
        u"ABCDDistributionListConfig"_s, u"ABCDEmailAddress"_s, u"ABCDGroupMembershipChange"_s,
        u"ABCDLikenessFingerprint"_s, u"ABCDMessagingAddress"_s, u"ABCDNote"_s, u"ABCDPhoneNumber"_s,
        u"ABCDPostalAddress"_s, u"ABCDRelatedName"_s, u"ABCDRemoteLocation"_s, u"ABCDSharedPhotoDisplayPreference"_s,
        u"ABCDSocialProfile"_s, u"ABCDUnknownPropertyValue"_s, u"ABCDURLAddress"_s };
    // The contact has contactEntity - 1 names before it, and the last of them is its parent
    // ABCDRecord, hence the 2. With 1 the length would be -1, which mid() reads as no limit.
    QList<QString> entities = before.mid(0, static_cast<qsizetype>(contactEntity) - 2);
    // The order inside this block is a rule: containers are written as contactEntity + 1 and
    // groups as contactEntity + 2, and a column of the parent groups table carries the group's
    // number too.
    entities += { u"ABCDRecord"_s, u"ABCDContact"_s, u"ABCDContainer"_s, u"ABCDGroup"_s, u"ABCDInfo"_s,
        u"ABCDSubscribedInfo"_s };
    // Names behind the block move up by six places, while those in front keep theirs. So
    // ABCDPhoneNumber stays 14 as long as contactEntity is at least 16.
    entities += before.mid(static_cast<qsizetype>(contactEntity) - 2);
    return entities;
}

// Contacts, containers and groups are all rows of ZABCDRECORD, told apart by Z_ENT. Phone numbers
// and addresses point back to their record through ZOWNER, but no foreign key is declared, so
// SQLite accepts an owner that does not exist and the writer has to pass the right key.
QByteArray macAddressBookTables(qint64 contactEntity)
{
    // With 22 the phone and email tables get a column Z22_OWNER beside ZOWNER, and the join table
    // is Z_22PARENTGROUPS with the columns Z_22CONTACTS and Z_24PARENTGROUPS1. An insert has to
    // spell these names with the same number.
    const QByteArray e = QByteArray::number(contactEntity);
    const QByteArray group = QByteArray::number(contactEntity + 2);
    // Neighbouring literals are joined before any + is applied, which is why some break off at Z
    // or Z_ and resume after the number. A space added at such a break would split the column's
    // name.
    return "CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, Z_SUPER INTEGER, Z_MAX INTEGER);"
           "CREATE TABLE Z_METADATA (Z_VERSION INTEGER PRIMARY KEY, Z_UUID VARCHAR(255), Z_PLIST BLOB);"
           "CREATE TABLE Z_MODELCACHE (Z_CONTENT BLOB);"
           "CREATE TABLE ZABCDRECORD ( Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZCONTACTINDEX INTEGER,"
           " ZDISPLAYFLAGS INTEGER, ZIMAGEREFERENCE INTEGER, ZPRIVACYFLAGS INTEGER, ZSEARCHINDEX INTEGER,"
           " ZME INTEGER, ZCONTAINERWHERECONTACTISME INTEGER, ZSYNCSTATUS INTEGER, ZCREATIONDATE TIMESTAMP,"
           " ZMODIFICATIONDATE TIMESTAMP, ZBIRTHDAY TIMESTAMP, ZBIRTHDAYYEARLESS TIMESTAMP, ZDEPARTMENT VARCHAR,"
           " ZFIRSTNAME VARCHAR, ZJOBTITLE VARCHAR, ZLASTNAME VARCHAR, ZMAIDENNAME VARCHAR, ZMIDDLENAME VARCHAR,"
           " ZNAME VARCHAR, ZNICKNAME VARCHAR, ZORGANIZATION VARCHAR, ZPHONETICFIRSTNAME VARCHAR,"
           " ZPHONETICLASTNAME VARCHAR, ZPHONETICMIDDLENAME VARCHAR, ZPHONETICORGANIZATION VARCHAR,"
           " ZSORTINGFIRSTNAME VARCHAR, ZSORTINGLASTNAME VARCHAR, ZSUFFIX VARCHAR, ZTITLE VARCHAR,"
           " ZUNIQUEID VARCHAR, ZEXTERNALIDENTIFIER VARCHAR, ZEXTERNALMODIFICATIONTAG VARCHAR,"
           " ZEXTERNALUUID VARCHAR, ZLINKID VARCHAR, ZIMAGEHASH BLOB, ZTHUMBNAILIMAGEDATA BLOB );"
           "CREATE TABLE ZABCDPHONENUMBER ( Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER,"
           " ZISPRIMARY INTEGER, ZISPRIVATE INTEGER, ZORDERINGINDEX INTEGER, ZOWNER INTEGER, Z"
        + e
        + "_OWNER INTEGER, ZAREACODE VARCHAR, ZCOUNTRYCODE VARCHAR, ZEXTENSION VARCHAR, ZFULLNUMBER VARCHAR,"
          " ZLABEL VARCHAR, ZLASTFOURDIGITS VARCHAR, ZLOCALNUMBER VARCHAR, ZUNIQUEID VARCHAR );"
          "CREATE TABLE ZABCDEMAILADDRESS ( Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER,"
          " ZISPRIMARY INTEGER, ZISPRIVATE INTEGER, ZORDERINGINDEX INTEGER, ZOWNER INTEGER, Z"
        + e
        + "_OWNER INTEGER, ZADDRESS VARCHAR, ZADDRESSNORMALIZED VARCHAR, ZLABEL VARCHAR, ZUNIQUEID VARCHAR );"
          "CREATE TABLE ZABCDMESSAGINGADDRESS ( Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER,"
          " ZISPRIMARY INTEGER, ZORDERINGINDEX INTEGER, ZOWNER INTEGER, ZADDRESS VARCHAR, ZLABEL VARCHAR,"
          " ZSERVICE INTEGER, ZUNIQUEID VARCHAR );"
          "CREATE TABLE ZABCDPOSTALADDRESS ( Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER,"
          " ZISPRIMARY INTEGER, ZORDERINGINDEX INTEGER, ZOWNER INTEGER, ZCITY VARCHAR, ZCOUNTRYCODE VARCHAR,"
          " ZCOUNTRYNAME VARCHAR, ZLABEL VARCHAR, ZREGION VARCHAR, ZSTATE VARCHAR, ZSTREET VARCHAR,"
          " ZZIPCODE VARCHAR, ZUNIQUEID VARCHAR );"
          "CREATE TABLE ZABCDURLADDRESS ( Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER,"
          " ZISPRIMARY INTEGER, ZORDERINGINDEX INTEGER, ZOWNER INTEGER, ZLABEL VARCHAR, ZURL VARCHAR,"
          " ZUNIQUEID VARCHAR );"
          "CREATE TABLE ZABCDNOTE ( Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZCONTACT INTEGER,"
          " ZTEXT VARCHAR, ZRICHTEXTDATA BLOB );"
          "CREATE TABLE ZABCDDELETEDRECORDLOG ( Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER,"
          " ZDELETEDDATE TIMESTAMP, ZDELETEDRECORDUNIQUEID VARCHAR, ZCONTAINERUNIQUEID VARCHAR );"
          "CREATE TABLE Z_"
        + e + "PARENTGROUPS ( Z_" + e + "CONTACTS INTEGER, Z_" + group + "PARENTGROUPS1 INTEGER, PRIMARY KEY (Z_" + e
        + "CONTACTS, Z_" + group
        + "PARENTGROUPS1) );"
          "CREATE INDEX ZABCDRECORD_ZUNIQUEID_INDEX ON ZABCDRECORD (ZUNIQUEID);"
          "CREATE INDEX ZABCDRECORD_Z_ENT_INDEX ON ZABCDRECORD (Z_ENT);"
          "CREATE INDEX ZABCDPHONENUMBER_ZOWNER_INDEX ON ZABCDPHONENUMBER (ZOWNER);"
          "CREATE INDEX ZABCDPHONENUMBER_ZLASTFOURDIGITS_INDEX ON ZABCDPHONENUMBER (ZLASTFOURDIGITS);"
          "CREATE INDEX ZABCDEMAILADDRESS_ZOWNER_INDEX ON ZABCDEMAILADDRESS (ZOWNER);"
          "CREATE INDEX ZABCDEMAILADDRESS_ZADDRESSNORMALIZED_INDEX ON ZABCDEMAILADDRESS (ZADDRESSNORMALIZED);";
}

// Values of different kinds share ABMultiValue, tied to their person by record_id and told apart
// by property. A column with a DEFAULT gets it when an insert leaves the column out; an explicit
// NULL stays NULL.
QByteArray phoneAddressBookTables()
{
    // ABMultiValueLabel and ABMultiValueEntryKey declare a text and no number, so the integers in
    // label and key refer to the rowid SQLite gives each text: the first one stored in an empty
    // table is 1. UNIQUE refuses a second row with the same text, so a writer has to reuse the
    // existing one.
    return "CREATE TABLE _SqliteDatabaseProperties (key TEXT, value TEXT, UNIQUE(key));"
           "CREATE TABLE ABPerson (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, First TEXT, Last TEXT, Middle TEXT,"
           " FirstPhonetic TEXT, MiddlePhonetic TEXT, LastPhonetic TEXT, Organization TEXT, Department TEXT,"
           " Note TEXT, Kind INTEGER, Birthday TEXT, JobTitle TEXT, Nickname TEXT, Prefix TEXT, Suffix TEXT,"
           " FirstSort TEXT, LastSort TEXT, CreationDate INTEGER, ModificationDate INTEGER,"
           " CompositeNameFallback TEXT, ExternalIdentifier TEXT, ExternalModificationTag TEXT,"
           " ExternalUUID TEXT, StoreID INTEGER, DisplayName TEXT, ExternalRepresentation BLOB,"
           " FirstSortSection TEXT, LastSortSection TEXT, FirstSortLanguageIndex INTEGER DEFAULT 2147483647,"
           " LastSortLanguageIndex INTEGER DEFAULT 2147483647, PersonLink INTEGER DEFAULT -1, ImageURI TEXT,"
           " IsPreferredName INTEGER DEFAULT 1, guid TEXT, PhonemeData TEXT, AlternateBirthday TEXT,"
           " MapsData TEXT, FirstPronunciation TEXT, MiddlePronunciation TEXT, LastPronunciation TEXT,"
           " OrganizationPhonetic TEXT, OrganizationPronunciation TEXT, PreviousFamilyName TEXT,"
           " PreferredLikenessSource TEXT, PreferredPersonaIdentifier TEXT);"
           "CREATE TABLE ABMultiValue (UID INTEGER PRIMARY KEY, record_id INTEGER, property INTEGER,"
           " identifier INTEGER, label INTEGER, value TEXT, guid TEXT);"
           "CREATE TABLE ABMultiValueLabel (value TEXT, UNIQUE(value));"
           "CREATE TABLE ABMultiValueEntryKey (value TEXT, UNIQUE(value));"
           "CREATE TABLE ABMultiValueEntry (parent_id INTEGER, key INTEGER, value TEXT, UNIQUE(parent_id, key));"
           "CREATE TABLE ABGroup (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT, ExternalIdentifier TEXT,"
           " StoreID INTEGER, ExternalModificationTag TEXT, ExternalRepresentation BLOB, ExternalUUID TEXT,"
           " guid TEXT);"
           "CREATE TABLE ABGroupMembers (UID INTEGER PRIMARY KEY, group_id INTEGER, member_type INTEGER,"
           " member_id INTEGER, UNIQUE(group_id, member_type, member_id));"
           "CREATE TABLE ABStore (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT, ExternalIdentifier TEXT,"
           " Type INTEGER, ConstraintsPath TEXT, ExternalModificationTag TEXT, ExternalSyncTag TEXT,"
           " AccountID INTEGER, Enabled INTEGER DEFAULT 1, SyncData BLOB, MeIdentifier INTEGER DEFAULT -1,"
           " Capabilities INTEGER DEFAULT 0, guid TEXT);"
           "CREATE TABLE ABAccount (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, AccountIdentifier TEXT,"
           " DefaultSourceID INTEGER, guid TEXT);"
           "CREATE TABLE ABPersonLink (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT);"
           "CREATE TABLE ABPhoneLastFour (multivalue_id INTEGER PRIMARY KEY, value TEXT);"
           "CREATE TABLE ABRecent (date INTEGER, name TEXT, property INTEGER, value TEXT);"
           "CREATE TABLE ABPersonSearchKey (person_id INTEGER, source_id INTEGER, search_key BLOB,"
           " PRIMARY KEY(person_id, source_id));"
           "CREATE INDEX ABMultiValueRecordIDIndex ON ABMultiValue(record_id);"
           "CREATE INDEX ABPhoneLastFourIndexValue ON ABPhoneLastFour(value);"
           // The full-text table's own storage, which SQLite would have made with it.
           "CREATE TABLE ABPersonFullTextSearch_content(docid INTEGER PRIMARY KEY, c0person_id, c1First, c2Last,"
           " c3Organization, c4Nickname, c5Phone, c6Email);"
           "CREATE TABLE ABPersonFullTextSearch_segments(blockid INTEGER PRIMARY KEY, block BLOB);"
           "CREATE TABLE ABPersonFullTextSearch_segdir(level INTEGER, idx INTEGER, start_block INTEGER,"
           " leaves_end_block INTEGER, end_block INTEGER, root BLOB, PRIMARY KEY(level, idx));"
           "CREATE TABLE ABPersonFullTextSearch_docsize(docid INTEGER PRIMARY KEY, size BLOB);"
           "CREATE TABLE ABPersonFullTextSearch_stat(id INTEGER PRIMARY KEY, value BLOB);";
}

// The seven columns must stay in step with ABPersonFullTextSearch_content in the script above.
// FTS4 names its stored columns with a c, the position from 0 and the name, so First, at position
// 1, is c1First there.
QByteArray phoneFullTextTable()
{
    // Has no closing semicolon, unlike the statements above: SQLite keeps a table's definition in
    // its schema without one.
    return "CREATE VIRTUAL TABLE ABPersonFullTextSearch USING fts4(person_id, First, Last, Organization,"
           " Nickname, Phone, Email, tokenize=phonetokenizer)";
}

}  // namespace quillo::tools
