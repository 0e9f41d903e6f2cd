// Records that cross the library boundary. Each one is a plain fixed-size structure with natural
// alignment, allocated, owned and freed by the caller; the library keeps no record after a call.
// Field order, widths and capacities are a binary contract with the client: the static_asserts
// below pin every size and offset.
//
// Texts are narrow, NUL-terminated, in the client's code page, stored and read back unchanged; a
// char[N] field holds at most N-1 characters. A write takes a text up to its terminator and never
// beyond N-1 characters, so a field left without a terminator is cut there. A read copies into a
// record that the caller zero-filled, writes no terminator (the zero fill ends the text) and
// leaves a field whose column is NULL as passed; each operation says where it cuts shorter.
// Integers are 32-bit signed unless a field says otherwise.
//
// The header is valid C11 too, so that a client written in C (or built with a compiler whose
// C++ is another) checks the same layouts.
#pragma once

// <stddef.h> and <stdint.h> serve both languages and come with the compiler itself, so that a
// host without a C++ standard library (or a C runtime) can include the header.
#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <assert.h>
#include <stdbool.h>
#endif

// A file's marking record in one of its two stages: SetTierstampInfo writes it,
// GetTierstampInfoItem and GetTierstampInfoList read it. State 1 is a preliminary record; any
// other positive value is a formal record. The stage part is one storage area with two views, Pre
// and Formal; State says which one is meaningful, and writing through one view overwrites the
// other.
struct TIERSTAMP_INFO {
  char FileGUID[36];  // the key; at most 35 characters, the list read delivers 32
  int32_t State;      // chooses the table; stored and read back as given
  char FileName[520];
  char FilePath[520];  // joined with FileName, or alone, in the list read's existence test
  char UnitName[128];
  int64_t FileSize;  // stored and read back at its full 64 bits
  int32_t FileSec;
  int32_t Permission;  // formal records only: neither stored nor read for a preliminary record
  int32_t SubmitUserID;
  char SubmitUserName[128];
  char SubmitTime[36];
  union {
    struct {
      int32_t AuditUserID;
      char AuditUserName[128];
    } Pre;
    struct {
      bool IsUpload;  // any non-zero byte is true, stored as 1; any non-zero stored value reads true
      char DownloadTime[36];
      char TierstampTime[36];
      int32_t ResponseUserID;
      char ResponseUserName[128];
      int32_t IssueUserID;
      char IssueUserName[128];
      char IssueTime[36];
    } Formal;
  };
  int32_t DeadlineType;
  int32_t DeadlineSpace;
  char DeadlineDate[128];
  char DeadlineDesc[128];
  char Notes[512];
  int32_t KnownRangeType;
  char KnownRange[512];  // the range as text; its nodes are kept apart (SetKnownRange)
  int32_t SecType;
  int32_t RecommendSecType;
  int32_t RecommendSec;
};

// One node of a file's knowledge range, who may know the file: an element of the caller's arrays
// of SetKnownRange and GetKnownRange.
struct KNOWN_RANGE_NODE {
  int32_t KnownNodeType;
  int32_t KnownNodeID;
};

// One entry of a file's marking basis: an element of the caller's arrays of SetTierstampBasis and
// GetTierstampBasis.
struct TIERSTAMP_BASIS_NODE {
  int32_t BasisID;
  char BasisName[128];  // at most 127 characters, written and read back
};

// One audit entry of a marking action, handed to WriteTierstampLog. The library stores and sends
// its codes and texts without interpreting them.
struct TIERSTAMP_LOG {
  int32_t ID;  // ignored when writing; the row's ID when the replay reads a parked entry back
  int32_t UserID;
  char UserName[128];
  // The next three are stored; the upload carries this computer's own values, found at send time.
  char ComputerID[33];
  char ComputerName[128];
  char IPAddr[20];
  char FileGuid[33];
  char FileName[520];
  char FilePath[520];  // cut back to its folder when written
  int32_t FileSec;
  int32_t SecType;
  int32_t TierstampState;
  char LogTime[36];
  int32_t Type;
  int32_t Result;  // sent as "LegalID"
  char Comment[1024];
  char Notes[512];
  char PackageName[128];
  char FileVersion[32];  // stored; the upload always carries "1.0.0.1"
  int32_t Reserved1;
  char Reserved3[256];
};

// A file's MD5 with the label, seal and watermark applied to it, written by SetMarkFileInfo and
// read by GetMarkFileInfo under the file's GUID, which is passed beside the record.
struct MARK_FILE_INFO {
  char FilePath[520];  // travels with the record but is neither stored nor filled
  char MD5[36];        // stored up to 35 characters, read back as its first 32
  int32_t LabelIndex;
  int32_t SealIndex;
  int32_t WatermarkIndex;
};

// One fingerprint and backup entry of a file version, written by AddBackUpFileInfo and listed by
// GetBackUpFileInfo. (FilePath, Fingerprint) identifies the entry, without regard to ASCII letter
// case. The store interprets no other field: the codes, times and reserved fields are stored and
// returned unchanged.
struct BACKUP_FILE_INFO {
  char FilePath[520];  // a listed entry carries the path as the caller spelled it
  char Fingerprint[130];
  char FingerprintParent[130];
  int32_t Type;
  int32_t Version;
  int64_t FileSize;
  char ModifiedTime[40];
  char RecordTime[40];
  char BackUpPath[520];
  int32_t Compress;
  int32_t BackUpStatus;
  int32_t Reserved1;
  int32_t Reserved2;
  int32_t Reserved3;
  char Reserved4[130];
  char Reserved5[130];
  char Reserved6[520];
};

// One check event, handed to AddMonitorLog; every field is stored. The record carries no time: the
// store stamps the event with its own local time.
struct MONITOR_LOG_ITEM {
  char CheckType[33];
  char UserName[260];
  char FileGUID[33];
  char FileName[260];
  int32_t Reserved1;
  char Reserved2[256];
};

#ifndef __cplusplus
typedef struct TIERSTAMP_INFO TIERSTAMP_INFO;
typedef struct KNOWN_RANGE_NODE KNOWN_RANGE_NODE;
typedef struct TIERSTAMP_BASIS_NODE TIERSTAMP_BASIS_NODE;
typedef struct TIERSTAMP_LOG TIERSTAMP_LOG;
typedef struct MARK_FILE_INFO MARK_FILE_INFO;
typedef struct BACKUP_FILE_INFO BACKUP_FILE_INFO;
typedef struct MONITOR_LOG_ITEM MONITOR_LOG_ITEM;
#endif

#define TIERSTAMP_CHECK_FIELD(record, field, offset) \
  static_assert(offsetof(record, field) == (offset), #record "." #field " moved")

static_assert(sizeof(TIERSTAMP_INFO) == 3072, "TIERSTAMP_INFO size");
TIERSTAMP_CHECK_FIELD(TIERSTAMP_INFO, FileGUID, 0);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_INFO, State, 36);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_INFO, FileName, 40);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_INFO, FilePath, 560);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_INFO, UnitName, 1080);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_INFO, FileSize, 1208);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_INFO, FileSec, 1216);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_INFO, Permission, 1220);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_INFO, SubmitUserID, 1224);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_INFO, SubmitUserName, 1228);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_INFO, SubmitTime, 1356);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_INFO, Pre.AuditUserID, 1392);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_INFO, Pre.AuditUserName, 1396);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_INFO, Formal.IsUpload, 1392);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_INFO, Formal.DownloadTime, 1393);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_INFO, Formal.TierstampTime, 1429);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_INFO, Formal.ResponseUserID, 1468);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_INFO, Formal.ResponseUserName, 1472);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_INFO, Formal.IssueUserID, 1600);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_INFO, Formal.IssueUserName, 1604);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_INFO, Formal.IssueTime, 1732);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_INFO, DeadlineType, 1768);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_INFO, DeadlineSpace, 1772);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_INFO, DeadlineDate, 1776);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_INFO, DeadlineDesc, 1904);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_INFO, Notes, 2032);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_INFO, KnownRangeType, 2544);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_INFO, KnownRange, 2548);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_INFO, SecType, 3060);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_INFO, RecommendSecType, 3064);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_INFO, RecommendSec, 3068);

static_assert(sizeof(KNOWN_RANGE_NODE) == 8, "KNOWN_RANGE_NODE size");
TIERSTAMP_CHECK_FIELD(KNOWN_RANGE_NODE, KnownNodeType, 0);
TIERSTAMP_CHECK_FIELD(KNOWN_RANGE_NODE, KnownNodeID, 4);

static_assert(sizeof(TIERSTAMP_BASIS_NODE) == 132, "TIERSTAMP_BASIS_NODE size");
TIERSTAMP_CHECK_FIELD(TIERSTAMP_BASIS_NODE, BasisID, 0);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_BASIS_NODE, BasisName, 4);

static_assert(sizeof(TIERSTAMP_LOG) == 3404, "TIERSTAMP_LOG size");
TIERSTAMP_CHECK_FIELD(TIERSTAMP_LOG, ID, 0);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_LOG, UserID, 4);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_LOG, UserName, 8);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_LOG, ComputerID, 136);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_LOG, ComputerName, 169);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_LOG, IPAddr, 297);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_LOG, FileGuid, 317);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_LOG, FileName, 350);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_LOG, FilePath, 870);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_LOG, FileSec, 1392);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_LOG, SecType, 1396);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_LOG, TierstampState, 1400);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_LOG, LogTime, 1404);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_LOG, Type, 1440);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_LOG, Result, 1444);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_LOG, Comment, 1448);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_LOG, Notes, 2472);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_LOG, PackageName, 2984);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_LOG, FileVersion, 3112);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_LOG, Reserved1, 3144);
TIERSTAMP_CHECK_FIELD(TIERSTAMP_LOG, Reserved3, 3148);

static_assert(sizeof(MARK_FILE_INFO) == 568, "MARK_FILE_INFO size");
TIERSTAMP_CHECK_FIELD(MARK_FILE_INFO, FilePath, 0);
TIERSTAMP_CHECK_FIELD(MARK_FILE_INFO, MD5, 520);
TIERSTAMP_CHECK_FIELD(MARK_FILE_INFO, LabelIndex, 556);
TIERSTAMP_CHECK_FIELD(MARK_FILE_INFO, SealIndex, 560);
TIERSTAMP_CHECK_FIELD(MARK_FILE_INFO, WatermarkIndex, 564);

static_assert(sizeof(BACKUP_FILE_INFO) == 2200, "BACKUP_FILE_INFO size");
TIERSTAMP_CHECK_FIELD(BACKUP_FILE_INFO, FilePath, 0);
TIERSTAMP_CHECK_FIELD(BACKUP_FILE_INFO, Fingerprint, 520);
TIERSTAMP_CHECK_FIELD(BACKUP_FILE_INFO, FingerprintParent, 650);
TIERSTAMP_CHECK_FIELD(BACKUP_FILE_INFO, Type, 780);
TIERSTAMP_CHECK_FIELD(BACKUP_FILE_INFO, Version, 784);
TIERSTAMP_CHECK_FIELD(BACKUP_FILE_INFO, FileSize, 792);
TIERSTAMP_CHECK_FIELD(BACKUP_FILE_INFO, ModifiedTime, 800);
TIERSTAMP_CHECK_FIELD(BACKUP_FILE_INFO, RecordTime, 840);
TIERSTAMP_CHECK_FIELD(BACKUP_FILE_INFO, BackUpPath, 880);
TIERSTAMP_CHECK_FIELD(BACKUP_FILE_INFO, Compress, 1400);
TIERSTAMP_CHECK_FIELD(BACKUP_FILE_INFO, BackUpStatus, 1404);
TIERSTAMP_CHECK_FIELD(BACKUP_FILE_INFO, Reserved1, 1408);
TIERSTAMP_CHECK_FIELD(BACKUP_FILE_INFO, Reserved2, 1412);
TIERSTAMP_CHECK_FIELD(BACKUP_FILE_INFO, Reserved3, 1416);
TIERSTAMP_CHECK_FIELD(BACKUP_FILE_INFO, Reserved4, 1420);
TIERSTAMP_CHECK_FIELD(BACKUP_FILE_INFO, Reserved5, 1550);
TIERSTAMP_CHECK_FIELD(BACKUP_FILE_INFO, Reserved6, 1680);

static_assert(sizeof(MONITOR_LOG_ITEM) == 848, "MONITOR_LOG_ITEM size");
TIERSTAMP_CHECK_FIELD(MONITOR_LOG_ITEM, CheckType, 0);
TIERSTAMP_CHECK_FIELD(MONITOR_LOG_ITEM, UserName, 33);
TIERSTAMP_CHECK_FIELD(MONITOR_LOG_ITEM, FileGUID, 293);
TIERSTAMP_CHECK_FIELD(MONITOR_LOG_ITEM, FileName, 326);
TIERSTAMP_CHECK_FIELD(MONITOR_LOG_ITEM, Reserved1, 588);
TIERSTAMP_CHECK_FIELD(MONITOR_LOG_ITEM, Reserved2, 592);

#undef TIERSTAMP_CHECK_FIELD
