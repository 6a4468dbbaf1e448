/*
 * These tests drive the procedure request over a real connection, building parameter lists as raw
 * bytes and reading the reply back item by item. The fixture configures the procedures and
 * installs an engine hook that acts by procedure name on the list ServerProcedureParams hands it.
 * A reply is read in the order it was written: the count, one item per definition, then the values
 * with a BLOB's bytes after its value. The helpers and the hook share one value layout, so a
 * change to it has to be made in both.
 */
#include "db/server/procedure_requests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "db/engine/data_engine.h"
#include "db/engine/data_session.h"
#include "db/engine/engine_errors.h"
#include "db/remote/remote_requests.h"
#include "db/server/configuration.h"
#include "db/server/server_test_support.h"
#include "db/storage/field_keys.h"

namespace {

using server_test::ByteItem;
using server_test::TItems;
using server_test::TRawClient;
using server_test::WordItem;

constexpr Byte kBlob = 3;
constexpr Byte kInteger = 6;

// Offset is where the value starts among the list's value bytes. An integer value takes 5 bytes,
// so a BLOB that follows one at offset 0 is defined at offset 5.
TFieldDescriptor Definition(Byte Type, Integer Size, Integer Offset) {
  TFieldDescriptor d;
  d.DataType = Type;
  d.PhysicalSize = static_cast<SmallInt>(Size);
  d.Offset = Offset;
  return d;
}

// SaveFieldDescriptor writes straight into the string, which therefore has its full size before
// the call.
std::string DefinitionItem(const TFieldDescriptor& D) {
  std::string raw(kFieldDescriptorSize, '\0');
  SaveFieldDescriptor(D, reinterpret_cast<Byte*>(&raw[0]));
  return raw;
}

// A byte of 1, then the number's four bytes as they lie in memory: 21 becomes 01 15 00 00 00 on a
// little-endian machine.
std::string IntegerValue(Integer Value) {
  std::string v(5, '\0');
  v[0] = 1;
  std::memcpy(&v[1], &Value, 4);
  return v;
}

// Only the length goes in, at bytes 1 to 4, and the last four stay zero. The BLOB's own bytes
// travel as a separate item after this one.
std::string BlobValue(Integer Length) {
  std::string v(9, '\0');
  v[0] = 1;
  std::memcpy(&v[1], &Length, 4);
  return v;
}

// Procedures as a program's hook would run them: "Double" doubles its integer parameter in place and
// appends to its text, "Total" hands back a list of its own, "Quiet" leaves nothing, "Slow" reports its
// progress and answers whether the client stopped it; "Secret" may be run by no one but administrators.
class ProcedureRequestsTest : public server_test::ServerFixture {
 protected:
  ProcedureRequestsTest() {
    MakeServer();
    TConfiguration& config = Server->Configuration();
    for (const char* name : {"Double", "Total", "Quiet", "Slow", "Secret"}) config.AddProcedure(name, "");
    // "Secret" is left out here, so the "*" entry does not open it to the guest the tests log in
    // as.
    for (const char* name : {"Double", "Total", "Quiet", "Slow"}) config.AddProcedureUser(name, "*", 1);
    // The hook returns nothing, which ASSERT_NE needs, since it leaves the function with a plain
    // return when it fails.
    Engine.SetServerProcedureHook(
        [this](TObject*, TDataSession* Session, const AnsiString& Name, TServerProcedureResult& Result) {
          Calls.push_back(Name);
          TParameterList* params = ServerProcedureParams(Session);
          ASSERT_NE(nullptr, params);
          if (Name == "Double") {
            Integer value = 0;
            // The integer is expected first in the list, at offset 0, so its number starts at byte
            // 1.
            std::memcpy(&value, params->Values.data() + 1, 4);
            value *= 2;
            std::memcpy(params->Values.data() + 1, &value, 4);
            AnsiString& text = params->Blobs.at(0);
            text += " twice";
            const Integer length = static_cast<Integer>(text.size());
            // The length in the BLOB's value must follow the text as it grows: "miso" goes from 4
            // to 10. With the definition at offset 5, the length is written at byte 6.
            std::memcpy(params->Values.data() + params->Definitions[1].Offset + 1, &length, 4);
          } else if (Name == "Total") {
            const TFieldDescriptor total = Definition(kInteger, 4, 0);
            Result.Descriptors.assign(kFieldDescriptorSize, 0);
            SaveFieldDescriptor(total, Result.Descriptors.data());
            const std::string value = IntegerValue(42);
            Result.Values.assign(value.begin(), value.end());
            // A Count above 0 makes CallProcedure answer with this result instead of the
            // parameters; Descriptors must then hold exactly Count definitions.
            Result.Count = 1;
          } else if (Name == "Quiet") {
            params->Values.clear();
          } else if (Name == "Slow") {
            bool stop = false;
            // The handler sets stop from the client's answer, so the value written next tells the
            // test whether that answer arrived.
            Session->ProcedureProgressHandler()("halfway", 50, stop);
            params->Values.assign({1, static_cast<Byte>(stop ? 1 : 0), 0, 0, 0});
          }
        });
  }

  // Logged in as guest; the reply code of the call.
  Word Call(TRawClient& Client, const AnsiString& Name, const TItems& List) {
    // The name goes first because CallProcedure reads it before it reads the parameter list.
    TItems items = {Name};
    items.insert(items.end(), List.begin(), List.end());
    return Client.Exchange(REQUEST_PROCEDURE, items);
  }

  // The procedures that reached the hook, in order; a call refused earlier leaves no entry.
  std::vector<AnsiString> Calls;
};

TEST_F(ProcedureRequestsTest, AProcedureGetsTheClientsParametersAndAnswersThemAsItLeftThem) {
  TRawClient client(Engine, Port());
  client.Connect();
  ASSERT_EQ(0, client.Login());
  const TFieldDescriptor number = Definition(kInteger, 4, 0);
  const TFieldDescriptor text = Definition(kBlob, 8, 5);
  const TItems list = {WordItem(2), DefinitionItem(number), DefinitionItem(text), IntegerValue(21), BlobValue(4),
                       "miso"};

  ASSERT_EQ(0, Call(client, "Double", list));
  TRemotePacket& reply = client.Packet();
  std::vector<Byte> count = reply.ReadReplyBytes();
  ASSERT_EQ(2u, count.size());
  // The count is a Word with its low byte first.
  EXPECT_EQ(2, count[0] | count[1] << 8);
  // The two definitions are read past to get to the values.
  reply.ReadReplyBytes();
  reply.ReadReplyBytes();
  std::vector<Byte> value = reply.ReadReplyBytes();
  ASSERT_EQ(5u, value.size());
  Integer doubled = 0;
  std::memcpy(&doubled, value.data() + 1, 4);
  EXPECT_EQ(42, doubled);
  std::vector<Byte> blob = reply.ReadReplyBytes();
  Integer length = 0;
  std::memcpy(&length, blob.data() + 1, 4);
  EXPECT_EQ(10, length);
  const std::vector<Byte> bytes = reply.ReadReplyBytes();
  EXPECT_EQ("miso twice", std::string(bytes.begin(), bytes.end()));

  // A list of the procedure's own, and none at all.
  ASSERT_EQ(0, Call(client, "Total", {WordItem(0)}));
  count = reply.ReadReplyBytes();
  EXPECT_EQ(1, count[0]);
  reply.ReadReplyBytes();
  value = reply.ReadReplyBytes();
  std::memcpy(&doubled, value.data() + 1, 4);
  EXPECT_EQ(42, doubled);
  ASSERT_EQ(0, Call(client, "Quiet", list));
  count = reply.ReadReplyBytes();
  EXPECT_EQ(0, count[0] | count[1] << 8);
  EXPECT_EQ((std::vector<AnsiString>{"Double", "Total", "Quiet"}), Calls);
}

TEST_F(ProcedureRequestsTest, AProcedureReportsItsProgressToTheClientWhichMayStopIt) {
  TRawClient client(Engine, Port());
  client.Connect();
  ASSERT_EQ(0, client.Login());
  // Send and Receive are used apart because the first answer is the progress callback, not the
  // procedure's reply.
  client.Send(REQUEST_PROCEDURE, {"Slow", WordItem(1), DefinitionItem(Definition(kInteger, 4, 0)), IntegerValue(0)});
  ASSERT_EQ(ROVADA_REMOTECALLBACK, client.Receive());
  TRemotePacket& packet = client.Packet();
  EXPECT_EQ(7, packet.ReadReplyBytes().at(0));
  EXPECT_EQ("halfway", packet.ReadReplyText());
  EXPECT_EQ(50, packet.ReadReplyBytes().at(0));
  // The answer to the callback lets the procedure go on, so what this exchange receives is the
  // procedure's final reply: count, definition, value.
  ASSERT_EQ(0, client.Exchange(REQUEST_CALLBACKRESPONSE, {ByteItem(1)}));
  packet.ReadReplyBytes();
  packet.ReadReplyBytes();
  const std::vector<Byte> value = packet.ReadReplyBytes();
  ASSERT_EQ(5u, value.size());
  EXPECT_EQ(1, value[1]) << "the client's stop reached the procedure";
}

// The first two cases fail the rights check. The other two name a procedure the guest may run and
// fail while the list is read: a BLOB claims 9 bytes but brings 3, and a definition stops after
// 100 bytes.
TEST_F(ProcedureRequestsTest, AForbiddenUnknownOrMalformedCallIsRefusedBeforeTheProcedureRuns) {
  TRawClient client(Engine, Port());
  client.Connect();
  ASSERT_EQ(0, client.Login());
  const TFieldDescriptor text = Definition(kBlob, 8, 0);
  const struct {
    const char* What;
    const char* Name;
    TItems List;
    Word Code;
  } cases[] = {
      // The user cannot tell a procedure it may not run from one that does not exist.
      {"a procedure of administrators", "Secret", {WordItem(0)}, 11300},
      {"an unknown procedure", "Nowhere", {WordItem(0)}, 11300},
      {"a BLOB length above its bytes", "Double", {WordItem(1), DefinitionItem(text), BlobValue(9), "abc"},
       ROVADA_REMOTEINVREQUEST},
      {"a definition cut short", "Double", {WordItem(1), DefinitionItem(text).substr(0, 100)},
       ROVADA_REMOTEINVREQUEST},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(c.Code, Call(client, c.Name, c.List));
    // A refusal must leave the connection usable, so an ordinary request has to succeed after each
    // one.
    ASSERT_EQ(0, client.Exchange(REQUEST_GETSERVERNAME, {}));
  }
  EXPECT_TRUE(Calls.empty());
  // Outside a call no parameters are there to be had.
  EXPECT_EQ(nullptr, ServerProcedureParams(nullptr));
}

}  // namespace
