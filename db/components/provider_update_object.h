// TROVADADataSetUpdateObject, the base of the update objects a table or a query applies a provider's
// changes through: a component that serves at most one dataset at a time. The dataset's UpdateObject
// setter keeps both sides of the link in step; freeing either side clears the other's.
#pragma once

#include "platform/rtl/classes.h"

class TDataSet;

class TROVADADataSetUpdateObject : public TComponent {
 public:
  explicit TROVADADataSetUpdateObject(TComponent* AOwner) : TComponent(AOwner) {}
  ~TROVADADataSetUpdateObject() override;
  AnsiString ClassName() const override { return "TROVADADataSetUpdateObject"; }

  // The dataset served, or none. Setting it links this side only; the dataset's SetUpdateObject calls it.
  virtual TDataSet* GetDataSet() const { return FDataSet; }
  virtual void SetDataSet(TDataSet* Value) { FDataSet = Value; }

 private:
  TDataSet* FDataSet = nullptr;
};
