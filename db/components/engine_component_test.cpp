/*
 * Runs the engine component against a live core and compares what the component reports with what
 * the core holds. The tests reach the component through the fixture's Engine() or place one with
 * Create, change it, and then read Core() or trigger an action that depends on the change.
 * Activation is the shared thread: some settings are locked while the engine runs, a session can
 * start it, and stopping it closes the session. Refusals are checked by message through ErrorOf,
 * usually followed by a check that nothing was left changed.
 */
#include "db/components/engine_component.h"

#include <gtest/gtest.h>

#include <vector>

#include "db/components/component_test_fixture.h"
#include "db/engine/engine_exception.h"
#include "db/components/session_component.h"

namespace {

using EngineComponentTest = ComponentTest;

TEST_F(EngineComponentTest, SettingsKeepTheirLimitsAndReachTheCore) {
  TROVADAEngine* engine = Engine();
  // A table row pairs one setter call with the condition the core must meet right after it.
  struct TCase {
    const char* what;
    std::function<void()> set;
    std::function<bool()> holds;
  };
  // Held by reference, so each row's check reads the core's values as they are after its setter,
  // not a snapshot from before the loop.
  const TStorageSettings& core = engine->Core()->Settings();
  const TCase cases[] = {
      {"an extension without a dot gets one", [&] { engine->SetTableDataExtension("dat"); },
       [&] { return core.TableDataExtension == ".dat"; }},
      {"an extension with a dot stays", [&] { engine->SetTableIndexExtension(".ix2"); },
       [&] { return core.TableIndexExtension == ".ix2"; }},
      {"an index buffer below its minimum", [&] { engine->SetMaxTableIndexBufferSize(1000); },
       [&] { return core.MaxTableIndexBufferSize == 32768; }},
      {"a BLOB buffer count below its minimum", [&] { engine->SetMaxTableBlobBufferCount(1); },
       [&] { return core.MaxTableBlobBufferCount == 32; }},
      {"a data buffer size above its minimum", [&] { engine->SetMaxTableDataBufferSize(10000); },
       [&] { return core.MaxTableDataBufferSize == 10000; }},
      {"a filter threshold above 100 is not stored", [&] { engine->SetTableFilterIndexThreshhold(150); },
       [&] { return core.TableFilterIndexThreshhold == 1; }},
      {"a filter threshold of 100 is", [&] { engine->SetTableFilterIndexThreshhold(100); },
       [&] { return core.TableFilterIndexThreshhold == 100; }},
      {"a read lock count of 0 is not stored", [&] { engine->SetTableMaxReadLockCount(0); },
       [&] { return core.TableMaxReadLockCount == 100; }},
      {"large files", [&] { engine->SetLargeFileSupport(true); }, [&] { return core.LargeFileSupport; }},
      {"the signature and its digest", [&] { engine->SetEngineSignature("Other signature"); },
       [&] { return engine->Core()->Signature() == "Other signature" &&
                    engine->Core()->SignatureDigest() != engine->Core()->DefaultSignatureDigest(); }},
  };
  // One engine serves all rows, so their order matters: the threshold of 150 must leave the
  // initial 1 in place, which is checked before the next row stores 100.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    c.set();
    EXPECT_TRUE(c.holds());
  }
  // An empty extension raises an error, whereas the out-of-range numbers in the table are raised
  // to the minimum or ignored without one.
  EXPECT_EQ("TableBlobExtension cannot be empty", ErrorOf([&] { engine->SetTableBlobExtension(""); }));
  EXPECT_EQ(".blb", engine->TableBlobExtension());
  // 256 characters is the shortest name over the limit of 255.
  EXPECT_EQ("LockFileName cannot be longer than 255 characters",
            ErrorOf([&] { engine->SetLockFileName(AnsiString(256, 'x')); }));
  EXPECT_EQ("4.28 Build 6", engine->EngineVersion());
  // The server speaks TLS unless told otherwise, and the plain protocol has no built-in key.
  EXPECT_FALSE(engine->ServerSettings().PlainProtocol);
  EXPECT_EQ("", engine->ServerSettings().EncryptionPassword);
  engine->SetServerCertificateFile("C:\\srv\\cert.pem");
  EXPECT_EQ("C:\\srv\\cert.pem", engine->ServerSettings().CertificateFile);
}

TEST_F(EngineComponentTest, AnActiveEngineRefusesChangedSettingsButNotUnchangedOnes) {
  TROVADAEngine* engine = Engine();
  engine->SetActive(true);
  EXPECT_EQ("Cannot perform this operation when the engine is active",
            ErrorOf([&] { engine->SetLockFileName("other.lck"); }));
  EXPECT_EQ("Cannot perform this operation when the engine is active",
            ErrorOf([&] { engine->SetServerMainPort(9000); }));
  // The refused call left the name as it was, so this assigns the value already held and passes
  // although the engine is running.
  engine->SetLockFileName("rovada.lck");
  engine->SetFilterRecordCounts(false);
  EXPECT_FALSE(engine->FilterRecordCounts());
  engine->SetActive(false);
  // With the engine stopped the new name is accepted, and the core has it after the next
  // activation.
  engine->SetLockFileName("other.lck");
  engine->SetActive(true);
  EXPECT_EQ("other.lck", engine->Core()->Settings().LockFileName);
}

TEST_F(EngineComponentTest, StartupComesBeforeTheCoreStartsAndShutdownAfterTheSessionsAndTheCoreStopped) {
  TROVADAEngine* engine = Engine();
  std::vector<AnsiString> log;
  // The handler records the state it sees, so an engine that already counts as active during
  // startup changes the log text and fails the final comparison.
  engine->OnStartup = [&](TObject*) { log.push_back(engine->Active() ? "startup active" : "startup"); };
  engine->OnShutdown = [&](TObject*) {
    log.push_back(Session()->Active() || engine->Active() ? "shutdown too early" : "shutdown");
  };
  // Only the session is activated here; the engine must start as a consequence.
  Session()->SetActive(true);
  EXPECT_TRUE(engine->Active());
  engine->SetActive(false);
  EXPECT_FALSE(Session()->Active());
  EXPECT_EQ(log, (std::vector<AnsiString>{"startup", "shutdown"}));
}

TEST_F(EngineComponentTest, APlacedEngineIsTheProgramsOneAndASecondPlacementIsRefused) {
  // Allocated on the heap because the test has to destroy the owner halfway through, while the
  // engine is still being used.
  auto* module = new TComponent(nullptr);
  TROVADAEngine* placed = TROVADAEngine::Create(module);
  EXPECT_EQ(Engine(), placed);
  placed->SetTableDataExtension("tdt");
  EXPECT_EQ(".tdt", Engine()->Core()->Settings().TableDataExtension);

  TComponent other(nullptr);
  EXPECT_EQ("An engine component already exists", ErrorOf([&] { TROVADAEngine::Create(&other); }));
  // The refused component must not remain in its would-be owner's list.
  EXPECT_EQ(0, other.ComponentCount());

  // Freeing the module gives its reference back: the program's engine stays, and a new placement works.
  delete module;
  EXPECT_EQ(".tdt", Engine()->TableDataExtension());
  EXPECT_EQ(Engine(), TROVADAEngine::Create(&other));
}

TEST_F(EngineComponentTest, TheStoredActiveHoldsWhenLoadingEndsEvenAgainstAnActivationDuringTheLoading) {
  TComponent module(nullptr);
  TROVADAEngine* engine = TROVADAEngine::Create(&module);
  module.BeginLoading();
  // During loading this only records the wanted state; EndLoading applies it.
  engine->SetActive(false);
  // Something of the module (a table opening) starts the engine through a session while loading.
  Session()->SetActive(true);
  EXPECT_TRUE(engine->Active());
  // While loading the engine's own settings are only stored, even with the core running.
  engine->SetLockFileName("loading.lck");
  // The stored false wins over the running core, and the session that started the engine is closed
  // with it.
  module.EndLoading();
  EXPECT_FALSE(engine->Active());
  EXPECT_FALSE(Session()->Active());

  module.BeginLoading();
  // The opposite direction: a stored true does not start the engine until loading ends.
  engine->SetActive(true);
  EXPECT_FALSE(engine->Active());
  module.EndLoading();
  EXPECT_TRUE(engine->Active());
}

TEST_F(EngineComponentTest, AnAssignedEventReplacesTheBuiltInCompressionAndClearingItBringsItBack) {
  TROVADAEngine* engine = Engine();
  const AnsiString text(200, 'a');
  std::vector<Byte> out;
  engine->Core()->DoCompress(text.data(), static_cast<Integer>(text.size()), out, 6);
  // A copy is needed because out is overwritten by the later calls.
  const std::vector<Byte> builtIn = out;
  ASSERT_FALSE(builtIn.empty());

  // The handler returns its own arguments as two bytes, so the output {200, 6} proves that both
  // the input length and the level arrive. The length of 200 still fits in one byte.
  engine->SetOnCompress([](TObject*, const void*, Integer InBytes, Byte Level, std::vector<Byte>& Out) {
    Out = {static_cast<Byte>(InBytes), Level};
  });
  engine->Core()->DoCompress(text.data(), static_cast<Integer>(text.size()), out, 6);
  EXPECT_EQ(out, (std::vector<Byte>{200, 6}));

  engine->SetOnCompress(nullptr);
  engine->Core()->DoCompress(text.data(), static_cast<Integer>(text.size()), out, 6);
  EXPECT_EQ(builtIn, out);
}

TEST_F(EngineComponentTest, SessionsAreFoundByNameWithoutRegardToCaseAndAnEmptyNameIsTheDefault) {
  TROVADAEngine* engine = Engine();
  // The session has no owner, yet the engine must find it by name.
  TROVADASession own(nullptr);
  own.SetSessionName("Reports");
  EXPECT_EQ(&own, engine->FindSession("REPORTS"));
  EXPECT_EQ(Session(), engine->FindSession(""));
  EXPECT_EQ(Session(), engine->FindSession("default"));
  EXPECT_EQ(nullptr, engine->FindSession("Other"));
  // FindSession answers an unknown name with null, while GetSession raises an error.
  EXPECT_EQ("Session name 'Other' is not valid", ErrorOf([&] { engine->GetSession("Other"); }));

  EXPECT_EQ(0, engine->AllocAutoSessionNumber());
  EXPECT_EQ(1, engine->AllocAutoSessionNumber());
  // Numbers 0 and 1 are taken at this point. Freeing 0 makes it the next one handed out, and
  // freeing -1 must have no effect on that.
  engine->FreeAutoSessionNumber(0);
  engine->FreeAutoSessionNumber(-1);
  EXPECT_EQ(0, engine->AllocAutoSessionNumber());
}

TEST_F(EngineComponentTest, AnEngineErrorIsADatabaseErrorWithTheEnginesMessage) {
  Engine();
  try {
    RaiseEngineError(ROVADA_TRIGGERERROR, "boom", "Items");
    FAIL() << "nothing raised";
  } catch (const EDatabaseError& e) {
    // Caught as the general database error first, then narrowed, which proves that a handler for
    // the base type also receives engine errors.
    const auto* engineError = dynamic_cast<const EROVADAEngineError*>(&e);
    ASSERT_NE(nullptr, engineError);
    EXPECT_EQ(11314, engineError->ErrorCode());
    // A find result of 0 means the message begins with this prefix; the rest of the text is left
    // open.
    EXPECT_EQ(0u, e.Message().find("ROVADA Engine Error # 11314 "));
  }
}

}  // namespace
