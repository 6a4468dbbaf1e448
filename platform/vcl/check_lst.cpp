#include "platform/vcl/check_lst.h"

#include <QListWidget>
#include <QProxyStyle>
#include <QSignalBlocker>

#include "platform/rtl/format.h"

namespace {

// The state the list keeps for an item; the box Qt shows may be a click ahead of it.
constexpr int kStateRole = Qt::UserRole + 1;

QListWidget* ListOf(const TCheckListBox* Control) { return static_cast<QListWidget*>(Control->Widget()); }

Qt::CheckState QtState(TCheckBoxState State) {
  return State == cbChecked ? Qt::Checked : State == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked;
}

// An item's box stands at its left edge and its text right after it, as the original platform lays out a
// check list's items: the words of a list in narrow columns show whole.
class TCheckItemStyle : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric Metric, const QStyleOption* Option, const QWidget* Widget) const override {
    if (Metric == PM_FocusFrameHMargin) return 1;
    return QProxyStyle::pixelMetric(Metric, Option, Widget);
  }
};

}  // namespace

TCheckListBox::TCheckListBox(TComponent* AOwner)
    : TCustomListBox(AOwner), FCheckSignals(std::make_unique<QObject>()) {
  auto* style = new TCheckItemStyle;
  // The widget frees its style with itself (a widget does not own the style it is given).
  style->setParent(ListOf(this));
  ListOf(this)->setStyle(style);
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
