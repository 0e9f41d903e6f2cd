// The command table: each command's help, the record its JSON carries and its handler.
#include "commands.h"

#include <iterator>

const Command kCommands[] = {
    {"status", "", "[--json]", "",
     "the database, rows per table, parked audit entries",
     "Reads the database beside the library without changing it. A database that is missing\n"
     "or is not a store is reported as such (exit code 2), one that cannot be read, locked by\n"
     "another process or damaged, with exit code 6. Warnings name a directory or file\n"
     "that this user may not write (where the store cannot work), a file of the store that\n"
     "another user owns, tables, columns or definitions that differ from the library's,\n"
     "objects that another program added and damage that PRAGMA quick_check finds (then exit\n"
     "code 6), and, with or without a database, code that others may change: the library's\n"
     "folder or one above it, the library, the courier, a logger. Run as root or as an\n"
     "administrator where there is such code, status loads none of it, shows what it reads\n"
     "without the library and exits with code 7. With --json the same as one JSON object:\n"
     "library, database, exists, objectsCreated, tables (rows, null when missing), parked,\n"
     "warnings, damaged; without a database: library, database, exists, error and warnings.\n",
     nullptr, "tierstamp status --json", Status},
    {"check", "", "", "",
     "look for faults in the store's database, one line each",
     "Reads the database beside the library without changing it and prints one line per\n"
     "finding: what PRAGMA integrity_check reports, a table, column or table definition\n"
     "(constraints, defaults, collations, WITHOUT ROWID) that differs from what the library\n"
     "creates, an object that another program added (trigger, view, table, virtual table and\n"
     "its shadow tables, index, an index of the library's name defined otherwise), a\n"
     "knowledge-range or basis row whose marking record is gone, a key held by more than one\n"
     "row (table, key, number of rows) and parked audit entries. Exit\n"
     "code 0 only when all is well, 4 with findings (a damaged database too), 2 when there\n"
     "is no database or the file is not one, 6 when another process locks it. A text that\n"
     "is not valid in the code page is shown with \\xNN for each byte that is not.\n",
     nullptr, "tierstamp check", Check},
    {"backup-db", "", "", "FILE",
     "copy the store's database to FILE, also while the client runs",
     "Copies the database beside the library with SQLite's online backup, which gives a\n"
     "consistent copy while another process reads or writes the store. FILE must not exist:\n"
     "backup-db never overwrites (exit code 1), and FILE - is refused. A copy that fails\n"
     "leaves nothing behind. The copy is checked with PRAGMA quick_check: a copy that fails\n"
     "it, as its source is damaged, is kept and reported with exit code 4 (`tierstamp check`\n"
     "says where); a database that another process locks, exit code 6; a copy that cannot be\n"
     "written (a missing folder, a full disk), exit code 8; a file that status calls no store\n"
     "(a zero-length file), exit code 2. A store that this user\n"
     "may not write is read as it lies on the disk, with a warning that the last commits may\n"
     "be missing.\n",
     nullptr, "tierstamp backup-db /var/backups/vTierStampData-2024-03-05.db", BackupDb},
    {"prepare", "", "[--group GROUP] [--dry-run]", "",
     "make the store's files and let GROUP write them (the installer's step)",
     "Run by the installer, with its rights, for a library in a folder that only the\n"
     "administrators may change. Makes the database beside the library with the store's\n"
     "tables in WAL journal mode, and its -wal, -shm and -replay files, and gives write access\n"
     "to exactly these four files, never to the folder: on POSIX to the group GROUP, a name\n"
     "or number that is needed (the files' group, mode 0660); on Windows to the SID GROUP\n"
     "(default S-1-5-32-545, the local Users group) by an entry of each file's own access\n"
     "list, without inheritance. The store then creates and deletes no file at run time. Run\n"
     "again it changes nothing and keeps every row. It refuses (exit code 7, nothing changed)\n"
     "a folder, or one above it, that others may write, replace or delete in, and a store file\n"
     "that is a link, has a second name or belongs to another user; it checks and grants each\n"
     "file through the handle it opened. --dry-run says what it would do, after the same\n"
     "checks.\n",
#ifdef _WIN32
     nullptr, "tierstamp prepare --dry-run", Prepare},
#else
     nullptr, "tierstamp prepare --group users", Prepare},
#endif

    {"info", "set", "", "JSON", "store a file's marking record",
     "Inserts the record, or rewrites whole the stored record of its FileGUID in the table of\n"
     "its stage: State 1 is a preliminary record, any other positive State (2, 3, ...) a\n"
     "formal one, kept with the State given.\n"
     "Preliminary records carry AuditUserID and AuditUserName; formal records carry\n"
     "Permission, IsUpload and the download, response and issue members.\n",
     &kTierstampInfoType,
     "tierstamp info set '{\"FileGUID\":\"5f0c1d2e\",\"State\":1,\"FileName\":\"plan.docx\",\n"
     "                      \"FilePath\":\"/srv/docs/\",\"FileSec\":2,\"AuditUserName\":\"li\"}'",
     InfoSet},
    {"info", "get", "", "STATE GUID", "show a file's marking record of one stage",
     "STATE 1 reads the preliminary table, any other positive STATE the formal table.\n",
     nullptr, "tierstamp info get 1 5f0c1d2e", InfoGet},
    {"info", "list", "", "STATE", "list a stage's marking records whose files exist",
     "Lists the records of the preliminary (STATE 1) or formal (any other STATE) table whose\n"
     "file exists: for a preliminary record the path FilePath followed directly by FileName,\n"
     "for a formal record FilePath alone. The list read keeps texts short: names, paths,\n"
     "KnownRange and Notes at most 259 bytes, user and unit names and deadline texts 63,\n"
     "times 35, FileGUID 32. A record with a text the list read cut carries the member\n"
     "\"Truncated\", the names of the cut members (an incomplete last character is dropped),\n"
     "and stderr says so; `info get` shows a record whole.\n",
     nullptr, "tierstamp info list 2", InfoList},
    {"info", "delete", "", "STATE GUID",
     "delete a marking record with its lists of STATE",
     "Removes the range and basis rows recorded with STATE and the record in the table STATE\n"
     "chooses. Deleting what does not exist succeeds, and stderr says \"nothing to delete\".\n",
     nullptr, "tierstamp info delete 1 5f0c1d2e", InfoDelete},

    {"range", "set", "", "STATE GUID JSON", "replace a file's knowledge range",
     "JSON is a non-empty array of nodes. The file needs its marking record in the table of\n"
     "STATE (status 4 otherwise). The nodes replace the file's range of every state.\n",
     &kKnownRangeNodeType,
     "tierstamp range set 1 5f0c1d2e '[{\"KnownNodeType\":1,\"KnownNodeID\":1001}]'", RangeSet},
    {"range", "get", "", "STATE GUID", "show a file's knowledge range of STATE", "",
     nullptr, "tierstamp range get 1 5f0c1d2e", RangeGet},
    {"basis", "set", "", "STATE GUID JSON", "replace a file's marking basis",
     "JSON is a non-empty array of basis entries. The file needs its marking record in the\n"
     "table of STATE (status 4 otherwise). The entries replace the file's basis of every state.\n",
     &kBasisNodeType,
     "tierstamp basis set 2 5f0c1d2e '[{\"BasisID\":7,\"BasisName\":\"regulation 7\"}]'",
     BasisSet},
    {"basis", "get", "", "STATE GUID", "show a file's marking basis of STATE", "",
     nullptr, "tierstamp basis get 2 5f0c1d2e", BasisGet},

    {"log", "write", "[--no-upload]", "JSON", "store an audit entry and send it",
     "Sends the entry through the sibling module beside the library (libvCourier.so,\n"
     "vCourier.dll on Windows) and keeps it in TierStampLog. An entry that is not accepted\n"
     "(or sent, with --no-upload) is also parked in TierStampLog_Field; `tierstamp status`\n"
     "counts them.\n",
     &kTierstampLogType,
     "tierstamp log write '{\"UserID\":7,\"UserName\":\"li\",\"FileGuid\":\"5f0c1d2e\",\n"
     "                       \"FilePath\":\"/srv/docs/plan.docx\",\"Type\":1,\"Result\":0}'",
     LogWrite},
    {"log", "list", "[--parked]", "", "show the audit log, or the parked entries",
     "Reads TierStampLog, or with --parked the offline table TierStampLog_Field, through a\n"
     "read-only connection of tierstamp's own, and prints its entries as a JSON array in the\n"
     "order they were written, each with the ID the store gave it.\n",
     nullptr, "tierstamp log list --parked", LogList},
    {"log", "replay", "", "", "send the parked audit entries again",
     "Sends each parked entry on its own and removes each accepted one. Status 5 means at\n"
     "least one entry was refused again and stays parked.\n",
     nullptr, "tierstamp log replay", LogReplay},

    {"mark", "set", "", "GUID JSON", "store a file's MD5, label, seal and watermark", "",
     &kMarkFileInfoType,
     "tierstamp mark set 5f0c1d2e '{\"MD5\":\"9e107d9d372bb6826bd81d3542a419d6\",\n"
     "                              \"LabelIndex\":1,\"SealIndex\":2,\"WatermarkIndex\":3}'",
     MarkSet},
    {"mark", "get", "", "GUID", "show a file's MD5, label, seal and watermark", "", nullptr,
     "tierstamp mark get 5f0c1d2e", MarkGet},

    {"kv", "set", "", "KEY VALUE|@FILE|-", "store a value under a key name",
     "Key names are compared exactly, letter case included; an empty KEY is refused. VALUE\n"
     "may be empty; @FILE takes the value from FILE and - from standard input, whole, read as\n"
     "a text file (a value that begins with @ is given that way): a UTF-8 byte-order mark is\n"
     "dropped, UTF-16 with its byte-order mark is converted, and UTF-16 without one is\n"
     "refused, as for JSON.\n", nullptr,
     "tierstamp kv set last-sync '2024-03-05 14:07:09'", KvSet},
    {"kv", "get", "", "KEY", "show the value of a key name",
     "Prints the value and a line end; a value that is not valid in the code page is shown\n"
     "with \\xNN for each byte that is not (and \\\\ for a backslash), with exit code 3.\n",
     nullptr, "tierstamp kv get last-sync", KvGet},
    {"kv", "list", "", "", "show every key name with its value",
     "Reads KeyValueTemp through a read-only connection of tierstamp's own and prints a JSON\n"
     "array of {\"KeyName\", \"Value\"} objects, by key name. A pair with a text that is not\n"
     "valid in the code page is shown escaped and names it in its member \"Invalid\" (exit\n"
     "code 3).\n",
     nullptr, "tierstamp kv list", KvList},

    {"backup", "add", "", "JSON", "add or update a fingerprint and backup entry",
     "An entry is identified by FilePath and Fingerprint, without regard to letter case.\n",
     &kBackupFileInfoType,
     "tierstamp backup add '{\"FilePath\":\"/srv/docs/plan.docx\",\"Fingerprint\":\"a1b2\",\n"
     "                       \"Version\":1,\"FileSize\":5120,\"BackUpPath\":\"/backup/a1b2\"}'",
     BackupAdd},
    {"backup", "list", "", "PATH", "list the fingerprint entries of a path", "", nullptr,
     "tierstamp backup list /srv/docs/plan.docx", BackupList},
    {"backup", "delete", "", "PATH [FINGERPRINT]", "delete one entry or every entry of a path",
     "Without FINGERPRINT every entry of PATH is deleted. Deleting what does not exist\n"
     "succeeds, and stderr says \"nothing to delete\".\n", nullptr,
     "tierstamp backup delete /srv/docs/plan.docx a1b2", BackupDelete},

    {"monitor", "add", "--db FILE", "JSON", "add a check event to a monitor-log database",
     "The monitor log is a database of its own, at FILE (created when missing). The store\n"
     "stamps each event with the local time.\n",
     &kMonitorLogItemType,
     "tierstamp monitor add --db /tmp/monitor.db '{\"CheckType\":\"usb\",\"UserName\":\"li\"}'",
     MonitorAdd},
    {"monitor", "count", "--db FILE", "USER CHECKTYPE TIME",
     "count a user's events after TIME, purge older ones",
     "Counts the events of USER and CHECKTYPE whose time is after TIME and DELETES those at\n"
     "or before it. TIME is a time stamp YYYY-MM-DD HH:MM:SS (2024-03-05 14:07:09), every\n"
     "field in range; a date alone, YYYY-MM-DD, is accepted and lies before every time of\n"
     "that day. Any other TIME is refused (exit code 1) before anything is counted or purged.\n"
     "FILE must exist (exit code 2 otherwise; nothing is created).\n",
     nullptr, "tierstamp monitor count --db /tmp/monitor.db li usb '2024-03-05 00:00:00'",
     MonitorCount},
    {"monitor", "delete", "--db FILE", "USER", "delete every event of a user",
     "FILE must exist (exit code 2 otherwise; nothing is created). A user without events\n"
     "has nothing to delete, which stderr says.\n", nullptr,
     "tierstamp monitor delete --db /tmp/monitor.db li", MonitorDelete},
};
const size_t kCommandCount = std::size(kCommands);
