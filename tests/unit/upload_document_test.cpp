// The upload document, byte for byte, and the sender's own argument check, which the exported
// boundary cannot reach. The test process has the stand-in logger loaded.
#include <gtest/gtest.h>
#include <json/json.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audit_support.h"
#include "base/status.h"
#include "host.h"
#include "marking/audit_upload.h"
#include "marking/marking_store.h"
#include "peers/audit_log.h"
#include "unit_support.h"

using namespace tierstamp;

using namespace testing_support;

namespace {

// These values differ from the entry's own in Entry(), so a document that took the wrong source
// would not match.
const UploadIdentity kIdentity = {"PC-0042", "desk-7", "192.0.2.4"};

// The sample entry with the values that the document below carries.
TIERSTAMP_LOG Entry() {
  TIERSTAMP_LOG entry = SampleLogEntry();
  entry.ID = 99;
  SetField(entry.ComputerID, "OWN-CID");
  SetField(entry.ComputerName, "own-name");
  SetField(entry.IPAddr, "10.9.9.9");
  SetField(entry.FilePath, "C:\\Docs\\");
  SetField(entry.Comment, "ok");
  SetField(entry.Notes, "n");
  SetField(entry.PackageName, "pkg");
  SetField(entry.FileVersion, "9.9");
  // The lowest int shows that the writer prints the sign and all the digits at the edge of the
  // range.
  entry.Reserved1 = INT_MIN;
  return entry;
}

// The document of Entry() with kIdentity: the entry's own ComputerID, ComputerName, IPAddr,
// FileVersion and ID are never sent.
const char kEntryDocument[] = R"([
   {
      "Comment" : "ok",
      "ComputerID" : "PC-0042",
      "ComputerName" : "desk-7",
      "FileGuid" : "0123456789ABCDEF0123456789ABCDEF",
      "FileName" : "plan.docx",
      "FilePath" : "C:\\Docs\\",
      "FileSec" : 3,
      "FileVersion" : "1.0.0.1",
      "IPAddr" : "192.0.2.4",
      "LegalID" : 5,
      "LogTime" : "2024-05-06 07:08:09",
      "Notes" : "n",
      "PackageName" : "pkg",
      "Reserved1" : -2147483648,
      "Reserved2" : 0,
      "Reserved3" : "r3",
      "Reserved4" : "",
      "SecType" : -2,
      "TierstampState" : 1,
      "Type" : 12,
      "UserID" : 17,
      "UserName" : "alice"
   }
]
)";

}  // namespace

TEST(UploadDocument, OneEntryInTheFixedLayout) {
  TIERSTAMP_LOG entry = Entry();
  EXPECT_EQ(WriteUploadDocument(&entry, 1, kIdentity), kEntryDocument);
}

// The expected text is built from the one-entry document, so the layout is written down only once.
TEST(UploadDocument, TwoEntriesInOneArray) {
  TIERSTAMP_LOG entries[2] = {Entry(), Entry()};
  entries[1].UserID = -40;
  SetField(entries[1].UserName, "bob");
  std::string first = kEntryDocument;
  // Drops "[\n" at the front and "]\n" at the end, two characters each, hence the size less 4.
  first = first.substr(2, first.size() - 4);  // the object's lines, "   {\n" to "   }\n"
  std::string second = first;
  // The 13 characters are the quoted name (8), " : " (3) and "17" (2). The new value is longer,
  // which replace allows.
  second.replace(second.find("\"UserID\" : 17"), 13, "\"UserID\" : -40");
  second.replace(second.find("\"alice\""), 7, "\"bob\"");
  // The first object loses its final newline so that the comma follows its brace directly, as "
  // },".
  const std::string expected = "[\n" + first.substr(0, first.size() - 1) + ",\n" + second + "]\n";
  EXPECT_EQ(WriteUploadDocument(entries, 2, kIdentity), expected);
  EXPECT_EQ(ParseJson(expected).size(), 2u);
}

// An empty identity value is still sent as a member with an empty string; it is neither left out
// nor replaced by the entry's own value.
TEST(UploadDocument, IdentityValuesMayBeEmpty) {
  TIERSTAMP_LOG entry = Entry();
  const std::string document = WriteUploadDocument(&entry, 1, {"", "", ""});
  EXPECT_EQ(MemberValue(document, "ComputerID"), "\"\"");
  EXPECT_EQ(MemberValue(document, "ComputerName"), "\"\"");
  EXPECT_EQ(MemberValue(document, "IPAddr"), "\"\"");
}

TEST(UploadDocument, StringsEscapeOnlyQuotesBackslashesAndControlBytes) {
  struct Case {
    std::string text, written;
  } cases[] = {
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\Docs\\a/b", "\"C:\\\\Docs\\\\a/b\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {"\x01\x1B\x1F", "\"\\u0001\\u001B\\u001F\""},
      {"del\x7F", "\"del\x7F\""},
      {kGbkText, std::string("\"") + kGbkText + "\""},
      {"\xFF\x80 \xE4\xB8\xAD", "\"\xFF\x80 \xE4\xB8\xAD\""},
  };
  for (const Case& c : cases) {
    TIERSTAMP_LOG entry = Entry();
    SetField(entry.Comment, c.text);
    const std::string document = WriteUploadDocument(&entry, 1, kIdentity);
    EXPECT_EQ(MemberValue(document, "Comment"), c.written) << c.text;
    // Parsing gives back the original text, so the escaping loses nothing.
    EXPECT_EQ(ParseJson(document)[0]["Comment"].asString(), c.text);
  }
}

// Filling the whole record with 'x' leaves no text field a terminator, so each sent text must end
// at its own limit and not run on into the next field.
TEST(UploadDocument, UnterminatedTextsStopAtCapacityLessOne) {
  TIERSTAMP_LOG entry;
  memset(&entry, 'x', sizeof entry);
  const std::string document = WriteUploadDocument(&entry, 1, kIdentity);
  Json::Value object = ParseJson(document)[0];
  for (const SentTextLimit& c : kSentTextLimits)
    EXPECT_EQ(object[c.member].asString(), std::string(c.length, 'x')) << c.member;
  // The version is fixed and does not come from the record, whose field holds only 'x' here.
  EXPECT_EQ(object["FileVersion"].asString(), "1.0.0.1");
  // The same 22 members as in kEntryDocument: overlong texts neither add nor drop one.
  EXPECT_EQ(object.size(), 22u);
}

// An audit object in this process, lent by its own source: what it received, and whether each
// send gave it back.
class InProcessCourier final : public IAuditLog, public AuditSource {
 public:
  explicit InProcessCourier(int answer) : answer_(answer) {}
  void Slot0() override {}
  void Slot1() override {}
  void Slot2() override {}
  void Slot3() override {}
  // Copies the document into a string, so the test can read it after the call whatever the sender
  // does with its buffer.
  int UploadOperLog(int kind, const char* document) override {
    kinds.push_back(kind);
    documents.push_back(document);
    return answer_;
  }
  // The object lends itself and counts up, and GiveBack counts down, so lent is 0 again only when
  // the two calls balance.
  IAuditLog* Borrow() override {
    ++lent;
    return this;
  }
  void GiveBack(IAuditLog* object) override {
    EXPECT_EQ(object, this);
    --lent;
  }

  std::vector<int> kinds;
  std::vector<std::string> documents;
  int lent = 0;

 private:
  int answer_;
};

// Runs with an accepting answer and a refusing one: the answer comes back unchanged, and the
// object is given back in both cases.
TEST(UploadTierStampLog, SendsOneDocumentThroughTheSourceAndGivesItBack) {
  for (int answer : {0, 7}) {
    SCOPED_TRACE(answer);
    TIERSTAMP_LOG entries[2] = {Entry(), Entry()};
    InProcessCourier courier(answer);
    EXPECT_EQ(UploadTierStampLog(courier, entries, 2), answer);
    ASSERT_EQ(courier.documents.size(), 1u);
    // One send of kind 2 carries both entries; they are not sent one by one.
    EXPECT_EQ(courier.kinds, std::vector<int>{2});
    Json::Value sent = ParseJson(courier.documents[0]);
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_EQ(courier.lent, 0);
  }
}

TEST(UploadTierStampLog, WithoutEntriesSendsNothingAndSaysSo) {
  TIERSTAMP_LOG entry = Entry();
  ScribeControl scribe;
  ASSERT_TRUE(scribe.loaded());
  // Clears what earlier tests logged, so that exactly the three messages of the calls below are
  // counted.
  scribe.Reset();
  InProcessCourier courier(0);
  // A null array, a zero count and a negative count are refused alike with 1, before a document
  // reaches the audit object.
  EXPECT_EQ(UploadTierStampLog(courier, nullptr, 1), 1);
  EXPECT_EQ(UploadTierStampLog(courier, &entry, 0), 1);
  EXPECT_EQ(UploadTierStampLog(courier, &entry, -1), 1);
  EXPECT_TRUE(courier.documents.empty());
  const std::vector<LogMessage> messages = scribe.Messages();
  ASSERT_EQ(messages.size(), 3u);
  for (const LogMessage& message : messages) {
    EXPECT_EQ(message.function, "UploadTierStampLog");
    // The text names only the null case but is also logged for the two bad counts.
    EXPECT_EQ(message.text, "error UploadTierStampLog NULL == tierstampLog\n");
  }
}

// NoCourier lends null and fails the test if anything is given back, so this also checks that the
// sender does not return an object it never got.
TEST(UploadTierStampLog, WithoutAuditObjectAnswersOne) {
  TIERSTAMP_LOG entry = Entry();
  NoCourier none;
  EXPECT_EQ(UploadTierStampLog(none, &entry, 1), 1);
}
