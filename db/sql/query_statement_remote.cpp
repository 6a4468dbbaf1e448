// TQueryStatement on a database of a remote session: the statement's requests, the server's call-backs while
// one runs, and the client-side cursor on the server's result.
#include <algorithm>
#include <cstring>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/engine/data_session.h"
#include "db/engine/remote_exchange.h"
#include "db/sql/query_statement.h"
#include "db/storage/data_directory.h"
#include "db/storage/engine_error.h"
#include "db/storage/field_keys.h"

namespace {

constexpr Word kRequestCreateStatement = 790;
constexpr Word kRequestPrepareStatement = 800;
constexpr Word kRequestExecuteStatement = 810;
constexpr Word kRequestFreeStatement = 820;
constexpr Word kRequestSaveResult = 830;

// The server versions at which the statement's items change (compared exactly as written).
constexpr Integer kTargetNameVersion = 40100;       // from: a prepared non-SELECT names its target table
constexpr Integer kParameterCountVersion = 40300;   // above: the prepare reply carries the parameter count
constexpr Integer kTransactionListVersion = 40600;  // from: START TRANSACTION answers its table list
constexpr Integer kFirstPositionVersion = 40900;    // from: prepare sends the first line and column
constexpr Integer kPlanVersion = 41100;             // from: execute sends plan-wanted and answers the plan
constexpr Integer kResultHandleVersion = 42400;     // from: a live result names its database's handle

constexpr Byte kBlobType = 3;

// The database a result that is not live is read from.
const char* const kRemoteQueryDatabase = "Remote_Query";

// The steps of a multi-record read (request 250) that fit one packet buffer of 64 KB: each step is a result
// (2 bytes), the record and the cursor's state (five 4-byte numbers, an 8-byte time, a 4-byte count, the
// bookmark and two flags), every one an item with its 4-byte length.
Integer StepsPerReply(Integer RecordSize, Integer KeySize) {
  constexpr Integer kPacketBuffer = 65536;
  constexpr Integer kHeader = 27;
  const Integer step = (4 + 2) + (4 + RecordSize) + 5 * (4 + 4) + (4 + 8) + (4 + 4) + (4 + KeySize) + 2 * (4 + 1);
  return std::max<Integer>(1, (kPacketBuffer - kHeader) / step);
}

}  // namespace

void TQueryStatement::RemoteRequest(Word Code, const std::function<void(TRemoteExchange&)>& Write,
                                    const std::function<void(TRemoteExchange&)>& Read) {
  TDataSession* session = GetSession();
  TRemoteRequestChannel& channel = SessionRequestChannel(session);
  session->Lock();
  FCallbackFailure = nullptr;
  try {
    TRemoteExchange request(channel, session->GetServerName(), session->GetServerVersion());
    request.Begin(Code);
    if (Write) Write(request);
    request.Send();
    request.Wait([this, &request](Byte Kind) { return AnswerCallback(request, Kind); });
    if (FCallbackFailure) std::rethrow_exception(FCallbackFailure);
    request.CheckReply();
    if (Read) Read(request);
  } catch (...) {
    FCallbackFailure = nullptr;
    session->Unlock();
    throw;
  }
  session->Unlock();
}

bool TQueryStatement::AnswerCallback(TRemoteExchange& Request, Byte Kind) {
  // A handler that raises must not leave the server waiting for an answer, nor leave the final reply to be
  // taken as the reply of the next request: the answer goes with the safe values (stop, do not go on) and
  // the failure is raised once the reply is in.
  auto guarded = [this](const std::function<void()>& Handler) {
    if (FCallbackFailure) return false;
    try {
      Handler();
    } catch (...) {
      FCallbackFailure = std::current_exception();
    }
    return !FCallbackFailure;
  };
  switch (Kind) {
    case 2: {
      const Word percent = Request.ReadWord();
      guarded([&] { DoProgress(percent); });
      return true;
    }
    case 3: {
      const Word percent = Request.ReadWord();
      bool abort = Request.ReadBool();
      if (!guarded([&] { DoQueryProgress(percent, abort); })) abort = true;
      Request.Answer({static_cast<Byte>(abort ? 1 : 0)});
      return true;
    }
    case 4: {
      const AnsiString text = Request.ReadText(255);
      const Word percent = Request.ReadWord();
      guarded([&] { DoMaintenanceProgress(text, percent); });
      return true;
    }
    case 5: {
      const AnsiString text = Request.ReadText(255);
      guarded([&] { DoMaintenanceLog(text); });
      return true;
    }
    case 6: {
      const Byte cause = Request.ReadByte();
      const AnsiString context = Request.ReadText(255);
      bool carryOn = Request.ReadBool();
      bool stopAsking = Request.ReadBool();
      if (!guarded([&] { DoDataLost(cause, context, carryOn, stopAsking); })) carryOn = false;
      Request.Answer({static_cast<Byte>(carryOn ? 1 : 0), static_cast<Byte>(stopAsking ? 1 : 0)});
      return true;
    }
    default:
      return false;
  }
}

void TQueryStatement::CreateRemote() {
  RemoteRequest(
      kRequestCreateStatement,
      [this](TRemoteExchange& Request) { Request.WriteInteger(static_cast<Integer>(FDatabase->RemoteHandle)); },
      [this](TRemoteExchange& Request) { FServerHandle = static_cast<LongWord>(Request.ReadInteger()); });
}

void TQueryStatement::FreeRemote() {
  if (FServerHandle != 0) {
    try {
      RemoteRequest(kRequestFreeStatement, [this](TRemoteExchange& Request) {
        Request.WriteInteger(static_cast<Integer>(FServerHandle));
      });
    } catch (...) {
      // The statement goes in any case; the server frees it with the session. The failure is traced.
      Word code = 0;
      AnsiString message;
      DescribeCurrentFailure(code, message);
      if (TDataSession* session = GetSession()) {
        TraceRemoteFailure(*session, kRequestFreeStatement, "REQUEST_FREESTMT", code, message);
      }
    }
    FServerHandle = 0;
  }
  try {
    CloseRemoteResult();
  } catch (...) {
    // The result's cursor and database are gone locally whatever the close reports.
  }
}

void TQueryStatement::PrepareRemote(const AnsiString& Text, Integer FirstLine, Integer FirstColumn) {
  // The server's statement gives up its old result with the new text; so does the client, before the
  // request, since closing the old cursor must not send anything while the reply is being read.
  CloseRemoteResult();
  FStatementKind = 0;
  FLiveResult = FSourceCursor = FSelectStar = 0;
  FParameterCount = 0;
  FTargetTableName.clear();
  const Integer version = FDatabase->GetServerVersion();
  RemoteRequest(
      kRequestPrepareStatement,
      [&](TRemoteExchange& Request) {
        Request.WriteInteger(static_cast<Integer>(FServerHandle));
        Request.WriteInteger(static_cast<Integer>(Text.size()));
        Request.WriteText(Text);
        Request.WriteByte(RequestLive);
        Request.WriteInteger(FMaxRowCount);
        if (version >= kFirstPositionVersion) {
          Request.WriteInteger(FirstLine);
          Request.WriteInteger(FirstColumn);
        }
      },
      [&](TRemoteExchange& Request) {
        FStatementKind = Request.ReadByte();
        FLiveResult = Request.ReadByte();
        FSourceCursor = Request.ReadByte();
        FSelectStar = Request.ReadByte();
        if (version > kParameterCountVersion) FParameterCount = Request.ReadInteger();
        if (FStatementKind == kStatementSelect) {
          OpenRemoteResult(Request);
        } else if (version >= kTargetNameVersion) {
          FTargetTableName = Request.ReadText(255);
        }
      });
}

void TQueryStatement::OpenRemoteResult(TRemoteExchange& Request) {
  TDataSession* session = GetSession();
  const Integer version = session->GetServerVersion();
  // Only registered: the server has the database open already, and a request now would take the place of
  // the reply being read.
  if (FLiveResult != 0) {
    FRemoteResultDatabaseName = Request.ReadText(255);
  } else {
    FRemoteResultDatabaseName = kRemoteQueryDatabase;
  }
  FRemoteResultDatabase = session->OpenDataDirectory(FRemoteResultDatabaseName, "", false, true, false);
  try {
    if (FLiveResult != 0) {
      const LongWord handle = version >= kResultHandleVersion ? static_cast<LongWord>(Request.ReadInteger()) : 0;
      if (FRemoteResultDatabase->RemoteHandle == 0) FRemoteResultDatabase->RemoteHandle = handle;
    }
    auto cursor = std::make_unique<TDataCursor>(FRemoteResultDatabase, true);
    cursor->ReadCursorInfo();
    cursor->OpenCursor(true);
    // A result that is not live is the statement's own table on the server, which no other session sees:
    // its records come a reply's worth at a time, as the same walk one record an exchange would find them.
    if (FLiveResult == 0) cursor->RecordBlockSize = StepsPerReply(cursor->RecordSize, cursor->KeySize);
    if (FLiveResult != 0) {
      if (FSelectStar != 0) {
        cursor->PrepareFieldOrigins();
      } else {
        cursor->ReadFieldDefinitions();
      }
    }
    FRemoteResultCursor = std::move(cursor);
  } catch (...) {
    CloseRemoteResult();
    throw;
  }
}

void TQueryStatement::CloseRemoteResult() {
  FRemoteResultCursor.reset();
  if (FRemoteResultDatabase != nullptr) {
    TDataDirectory* database = FRemoteResultDatabase;
    FRemoteResultDatabase = nullptr;
    FRemoteResultDatabaseName.clear();
    if (TDataSession* session = GetSession()) session->CloseDataDirectory(database, true);
  }
}

void TQueryStatement::ResetRemoteResult() {
  TDataCursor* cursor = FRemoteResultCursor.get();
  // The server has run the statement again: what the cursor held of the old run goes without a request
  // (the reply is still being read), and the new position follows in the reply.
  cursor->FreeAllBlobs(true, true);
  cursor->DropFilter(nullptr, true);
  cursor->FilterActive = false;
  cursor->ReadPosition();
}

void TQueryStatement::ExecuteRemote(TDataCursor*& Result, Word ParamCount, const TFieldDescriptor* ParamDefinitions,
                                    const Byte* ParamValues, bool PlanWanted, AnsiString& PlanText,
                                    bool ProgressWanted, bool DataLostWanted, bool LogWanted,
                                    const TParamBlobLookup& Blobs) {
  if (ParamCount > 0 && (ParamDefinitions == nullptr || ParamValues == nullptr)) {
    RaiseExecutionError("The parameter values are missing");
  }
  // Every BLOB's bytes are found before anything is sent.
  std::vector<const AnsiString*> blobs(ParamCount, nullptr);
  std::vector<Integer> blobLengths(ParamCount, 0);
  for (Word i = 0; i < ParamCount; ++i) {
    if (ParamDefinitions[i].DataType != kBlobType) continue;
    blobs[i] = ParamBlobBytes(i, ParamValues + ParamDefinitions[i].Offset, Blobs, blobLengths[i]);
  }
  const Integer version = FDatabase->GetServerVersion();
  RemoteRequest(
      kRequestExecuteStatement,
      [&](TRemoteExchange& Request) {
        Request.WriteInteger(static_cast<Integer>(FServerHandle));
        Request.WriteWord(ParamCount);
        std::vector<Byte> raw(kFieldDescriptorSize);
        for (Word i = 0; i < ParamCount; ++i) {
          SaveFieldDescriptor(ParamDefinitions[i], raw.data());
          Request.WriteItem(raw.data(), kFieldDescriptorSize);
        }
        for (Word i = 0; i < ParamCount; ++i) {
          const TFieldDescriptor& definition = ParamDefinitions[i];
          Request.WriteItem(ParamValues + definition.Offset, 1 + definition.PhysicalSize);
          if (definition.DataType == kBlobType) {
            Request.WriteItem(blobs[i] != nullptr ? blobs[i]->data() : nullptr, blobLengths[i]);
          }
        }
        if (version >= kPlanVersion) Request.WriteBool(PlanWanted);
        Request.WriteBool(ProgressWanted);
        Request.WriteBool(DataLostWanted);
        Request.WriteBool(LogWanted);
      },
      [&](TRemoteExchange& Request) {
        FExecutionTime = Request.ReadDouble();
        FRowsAffected = Request.ReadInteger();
        if (version >= kPlanVersion && PlanWanted) {
          const Integer length = Request.ReadInteger();
          // The plan item is as long as announced; the reply holds it already, so nothing is made larger
          // than what arrived.
          if (length < 0 || Request.NextItemLength() != length) RaiseEngineError(15002);
          PlanText = Request.ReadText();
        }
        switch (FStatementKind) {
          case kStatementSelect:
            if (FRemoteResultCursor) {
              ResetRemoteResult();
              Result = FRemoteResultCursor.get();
            }
            break;
          case kStatementStartTransaction: {
            std::vector<AnsiString> names;
            if (version >= kTransactionListVersion) names = Request.ReadNames();
            if (!FDatabase->TransactionActive()) FDatabase->StartTransaction(true, names);
            break;
          }
          case kStatementRollback:
            if (FDatabase->TransactionActive()) FDatabase->RollbackTransaction(true);
            break;
          case kStatementCommit:
            if (FDatabase->TransactionActive()) FDatabase->CommitTransaction(false, true, true);
            break;
          default:
            break;
        }
      });
}

void TQueryStatement::SaveResultRemote(const AnsiString& TableName, const AnsiString& DatabaseName,
                                       bool ProgressWanted) {
  RemoteRequest(kRequestSaveResult, [&](TRemoteExchange& Request) {
    Request.WriteInteger(static_cast<Integer>(FServerHandle));
    Request.WriteText(TableName);
    Request.WriteText(DatabaseName);
    Request.WriteBool(ProgressWanted);
  });
}
