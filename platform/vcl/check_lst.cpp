#include "platform/vcl/check_lst.h"

#include <QListWidget>
#include <QSignalBlocker>

#include "platform/rtl/format.h"

namespace {

// The state the list keeps for an item; the box Qt shows may be a click ahead of it.
constexpr int kStateRole = Qt::UserRole + 1;

QListWidget* ListOf(const TCheckListBox* Control) { return static_cast<QListWidget*>(Control->Widget()); }

Qt::CheckState QtState(TCheckBoxState State) {
  return State == cbChecked ? Qt::Checked : State == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked;
}

}  // namespace

TCheckListBox::TCheckListBox(TComponent* AOwner)
    : TCustomListBox(AOwner), FCheckSignals(std::make_unique<QObject>()) {
  QObject::connect(ListOf(this), &QListWidget::itemChanged, FCheckSignals.get(), [this](QListWidgetItem* Item) {
    if (FSetting) return;
    const int row = ListOf(this)->row(Item);
    if (row < 0) return;
    const auto kept = static_cast<TCheckBoxState>(Item->data(kStateRole).toInt());
    if (QtState(kept) != Item->checkState()) UserToggled(row);
  });
}

TCheckListBox::~TCheckListBox() = default;

void TCheckListBox::CheckIndex(Integer Index) const {
  if (Index < 0 || Index >= Items()->Count()) throw EListError(Format(rtl_msg::SListIndexError, {Index}));
}

void TCheckListBox::RowMade(Integer Index) {
  QListWidgetItem* item = ListOf(this)->item(Index);
  FSetting = true;
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setData(kStateRole, static_cast<int>(cbUnchecked));
  item->setCheckState(Qt::Unchecked);
  FSetting = false;
}

TCheckBoxState TCheckListBox::State(Integer Index) const {
  CheckIndex(Index);
  return static_cast<TCheckBoxState>(ListOf(this)->item(Index)->data(kStateRole).toInt());
}

void TCheckListBox::SetState(Integer Index, TCheckBoxState Value) {
  CheckIndex(Index);
  QListWidgetItem* item = ListOf(this)->item(Index);
  FSetting = true;
  item->setData(kStateRole, static_cast<int>(Value));
  item->setCheckState(QtState(Value));
  FSetting = false;
}

bool TCheckListBox::ItemEnabled(Integer Index) const {
  CheckIndex(Index);
  return (ListOf(this)->item(Index)->flags() & Qt::ItemIsEnabled) != 0;
}

void TCheckListBox::SetItemEnabled(Integer Index, bool Value) {
  CheckIndex(Index);
  QListWidgetItem* item = ListOf(this)->item(Index);
  FSetting = true;
  item->setFlags(Value ? item->flags() | Qt::ItemIsEnabled : item->flags() & ~Qt::ItemIsEnabled);
  FSetting = false;
}

void TCheckListBox::CheckAll(TCheckBoxState AState, bool AllowGrayed, bool AllowDisabled) {
  for (Integer i = 0; i < Items()->Count(); ++i) {
    if (!AllowDisabled && !ItemEnabled(i)) continue;
    if (!AllowGrayed && State(i) == cbGrayed) continue;
    SetState(i, AState);
  }
}

void TCheckListBox::UserToggled(Integer Row) {
  const TCheckBoxState kept = State(Row);
  TCheckBoxState next = cbUnchecked;
  switch (kept) {
    case cbUnchecked: next = FAllowGrayed ? cbGrayed : cbChecked; break;
    case cbChecked: next = cbUnchecked; break;
    case cbGrayed: next = cbChecked; break;
  }
  SetState(Row, next);
  ClickCheck();
}

void TCheckListBox::ClickCheck() {
  if (OnClickCheck) OnClickCheck(this);
}
