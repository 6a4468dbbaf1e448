/*
 * Fires each event at most once; the destructor hands an exception from OnDestroy to Application,
 * since a destructor must not throw.
 */
#include "platform/vcl/data_module.h"

#include "platform/vcl/application.h"

TDataModule::~TDataModule() {
  try {
    DoDestroy();
  } catch (...) {
    Application->HandleException(this);
  }
}

void TDataModule::DoCreate() {
  if (FCreated) return;
  FCreated = true;
  if (OnCreate) OnCreate(this);
}

void TDataModule::DoDestroy() {
  if (FDestroyed) return;
  FDestroyed = true;
  if (OnDestroy) OnDestroy(this);
}
