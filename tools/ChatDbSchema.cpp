/*
 * Holds the schema of a chat.db as three constant SQL scripts and hands each one out as a C
 * string, so that the caller decides when tables, indexes and triggers come into being. The tables
 * script has to run first, since the other two name its tables; those two do not depend on each
 * other. HistoryWriter runs the tables script on a new database, loads rows, then runs the indexes
 * and the triggers before it switches to WAL mode. Nothing here executes SQL or keeps state, so a
 * mistake in a script shows only when SQLite parses it.
 */
#include "tools/ChatDbSchema.h"

namespace quillo::tools {

namespace {

// The join tables name chat, message and attachment before those are created; SQLite accepts this,
// as it looks for the target of REFERENCES only when rows change. By default it does not enforce
// the references either, so ON DELETE CASCADE acts only on a connection that turns foreign_keys
// on. UNIQUE and PRIMARY KEY bring indexes of their own at once and so hold during a bulk load
// too: a second message with the same guid is refused. AUTOINCREMENT keeps a ROWID from being used
// again after a deletion. CHECK (delete_date != 0) refuses 0 but lets NULL through, since a CHECK
// fails only on false.
constexpr const char* tables = R"sql(
CREATE TABLE _SqliteDatabaseProperties (key TEXT, value TEXT, UNIQUE(key));
CREATE TABLE chat_message_join (
  chat_id INTEGER REFERENCES chat (ROWID) ON DELETE CASCADE,
  message_id INTEGER REFERENCES message (ROWID) ON DELETE CASCADE,
  message_date INTEGER DEFAULT 0,
  index_state INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (chat_id, message_id));
CREATE TABLE deleted_messages (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, guid TEXT NOT NULL);
CREATE TABLE chat_recoverable_message_join (
  chat_id INTEGER REFERENCES chat (ROWID) ON DELETE CASCADE,
  message_id INTEGER REFERENCES message (ROWID) ON DELETE CASCADE,
  delete_date INTEGER, ck_sync_state INTEGER DEFAULT 0,
  PRIMARY KEY (chat_id, message_id), CHECK (delete_date != 0));
CREATE TABLE handle (
  ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, id TEXT NOT NULL, country TEXT,
  service TEXT NOT NULL, uncanonicalized_id TEXT, person_centric_id TEXT,
  UNIQUE (id, service));
CREATE TABLE sync_deleted_chats (
  ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, guid TEXT NOT NULL, recordID TEXT, timestamp INTEGER);
CREATE TABLE kvtable (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, key TEXT UNIQUE NOT NULL, value BLOB NOT NULL);
CREATE TABLE sync_deleted_attachments (
  ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, guid TEXT NOT NULL, recordID TEXT);
CREATE TABLE sync_deleted_messages (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, guid TEXT NOT NULL, recordID TEXT);
CREATE TABLE unsynced_removed_recoverable_messages (
  ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, chat_guid TEXT NOT NULL, message_guid TEXT NOT NULL,
  part_index INTEGER);
CREATE TABLE recoverable_message_part (
  chat_id INTEGER REFERENCES chat (ROWID) ON DELETE CASCADE,
  message_id INTEGER REFERENCES message (ROWID) ON DELETE CASCADE,
  part_index INTEGER, delete_date INTEGER, part_text BLOB NOT NULL, ck_sync_state INTEGER DEFAULT 0,
  PRIMARY KEY (chat_id, message_id, part_index), CHECK (delete_date != 0));
CREATE TABLE chat_handle_join (
  chat_id INTEGER REFERENCES chat (ROWID) ON DELETE CASCADE,
  handle_id INTEGER REFERENCES handle (ROWID) ON DELETE CASCADE,
  UNIQUE (chat_id, handle_id));
CREATE TABLE message_attachment_join (
  message_id INTEGER REFERENCES message (ROWID) ON DELETE CASCADE,
  attachment_id INTEGER REFERENCES attachment (ROWID) ON DELETE CASCADE,
  UNIQUE (message_id, attachment_id));
CREATE TABLE message (
  ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, text TEXT,
  replace INTEGER DEFAULT 0, service_center TEXT, handle_id INTEGER DEFAULT 0, subject TEXT,
  country TEXT, attributedBody BLOB, version INTEGER DEFAULT 0, type INTEGER DEFAULT 0,
  service TEXT, account TEXT, account_guid TEXT, error INTEGER DEFAULT 0, date INTEGER,
  date_read INTEGER, date_delivered INTEGER, is_delivered INTEGER DEFAULT 0,
  is_finished INTEGER DEFAULT 0, is_emote INTEGER DEFAULT 0, is_from_me INTEGER DEFAULT 0,
  is_empty INTEGER DEFAULT 0, is_delayed INTEGER DEFAULT 0, is_auto_reply INTEGER DEFAULT 0,
  is_prepared INTEGER DEFAULT 0, is_read INTEGER DEFAULT 0, is_system_message INTEGER DEFAULT 0,
  is_sent INTEGER DEFAULT 0, has_dd_results INTEGER DEFAULT 0, is_service_message INTEGER DEFAULT 0,
  is_forward INTEGER DEFAULT 0, was_downgraded INTEGER DEFAULT 0, is_archive INTEGER DEFAULT 0,
  cache_has_attachments INTEGER DEFAULT 0, cache_roomnames TEXT, was_data_detected INTEGER DEFAULT 0,
  was_deduplicated INTEGER DEFAULT 0, is_audio_message INTEGER DEFAULT 0, is_played INTEGER DEFAULT 0,
  date_played INTEGER, item_type INTEGER DEFAULT 0, other_handle INTEGER DEFAULT 0, group_title TEXT,
  group_action_type INTEGER DEFAULT 0, share_status INTEGER DEFAULT 0, share_direction INTEGER DEFAULT 0,
  is_expirable INTEGER DEFAULT 0, expire_state INTEGER DEFAULT 0, message_action_type INTEGER DEFAULT 0,
  message_source INTEGER DEFAULT 0, associated_message_guid TEXT, associated_message_type INTEGER DEFAULT 0,
  balloon_bundle_id TEXT, payload_data BLOB, expressive_send_style_id TEXT,
  associated_message_range_location INTEGER DEFAULT 0, associated_message_range_length INTEGER DEFAULT 0,
  time_expressive_send_played INTEGER, message_summary_info BLOB, ck_sync_state INTEGER DEFAULT 0,
  ck_record_id TEXT, ck_record_change_tag TEXT, destination_caller_id TEXT, is_corrupt INTEGER DEFAULT 0,
  reply_to_guid TEXT, sort_id INTEGER, is_spam INTEGER DEFAULT 0, has_unseen_mention INTEGER DEFAULT 0,
  thread_originator_guid TEXT, thread_originator_part TEXT, syndication_ranges TEXT,
  synced_syndication_ranges TEXT, was_delivered_quietly INTEGER DEFAULT 0,
  did_notify_recipient INTEGER DEFAULT 0, date_retracted INTEGER, date_edited INTEGER,
  was_detonated INTEGER DEFAULT 0, part_count INTEGER, is_stewie INTEGER DEFAULT 0,
  is_sos INTEGER DEFAULT 0, is_critical INTEGER DEFAULT 0, bia_reference_id TEXT,
  is_kt_verified INTEGER DEFAULT 0, fallback_hash TEXT, associated_message_emoji TEXT DEFAULT NULL,
  is_pending_satellite_send INTEGER DEFAULT 0, needs_relay INTEGER DEFAULT 0,
  schedule_type INTEGER DEFAULT 0, schedule_state INTEGER DEFAULT 0,
  sent_or_received_off_grid INTEGER DEFAULT 0, date_recovered INTEGER DEFAULT 0,
  is_time_sensitive INTEGER DEFAULT 0, ck_chat_id TEXT, index_state INTEGER DEFAULT 0);
CREATE TABLE chat (
  ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, style INTEGER, state INTEGER,
  account_id TEXT, properties BLOB, chat_identifier TEXT, service_name TEXT, room_name TEXT,
  account_login TEXT, is_archived INTEGER DEFAULT 0, last_addressed_handle TEXT, display_name TEXT,
  group_id TEXT, is_filtered INTEGER DEFAULT 0, successful_query INTEGER, engram_id TEXT,
  server_change_token TEXT, ck_sync_state INTEGER DEFAULT 0, original_group_id TEXT,
  last_read_message_timestamp INTEGER DEFAULT 0, cloudkit_record_id TEXT, last_addressed_sim_id TEXT,
  is_blackholed INTEGER DEFAULT 0, syndication_date INTEGER DEFAULT 0, syndication_type INTEGER DEFAULT 0,
  is_recovered INTEGER DEFAULT 0, is_deleting_incoming_messages INTEGER DEFAULT 0,
  is_pending_review INTEGER DEFAULT 0);
CREATE TABLE attachment (
  ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, created_date INTEGER DEFAULT 0,
  start_date INTEGER DEFAULT 0, filename TEXT, uti TEXT, mime_type TEXT, transfer_state INTEGER DEFAULT 0,
  is_outgoing INTEGER DEFAULT 0, user_info BLOB, transfer_name TEXT, total_bytes INTEGER DEFAULT 0,
  is_sticker INTEGER DEFAULT 0, sticker_user_info BLOB, attribution_info BLOB,
  hide_attachment INTEGER DEFAULT 0, ck_sync_state INTEGER DEFAULT 0, ck_server_change_token_blob BLOB,
  ck_record_id TEXT, original_guid TEXT UNIQUE NOT NULL, is_commsafety_sensitive INTEGER DEFAULT 0,
  emoji_image_content_identifier TEXT DEFAULT NULL, emoji_image_short_description TEXT DEFAULT NULL,
  preview_generation_state INTEGER DEFAULT 0);
CREATE TABLE scheduled_messages_pending_cloudkit_delete (
  ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, guid TEXT NOT NULL, recordID TEXT);
CREATE TABLE persistent_tasks (
  ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, guid TEXT NOT NULL, flag_group INTEGER NOT NULL,
  flag INTEGER NOT NULL, flag_priority INTEGER NOT NULL, lane INTEGER NOT NULL, reason INTEGER NOT NULL,
  reason_priority INTEGER NOT NULL, user_info BLOB, retry_count INTEGER DEFAULT 0, UNIQUE (guid, flag));
CREATE TABLE chat_lookup (
  identifier TEXT NOT NULL, domain TEXT NOT NULL,
  chat INTEGER NOT NULL REFERENCES chat (ROWID) ON UPDATE CASCADE ON DELETE CASCADE,
  priority INTEGER DEFAULT 0, UNIQUE (identifier, domain));
CREATE TABLE sync_chat_slice (
  service_name TEXT NOT NULL, ck_record_id TEXT,
  chat INTEGER NOT NULL REFERENCES chat (ROWID) ON UPDATE CASCADE ON DELETE CASCADE,
  UNIQUE (chat, service_name), UNIQUE (ck_record_id));
CREATE TABLE chat_service (
  service TEXT NOT NULL,
  chat INTEGER NOT NULL REFERENCES chat (ROWID) ON UPDATE CASCADE ON DELETE CASCADE,
  UNIQUE (service, chat));
CREATE TABLE index_state_metrics (
  id INTEGER UNIQUE DEFAULT 1, pending_count INTEGER DEFAULT 0, donated_count INTEGER DEFAULT 0,
  redonation_count INTEGER DEFAULT 0, UNIQUE (id));
CREATE TABLE message_processing_task (
  ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, guid TEXT UNIQUE NOT NULL,
  task_flags INTEGER NOT NULL, reasons INTEGER NOT NULL);
)sql";

// An index with a WHERE clause is partial: it holds only the matching rows, and SQLite uses it
// only for a query whose own conditions imply that clause. A message with index_state 2 is thus
// absent from the pending, invalid and indexed-guid indexes, which keeps those small for rows
// loaded by HistoryWriter. The invalid one also looks at the kind of message: with index_state 0
// and item_type 0, associated_message_type 2001 stays out and 3001 goes in. Where the leading
// columns are fixed by the WHERE clause, as in the unread index, the entries run by date DESC, so
// the newest come first without a sort.
constexpr const char* indexes = R"sql(
CREATE INDEX message_attachment_join_idx_message_id ON message_attachment_join (message_id);
CREATE INDEX chat_idx_chat_identifier_service_name ON chat (chat_identifier, service_name);
CREATE INDEX chat_handle_join_idx_handle_id ON chat_handle_join (handle_id);
CREATE INDEX message_attachment_join_idx_attachment_id ON message_attachment_join (attachment_id);
CREATE INDEX message_idx_date ON message (date);
CREATE INDEX attachment_idx_purged_attachments_v2 ON attachment (hide_attachment, ck_sync_state, transfer_state)
  WHERE hide_attachment = 0 AND (ck_sync_state = 1 OR ck_sync_state = 4) AND transfer_state = 0;
CREATE INDEX message_idx_thread_originator_guid ON message (thread_originator_guid);
CREATE INDEX message_idx_handle ON message (handle_id, date);
CREATE INDEX message_idx_handle_id ON message (handle_id);
CREATE INDEX message_idx_is_sent_is_from_me_error ON message (is_sent, is_from_me, error);
CREATE INDEX chat_message_join_idx_message_id_only ON chat_message_join (message_id);
CREATE INDEX chat_idx_chat_identifier ON chat (chat_identifier);
CREATE INDEX chat_message_join_idx_chat_id ON chat_message_join (chat_id);
CREATE INDEX message_idx_cache_has_attachments ON message (cache_has_attachments);
CREATE INDEX chat_idx_chat_room_name_service_name ON chat (room_name, service_name);
CREATE INDEX message_idx_other_handle ON message (other_handle);
CREATE INDEX message_idx_was_downgraded ON message (was_downgraded);
CREATE INDEX chat_idx_is_archived ON chat (is_archived);
CREATE INDEX chat_idx_group_id ON chat (group_id);
CREATE INDEX message_idx_expire_state ON message (expire_state);
CREATE INDEX chat_message_join_idx_message_date_id_chat_id ON chat_message_join (chat_id, message_date, message_id);
CREATE INDEX message_idx_is_read ON message (is_read, is_from_me, is_finished);
CREATE INDEX message_idx_failed ON message (is_finished, is_from_me, error);
CREATE INDEX chat_recoverable_message_join_message_id_idx ON chat_recoverable_message_join (message_id);
CREATE INDEX attachment_idx_is_sticker ON attachment (is_sticker);
CREATE INDEX message_idx_schedule_state ON message (schedule_state);
CREATE INDEX message_idx_undelivered_one_to_one_imessage ON message
  (cache_roomnames, service, is_sent, is_delivered, was_downgraded, item_type)
  WHERE cache_roomnames IS NULL AND service IN ('iMessage', 'RCS') AND is_sent = 1 AND is_delivered = 0
    AND was_downgraded = 0 AND item_type == 0 AND schedule_type == 0;
CREATE INDEX message_idx_is_pending_satellite_message ON message (is_pending_satellite_send)
  WHERE is_pending_satellite_send = 1;
CREATE INDEX message_idx_fallback_hash ON message (fallback_hash) WHERE fallback_hash IS NOT NULL;
CREATE INDEX message_idx_associated_message2 ON message (associated_message_guid)
  WHERE associated_message_guid IS NOT NULL;
CREATE INDEX attachment_idx_is_sticker_pgen_state ON attachment (is_sticker, filename, preview_generation_state)
  WHERE is_sticker = 1;
CREATE INDEX chat_idx_is_filtered ON chat (is_filtered);
CREATE INDEX message_idx_is_time_sensitive ON message (is_time_sensitive) WHERE is_time_sensitive = 1;
CREATE INDEX message_idx_is_scheduled_message ON message (schedule_type, rowid) WHERE schedule_type = 2;
CREATE INDEX message_idx_pending_indexing_messages ON message (rowid) WHERE index_state = 1 OR index_state = 3;
CREATE INDEX persistent_tasks_report ON persistent_tasks (flag, flag_group, lane, reason, retry_count)
  WHERE retry_count < 5;
CREATE INDEX chat_idx_ck_sync_state ON chat (ck_sync_state);
CREATE INDEX message_idx_isRead_isFromMe_itemType ON message
  (is_read, is_from_me, item_type, is_finished, is_system_message)
  WHERE is_read = 0 AND is_from_me = 0 AND item_type = 0 AND is_finished = 1 AND is_system_message = 0;
CREATE INDEX attachment_idx_ck_sync_state ON attachment (ck_sync_state);
CREATE INDEX chat_message_join_idx_metrics_rebuild ON chat_message_join (index_state)
  WHERE index_state = 0 OR index_state = 1 OR index_state = 3;
CREATE INDEX message_idx_isRead_1_isFromMe_0_itemType_0_isFinished_1_isSystemMessage_0 ON message
  (is_read, is_from_me, item_type, is_finished, is_system_message, date DESC)
  WHERE is_read = 1 AND is_from_me = 0 AND item_type = 0 AND is_finished = 1 AND is_system_message = 0;
CREATE INDEX handle_idx_id ON handle (id, rowid);
CREATE INDEX message_idx_invalid_index_state ON message (rowid)
  WHERE index_state != 2
    AND (((associated_message_type NOT BETWEEN 2000 AND 2007) AND associated_message_type != 0) OR item_type != 0);
CREATE INDEX message_idx_composite_scheduled_message ON message (schedule_type, schedule_state);
CREATE INDEX chat_message_join_idx_message_date_only ON chat_message_join (message_date);
CREATE INDEX chat_message_join_idx_message_date_and_id ON chat_message_join (message_date, message_id);
CREATE INDEX message_processing_task_idx_guid_task_flags ON message_processing_task (guid, task_flags);
CREATE INDEX message_idx_ck_sync_state_service ON message (ck_sync_state, service);
CREATE INDEX persistent_tasks_exec_sort ON persistent_tasks
  (lane DESC, flag_group ASC, flag_priority DESC, reason_priority DESC, retry_count ASC);
CREATE INDEX chat_idx_is_archived_is_filtered ON chat (is_archived, is_filtered) WHERE is_archived = 0;
CREATE INDEX message_idx_unread_finished_not_from_me_newest_first ON message
  (is_read, is_finished, is_from_me, date DESC, ROWID DESC) WHERE is_read = 0 AND is_finished = 1 AND is_from_me = 0;
CREATE INDEX message_idx_indexed_messages_guid ON message (guid) WHERE index_state = 1;
)sql";

// Deletions cascade here: removing a chat removes its chat_message_join rows, each of which
// recomputes the message's cache_roomnames and deletes the message once neither join table names
// it. A message in two chats thus survives the loss of one. A deleted message leaves its guid in
// deleted_messages and sync_deleted_messages, and its handle goes too if no chat or message still
// uses it. The metrics triggers keep index_state_metrics in step with chat_message_join: state 0
// counts as pending, 1 as donated, 3 as redonation, 2 nowhere. A change from 1 to 3 takes one from
// donated_count and adds one to redonation_count.
constexpr const char* triggers = R"sql(
CREATE TRIGGER update_message_date_after_update_on_message AFTER UPDATE OF date ON message BEGIN
  UPDATE chat_message_join SET message_date = NEW.date WHERE message_id = NEW.ROWID AND message_date != NEW.date; END;
CREATE TRIGGER add_to_sync_deleted_messages AFTER DELETE ON message BEGIN
  INSERT INTO sync_deleted_messages (guid, recordID) VALUES (OLD.guid, OLD.ck_record_id); END;
CREATE TRIGGER after_delete_on_chat_message_join AFTER DELETE ON chat_message_join BEGIN
  UPDATE message SET cache_roomnames = (SELECT group_concat(c.room_name) FROM chat c
      INNER JOIN chat_message_join j ON c.ROWID = j.chat_id WHERE j.message_id = OLD.message_id)
    WHERE message.ROWID = OLD.message_id;
  DELETE FROM message WHERE message.ROWID = OLD.message_id
    AND OLD.message_id NOT IN (SELECT chat_message_join.message_id FROM chat_message_join
                               WHERE chat_message_join.message_id = OLD.message_id LIMIT 1)
    AND OLD.message_id NOT IN (SELECT chat_recoverable_message_join.message_id FROM chat_recoverable_message_join
                               WHERE chat_recoverable_message_join.message_id = OLD.message_id LIMIT 1); END;
CREATE TRIGGER add_to_deleted_messages AFTER DELETE ON message BEGIN
  INSERT INTO deleted_messages (guid) VALUES (OLD.guid); END;
CREATE TRIGGER after_delete_on_chat_handle_join AFTER DELETE ON chat_handle_join BEGIN
  DELETE FROM handle WHERE handle.ROWID = OLD.handle_id
    AND (SELECT 1 FROM chat_handle_join WHERE handle_id = OLD.handle_id LIMIT 1) IS NULL
    AND (SELECT 1 FROM message WHERE handle_id = OLD.handle_id LIMIT 1) IS NULL
    AND (SELECT 1 FROM message WHERE other_handle = OLD.handle_id LIMIT 1) IS NULL; END;
CREATE TRIGGER after_insert_on_message_attachment_join AFTER INSERT ON message_attachment_join BEGIN
  UPDATE message SET cache_has_attachments = 1 WHERE message.ROWID = NEW.message_id; END;
CREATE TRIGGER after_delete_on_message AFTER DELETE ON message BEGIN
  DELETE FROM handle WHERE handle.ROWID = OLD.handle_id
    AND (SELECT 1 FROM chat_handle_join WHERE handle_id = OLD.handle_id LIMIT 1) IS NULL
    AND (SELECT 1 FROM message WHERE handle_id = OLD.handle_id LIMIT 1) IS NULL
    AND (SELECT 1 FROM message WHERE other_handle = OLD.handle_id LIMIT 1) IS NULL; END;
CREATE TRIGGER delete_associated_messages_after_delete_on_message AFTER DELETE ON message BEGIN
  DELETE FROM message WHERE (OLD.associated_message_guid IS NULL AND associated_message_guid IS NOT NULL
                             AND guid = OLD.associated_message_guid); END;
CREATE TRIGGER after_insert_on_chat_message_join AFTER INSERT ON chat_message_join BEGIN
  UPDATE message SET cache_roomnames = (SELECT group_concat(c.room_name) FROM chat c
      INNER JOIN chat_message_join j ON c.ROWID = j.chat_id WHERE j.message_id = NEW.message_id)
    WHERE message.ROWID = NEW.message_id; END;
CREATE TRIGGER add_to_sync_deleted_attachments AFTER DELETE ON attachment BEGIN
  INSERT INTO sync_deleted_attachments (guid, recordID) VALUES (OLD.guid, OLD.ck_record_id); END;
CREATE TRIGGER after_delete_on_message_attachment_join AFTER DELETE ON message_attachment_join BEGIN
  DELETE FROM attachment WHERE attachment.ROWID = OLD.attachment_id
    AND (SELECT 1 FROM message_attachment_join WHERE attachment_id = OLD.attachment_id LIMIT 1) IS NULL; END;
CREATE TRIGGER after_delete_on_chat AFTER DELETE ON chat BEGIN
  DELETE FROM chat_message_join WHERE chat_id = OLD.ROWID; END;
CREATE TRIGGER update_last_failed_message_date AFTER UPDATE OF error ON message
  WHEN NEW.error != 0 AND NEW.date > COALESCE((SELECT value FROM kvtable WHERE key = 'lastFailedMessageDate'), 0) BEGIN
  INSERT OR REPLACE INTO kvtable (key, value) VALUES ('lastFailedMessageDate', NEW.date);
  INSERT OR REPLACE INTO kvtable (key, value) VALUES ('lastFailedMessageRowID', NEW.rowID); END;
CREATE TRIGGER after_delete_on_chat_recoverable_message_join AFTER DELETE ON chat_recoverable_message_join BEGIN
  UPDATE message SET cache_roomnames = (SELECT group_concat(c.room_name) FROM chat c
      INNER JOIN chat_message_join j ON c.ROWID = j.chat_id WHERE j.message_id = OLD.message_id)
    WHERE message.ROWID = OLD.message_id;
  DELETE FROM message WHERE message.ROWID = OLD.message_id
    AND OLD.message_id NOT IN (SELECT chat_message_join.message_id FROM chat_message_join
                               WHERE chat_message_join.message_id = OLD.message_id LIMIT 1)
    AND OLD.message_id NOT IN (SELECT chat_recoverable_message_join.message_id FROM chat_recoverable_message_join
                               WHERE chat_recoverable_message_join.message_id = OLD.message_id LIMIT 1); END;
CREATE TRIGGER chat_service_on_insert_chat_message_join AFTER INSERT ON chat_message_join BEGIN
  INSERT INTO chat_service (service, chat) SELECT m.service, NEW.chat_id FROM message m
    WHERE m.rowid = NEW.message_id ON CONFLICT (service, chat) DO NOTHING; END;
CREATE TRIGGER message_index_state_propagation AFTER UPDATE OF index_state ON message BEGIN
  UPDATE chat_message_join SET index_state = NEW.index_state WHERE message_id = NEW.rowid; END;
CREATE TRIGGER message_index_state_clear AFTER DELETE ON chat_message_join
  WHEN OLD.index_state = 1 OR OLD.index_state = 3 BEGIN
  UPDATE message SET index_state = 0 WHERE message.rowid = OLD.message_id; END;
CREATE TRIGGER index_metrics_delete_propagation AFTER DELETE ON chat_message_join WHEN OLD.index_state != 2 BEGIN
  UPDATE index_state_metrics SET
    pending_count = pending_count - CASE WHEN OLD.index_state = 0 THEN 1 ELSE 0 END,
    donated_count = donated_count - CASE WHEN OLD.index_state = 1 THEN 1 ELSE 0 END,
    redonation_count = redonation_count - CASE WHEN OLD.index_state = 3 THEN 1 ELSE 0 END
  WHERE id = 1; END;
CREATE TRIGGER index_metrics_update_propagation AFTER UPDATE OF index_state ON chat_message_join BEGIN
  UPDATE index_state_metrics SET
    pending_count = pending_count + COALESCE(CASE WHEN NEW.index_state = 0 THEN 1 ELSE 0 END, 0)
                                  - COALESCE(CASE WHEN OLD.index_state = 0 THEN 1 ELSE 0 END, 0),
    donated_count = donated_count + COALESCE(CASE WHEN NEW.index_state = 1 THEN 1 ELSE 0 END, 0)
                                  - COALESCE(CASE WHEN OLD.index_state = 1 THEN 1 ELSE 0 END, 0),
    redonation_count = redonation_count + COALESCE(CASE WHEN NEW.index_state = 3 THEN 1 ELSE 0 END, 0)
                                        - COALESCE(CASE WHEN OLD.index_state = 3 THEN 1 ELSE 0 END, 0)
  WHERE id = 1; END;
CREATE TRIGGER index_metrics_insert_propagation AFTER INSERT ON chat_message_join WHEN NEW.index_state != 2 BEGIN
  UPDATE index_state_metrics SET
    pending_count = pending_count + CASE WHEN NEW.index_state = 0 THEN 1 ELSE 0 END,
    donated_count = donated_count + CASE WHEN NEW.index_state = 1 THEN 1 ELSE 0 END,
    redonation_count = redonation_count + CASE WHEN NEW.index_state = 3 THEN 1 ELSE 0 END
  WHERE id = 1; END;
)sql";

}  // namespace

// Needs a database without these tables: no CREATE says IF NOT EXISTS, so a second run stops with
// an error at the first table. The script inserts no rows, yet the metrics triggers need one: they
// are UPDATEs with WHERE id = 1 and change nothing while index_state_metrics is empty, which is
// why HistoryWriter::createTables adds that row straight afterwards. Columns that are NOT NULL
// without a default have to be named in every INSERT; attachment.original_guid is one, and being
// UNIQUE as well it cannot take a fixed filler, so HistoryWriter stores the attachment's own guid
// there.
const char* chatDbTables()
{
    // The pointer leads to a string literal, so it stays valid for the whole run of the program
    // and must not be freed. The constant itself has internal linkage, which leaves this function
    // as the way to reach it from elsewhere. sqlite3_exec works through the text statement by
    // statement up to the terminating null and stops at the first error. Outside a transaction
    // each CREATE TABLE commits on its own, so the tables made before an error remain; a caller
    // that wants all or nothing has to start again with a new file, as no journal is kept during
    // HistoryWriter's load.
    return tables;
}

// Best run once the bulk of the rows is in: each index is then built by one pass over its table
// and a sort, instead of being updated in scattered places at every insert. It also has to come
// before ANALYZE, which gathers its statistics index by index and would know nothing of those
// created later; HistoryWriter::enterWal keeps to that order. Rows added afterwards, such as those
// of the WAL tail, update every index that covers them, so their inserts cost more and put index
// pages into the log beside the table pages.
const char* chatDbIndexes()
{
    // None of these indexes is UNIQUE, so duplicate values in the loaded rows cannot make the
    // script fail; uniqueness is the business of the table constraints. Some index rowid by name,
    // as in handle (id, rowid) and message (rowid). SQLite refuses that for the hidden rowid, and
    // it works here only because both tables declare a ROWID column, which the name matches
    // regardless of case. Dropping that column from a table definition would therefore break this
    // script. Index names share one namespace across the whole database, so a new one must differ
    // from those of all tables, not just its own.
    return indexes;
}

// Triggers see only changes made after they exist, so rows loaded earlier must already carry what
// the triggers would have set. HistoryWriter does this by hand: addMessage fills cache_roomnames,
// cache_has_attachments and the message_date and index_state of the join row, and addChat writes
// the chat_service row. A trigger added here that derives another value on insert needs the same
// value in the bulk load. In the WAL tail both mechanisms run: the chat_service trigger then meets
// the row from addChat and does nothing, thanks to ON CONFLICT DO NOTHING, and index_state 2 keeps
// the insert metrics trigger from firing.
const char* chatDbTriggers()
{
    // The text must reach SQLite whole: semicolons also end the statements inside a trigger body,
    // so splitting the script at each semicolon would cut triggers apart, while SQLite's parser
    // knows BEGIN and END. Creating a trigger does not check the columns named in its body. A
    // misspelt one passes here and fails later, at the first change that fires the trigger, so an
    // edit needs a test that makes such a change. Several triggers share one event, AFTER DELETE
    // ON message for example; SQLite promises no order among them, so none may count on another
    // having run.
    return triggers;
}

}  // namespace quillo::tools
