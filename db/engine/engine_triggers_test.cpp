#include <gtest/gtest.h>

#include "db/engine/component_test_fixture.h"
#include "db/engine/data_session.h"
#include "db/engine/engine_component.h"
#include "db/engine/session_component.h"

namespace {

using AttachedSessionTest = ComponentTest;

// A wrapper made for a trigger or a server session goes after the call; the core session stays. A password
// handler left behind would call the freed wrapper at the next password question.
TEST_F(AttachedSessionTest, ReleasedWrapperTakesItsPasswordHandlerOffTheCoreSession) {
  TROVADAEngine* engine = Engine();
  engine->SetActive(true);
  TDataSession* core = engine->Core()->CreateSession();
  int asked = 0;
  auto* wrapper = new TROVADASession(nullptr);
  wrapper->OnPassword = [&](TObject*, bool& Continue) {
    ++asked;
    Continue = true;
  };
  wrapper->AttachCoreSession(core);
  EXPECT_TRUE(core->DoPassword());
  delete wrapper;
  EXPECT_FALSE(core->DoPassword());
  EXPECT_EQ(1, asked);
  // The core session is still the engine's.
  EXPECT_EQ(core, engine->Core()->Sessions(engine->Core()->SessionCount() - 1));
}

}  // namespace
