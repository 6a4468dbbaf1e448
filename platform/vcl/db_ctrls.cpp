/*
 * Connects controls to a dataset through links that receive its events. A field link resolves its
 * field by name, reports changes through callbacks and holds a flag for text typed but not yet
 * written. The edit loads itself on those callbacks; typing puts the dataset into edit and raises
 * the flag, and a later request for data writes the text to the field. The navigator's link
 * recomputes its buttons on events, while a press runs the dataset's action between two program
 * events.
 */
#include "platform/vcl/db_ctrls.h"

#include <algorithm>

#include "platform/data/data_source.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "platform/vcl/data_controls_util.h"
#include "platform/vcl/db_grids.h"
#include "platform/vcl/dialogs.h"

namespace {

struct TNavButtonText {
  const char* Caption;
  const char* Hint;
};

// Indexed by the numeric value of TNavigateBtn, so the entries must stay in the enum's order. A
// missing entry would leave null texts for the last buttons.
constexpr TNavButtonText kNavButtonTexts[kNavButtonCount] = {
    {"|<", "先頭レコード"},     {"<", "前のレコード"},       {">", "次のレコード"},
    {">|", "最終レコード"},     {"+", "レコードの挿入"},     {"-", "レコードの削除"},
    {"^", "レコードの編集"},    {"OK", "編集結果の保存"},    {"X", "編集の取り消し"},
    {"@", "データの再表示"},
};

}  // namespace

// ---- TFieldDataLink --------------------------------------------------------------------------------------

void TFieldDataLink::SetFieldName(const AnsiString& Value) {
  if (Value == FFieldName) return;
  FFieldName = Value;
  UpdateField();
}

// The order of the tests matters: the field is checked for null before it is asked anything, and
// the dataset is reached only over an active link.
bool TFieldDataLink::CanModify() const {
  if (ReadOnly() || !Active() || FField == nullptr || FField->ReadOnly() || FField->FieldKind() != fkData) {
    return false;
  }
  return DataSet()->CanModify();
}

void TFieldDataLink::Reset() {
  // The flag falls before the event, so the handler that loads the field already sees a link with
  // nothing pending.
  FModified = false;
  if (OnDataChange) OnDataChange(this);
}

void TFieldDataLink::UpdateField() {
  // A closed dataset, an empty name or an unknown field all give nullptr. The reset that follows
  // also drops any pending text, since it was typed for the previous lookup.
  FField = Active() && DataSet() != nullptr && !FFieldName.empty() ? DataSet()->FindField(FFieldName) : nullptr;
  Reset();
}

void TFieldDataLink::ActiveChanged() {
  // The lookup comes first so that OnActiveChange handlers, such as the edit's read-only update,
  // see the new field.
  UpdateField();
  if (OnActiveChange) OnActiveChange(this);
}

void TFieldDataLink::EditingChanged() {
  if (OnEditingChange) OnEditingChange(this);
}

void TFieldDataLink::LayoutChanged() { UpdateField(); }

void TFieldDataLink::RecordChanged(TField* Field) {
  // A null Field means the whole record changed. A change to another field is ignored, which keeps
  // text being typed in this control.
  if (Field == nullptr || Field == FField) Reset();
}

void TFieldDataLink::UpdateData() {
  if (!FModified || FField == nullptr) return;
  if (OnUpdateData) OnUpdateData(this);
  // Cleared only after the handler returns: if the field refuses the text and raises, the link
  // still counts as modified and the text can be corrected.
  FModified = false;
}

// ---- TDBNavigator ----------------------------------------------------------------------------------------

class TDBNavigator::TNavDataLink : public TDataLink {
 public:
  explicit TNavDataLink(TDBNavigator* ANavigator) : FNavigator(ANavigator) {}
  AnsiString ClassName() const override { return "TNavDataLink"; }

 protected:
  void ActiveChanged() override { FNavigator->UpdateButtons(); }
  void EditingChanged() override { FNavigator->UpdateButtons(); }
  void DataSetChanged() override { FNavigator->UpdateButtons(); }

 private:
  TDBNavigator* FNavigator;
};

TDBNavigator::TDBNavigator(TComponent* AOwner)
    : TCustomControl(AOwner), FDataLink(std::make_unique<TNavDataLink>(this)) {
  for (Integer i = 0; i < kNavButtonCount; ++i) {
    const auto button = static_cast<TNavigateBtn>(i);
    TSpeedButton* speed = new TSpeedButton(this);
    speed->SetParent(this);
    speed->SetCaption(kNavButtonTexts[i].Caption);
    speed->SetHint(kNavButtonTexts[i].Hint);
    speed->SetShowHint(true);
    // The button is captured by value, so each handler keeps its own action after the loop has
    // moved on.
    speed->TControl::OnClick = [this, button](TObject*) { BtnClick(button); };
    FButtons[i] = speed;
  }
  SetBounds(0, 0, 241, 25);
  // Layout and enabling use every entry of FButtons without a null check, so both must come after
  // the loop.
  LayoutButtons();
  UpdateButtons();
}

TDBNavigator::~TDBNavigator() {
  // The link is released before the base destructor runs, so dataset events cannot reach
  // UpdateButtons while the buttons are being destroyed.
  FDataLink.reset();
}

TDataSource* TDBNavigator::DataSource() const { return FDataLink->DataSource(); }

void TDBNavigator::SetDataSource(TDataSource* Value) {
  FDataLink->SetDataSource(Value);
  UpdateButtons();
}

void TDBNavigator::SetVisibleButtons(TNavButtonSet Value) {
  // The mask drops bits above nbRefresh: 0xFFFF becomes 0x3FF, the ten known buttons.
  FVisibleButtons = Value & kAllNavButtons;
  LayoutButtons();
}

void TDBNavigator::SetFlat(bool Value) {
  FFlat = Value;
  for (TSpeedButton* button : FButtons) button->SetFlat(Value);
}

void TDBNavigator::Resize() {
  TCustomControl::Resize();
  LayoutButtons();
}

void TDBNavigator::CMEnabledChanged() {
  TCustomControl::CMEnabledChanged();
  UpdateButtons();
}

void TDBNavigator::LayoutButtons() {
  Integer shown = 0;
  for (Integer i = 0; i < kNavButtonCount; ++i) {
    if (FVisibleButtons & (1u << i)) ++shown;
  }
  // The shown buttons share the width; the pixels that do not divide go to the first ones.
  const Integer width = ClientWidth();
  // With all ten buttons in 241 pixels each gets 24 and one pixel is left, so the first is 25
  // wide, the second starts at 25 and the last ends at 241. With no button shown the division is
  // skipped.
  const Integer each = shown > 0 ? width / shown : 0;
  Integer extra = shown > 0 ? width - each * shown : 0;
  Integer left = 0;
  for (Integer i = 0; i < kNavButtonCount; ++i) {
    TSpeedButton* button = FButtons[i];
    const bool visible = (FVisibleButtons & (1u << i)) != 0;
    button->SetVisible(visible);
    if (!visible) continue;
    const Integer w = each + (extra > 0 ? 1 : 0);
    if (extra > 0) --extra;
    button->SetBounds(left, 0, w, ClientHeight());
    left += w;
  }
}

void TDBNavigator::UpdateButtons() {
  TDataSet* dataSet = FDataLink->DataSet();
  // Every later test starts from this one, which is what keeps dataSet from being used while null.
  // Insert stays enabled during an edit, whereas Edit gives way to Post and Cancel.
  const bool active = Enabled() && FDataLink->Active() && dataSet != nullptr;
  const bool editing = active && FDataLink->Editing();
  const bool canModify = active && dataSet->CanModify();
  const bool up = active && !dataSet->Bof();
  const bool down = active && !dataSet->Eof();
  const bool enabled[kNavButtonCount] = {
      up,                                     // nbFirst
      up,                                     // nbPrior
      down,                                   // nbNext
      down,                                   // nbLast
      canModify,                              // nbInsert
      canModify && !dataSet->IsEmpty(),      // nbDelete
      canModify && !editing,                  // nbEdit
      canModify && editing,                   // nbPost
      canModify && editing,                   // nbCancel
      active,                                 // nbRefresh
  };
  for (Integer i = 0; i < kNavButtonCount; ++i) FButtons[i]->SetEnabled(enabled[i]);
}

void TDBNavigator::BtnClick(TNavigateBtn Index) {
  TDataSet* dataSet = FDataLink->DataSet();
  // The button's enabled or visible state is not consulted, so a program can run the action of a
  // hidden button by calling this directly.
  if (dataSet == nullptr || !FDataLink->Active()) return;
  if (BeforeAction) BeforeAction(this, Index);
  switch (Index) {
    case nbFirst: dataSet->First(); break;
    case nbPrior: dataSet->Prior(); break;
    case nbNext: dataSet->Next(); break;
    case nbLast: dataSet->Last(); break;
    case nbInsert: dataSet->Insert(); break;
    case nbDelete:
      // With confirmation off the question is skipped entirely. Answering Cancel leaves the record
      // alone, but OnClick still follows.
      if (!FConfirmDelete ||
          MessageDlg(vcl_msg::SDeleteRecordQuestion, mtConfirmation, mbOKCancel, 0) != mrCancel) {
        dataSet->Delete();
      }
      break;
    case nbEdit: dataSet->Edit(); break;
    case nbPost: dataSet->Post(); break;
    case nbCancel: dataSet->Cancel(); break;
    case nbRefresh: dataSet->Refresh(); break;
  }
  if (OnClick) OnClick(this, Index);
}

// ---- TDBEdit ---------------------------------------------------------------------------------------------

TDBEdit::TDBEdit(TComponent* AOwner) : TEdit(AOwner), FDataLink(std::make_unique<TFieldDataLink>()) {
  FDataLink->OnDataChange = [this](TObject*) { DataChange(); };
  FDataLink->OnEditingChange = [this](TObject*) { EditingChange(); };
  FDataLink->OnUpdateData = [this](TObject*) { UpdateData(); };
  FDataLink->OnActiveChange = [this](TObject*) { UpdateEditReadOnly(); };
  UpdateEditReadOnly();
}

TDBEdit::~TDBEdit() {
  FDataLink.reset();
}

TDataSource* TDBEdit::DataSource() const { return FDataLink->DataSource(); }

void TDBEdit::SetDataSource(TDataSource* Value) {
  FDataLink->SetDataSource(Value);
  // From one open dataset to another the link stays active and says nothing: the field is looked up again.
  FDataLink->UpdateField();
  // The lookup reports through OnDataChange alone, which loads text but leaves the read-only state
  // as it was, so that is refreshed here.
  UpdateEditReadOnly();
}

const AnsiString& TDBEdit::DataField() const { return FDataLink->FieldName(); }

void TDBEdit::SetDataField(const AnsiString& Value) {
  FDataLink->SetFieldName(Value);
  UpdateEditReadOnly();
}

TField* TDBEdit::Field() const { return FDataLink->Field(); }

bool TDBEdit::ReadOnly() const { return FDataLink->ReadOnly(); }

void TDBEdit::SetReadOnly(bool Value) {
  FDataLink->SetReadOnly(Value);
  UpdateEditReadOnly();
}

void TDBEdit::UpdateEditReadOnly() {
  TField* field = FDataLink->Field();
  // Typing is open only where it can reach the field (by itself into dsEdit, or already editing).
  const bool autoEdit = FDataLink->DataSource() != nullptr && FDataLink->DataSource()->AutoEdit();
  // The base class is named because this class's own SetReadOnly writes the link's setting and
  // calls back here without end. With AutoEdit off the edit is locked while browsing and opens
  // once the dataset is put into edit.
  TCustomEdit::SetReadOnly(!FDataLink->CanModify() || (!autoEdit && !FDataLink->Editing()));
  if (field != nullptr && data_controls::IsTextKind(field->DataType())) SetMaxLength(field->Size());
}

void TDBEdit::DataChange() {
  if (FStartingEdit) return;
  TField* field = FDataLink->Field();
  // SetText leads back into Change; the raised count tells it that this text comes from the field
  // and must not start an edit.
  data_controls::TNesting loading(FLoading);
  if (field == nullptr) {
    SetText("");
  } else if (FFocused && FDataLink->CanModify()) {
    SetText(field->Text());
  } else {
    SetText(field->DisplayText());
  }
}

void TDBEdit::EditingChange() { UpdateEditReadOnly(); }

void TDBEdit::Change() {
  if (FLoading == 0 && FDataLink->Field() != nullptr) {
    // The person's change: the dataset goes into dsEdit first (without loading the field over the text).
    bool editing = false;
    if (FDataLink->CanModify()) {
      FStartingEdit = true;
      try {
        // The flag must fall on both paths: left set after a refused edit, it would make
        // DataChange ignore all later records.
        editing = FDataLink->Edit();
      } catch (...) {
        FStartingEdit = false;
        throw;
      }
      FStartingEdit = false;
    }
    if (editing) {
      FDataLink->Modified();
    } else {
      // No edit could be started, so the field's text replaces what was typed.
      FDataLink->Reset();
    }
  }
  // Also reached while loading, so OnChange reports a record move as well as typing.
  TEdit::Change();
}

void TDBEdit::UpdateData() {
  TField* field = FDataLink->Field();
  if (field != nullptr) field->SetText(Text());
}

void TDBEdit::DoEnter() {
  FFocused = true;
  // Focus is recorded first so that the reload picks the edit text. Pending text is kept, as
  // loading would overwrite it.
  if (!FDataLink->FieldModified()) DataChange();
  TEdit::DoEnter();
}

void TDBEdit::DoExit() {
  // If the field refuses the text, the exception leaves here with FFocused still true and the text
  // in place. Otherwise focus is dropped before the reload, which then shows the display text.
  if (FDataLink->FieldModified() && FDataLink->Editing()) FDataLink->UpdateRecord();
  FFocused = false;
  if (!FDataLink->FieldModified()) DataChange();
  TEdit::DoExit();
}

void TDBEdit::KeyPress(char& Key) {
  if (Key == 0x1B && FDataLink->FieldModified()) {
    // Gives up the text but leaves the dataset in its edit state. The key is zeroed so it has no
    // further effect; Escape with nothing pending goes to the base class instead.
    FDataLink->Reset();
    SelectAll();
    Key = '\0';
    return;
  }
  TEdit::KeyPress(Key);
}
