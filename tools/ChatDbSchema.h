#pragma once

// The tables, indexes and triggers of a recent macOS Messages database (chat.db), as SQL scripts
// for sqlite3_exec. They are apart so that rows can be loaded before any index or trigger exists.
// The triggers that call functions found only inside the Messages application are left out.
namespace quillo::tools {

const char* chatDbTables();
const char* chatDbIndexes();
const char* chatDbTriggers();

}  // namespace quillo::tools
