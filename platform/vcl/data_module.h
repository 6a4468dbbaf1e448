// TDataModule: a plain owner of non-visual components (tables, timers, lists) that lives as long as its
// owner wants, with the creation and destruction events of a form. Main thread only.
#pragma once

#include "platform/rtl/classes.h"

class TDataModule : public TComponent {
 public:
  explicit TDataModule(TComponent* AOwner) : TComponent(AOwner) {}
  // Fires OnDestroy when it has not run yet; a module whose OnDestroy needs its own members calls
  // DoDestroy at the top of its own destructor.
  ~TDataModule() override;
  AnsiString ClassName() const override { return "TDataModule"; }

  // OnCreate the first time; a module built in code calls it at the end of its constructor (CreateForm
  // calls it when the constructor did not).
  void DoCreate();
  void DoDestroy();

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;

 private:
  bool FCreated = false;
  bool FDestroyed = false;
};
