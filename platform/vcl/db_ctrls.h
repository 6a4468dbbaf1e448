// The data-aware controls of one field or of the record position: TFieldDataLink (a control's link to one
// field of a data source), TDBNavigator (buttons that move, edit, post and delete the dataset's records,
// enabled as the dataset's state and position allow) and TDBEdit (an edit of one field's text). Each
// control owns its link and its buttons; none owns the data source, the dataset or the fields. Main thread
// only.
#pragma once

#include <functional>
#include <memory>

#include "platform/data/data_link.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/std_edit.h"

class TDataSet;
class TDataSource;
class TField;

// ---- TFieldDataLink --------------------------------------------------------------------------------------
// A link to the field named FieldName of the source's open dataset (nullptr when the dataset has no such
// field). OnDataChange when the record or that field changed (the control loads the field), OnUpdateData
// when the dataset asks for the control's pending value and the control said it had one (FieldModified).
class TFieldDataLink : public TDataLink {
 public:
  TFieldDataLink() = default;
  AnsiString ClassName() const override { return "TFieldDataLink"; }

  const AnsiString& FieldName() const { return FFieldName; }
  void SetFieldName(const AnsiString& Value);
  TField* Field() const { return FField; }
  // The control may write the field: an active, writable link over a writable data field of a dataset
  // that can be modified.
  bool CanModify() const;
  // The control's text differs from the field now; cleared when the control loads or writes the field.
  bool FieldModified() const { return FModified; }
  void Modified() { FModified = true; }
  // Loads the field into the control again, dropping what was typed.
  void Reset();
  // Looks the field up again (another dataset, or its fields were made again) and reloads the control.
  void UpdateField();

  TNotifyEvent OnDataChange;
  TNotifyEvent OnEditingChange;
  TNotifyEvent OnUpdateData;
  TNotifyEvent OnActiveChange;

 protected:
  void ActiveChanged() override;
  void EditingChanged() override;
  void LayoutChanged() override;
  void RecordChanged(TField* Field) override;
  void UpdateData() override;

 private:
  AnsiString FFieldName;
  TField* FField = nullptr;
  bool FModified = false;
};

// ---- TDBNavigator ----------------------------------------------------------------------------------------
enum TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };
// A set of buttons: `NavBtn(nbInsert) | NavBtn(nbDelete)`.
using TNavButtonSet = unsigned;
constexpr TNavButtonSet NavBtn(TNavigateBtn Button) { return 1u << Button; }
inline constexpr TNavButtonSet kAllNavButtons = (1u << (nbRefresh + 1)) - 1;
inline constexpr Integer kNavButtonCount = nbRefresh + 1;

using TNavClickEvent = std::function<void(TObject* Sender, TNavigateBtn Button)>;

class TDBNavigator : public TCustomControl {
 public:
  // 241 x 25, every button shown, ConfirmDelete on.
  explicit TDBNavigator(TComponent* AOwner);
  ~TDBNavigator() override;
  AnsiString ClassName() const override { return "TDBNavigator"; }

  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* Value);
  TNavButtonSet VisibleButtons() const { return FVisibleButtons; }
  void SetVisibleButtons(TNavButtonSet Value);
  // Delete asks vcl_msg::SDeleteRecordQuestion (OK / Cancel) through the dialog service first.
  bool ConfirmDelete() const { return FConfirmDelete; }
  void SetConfirmDelete(bool Value) { FConfirmDelete = Value; }
  bool Flat() const { return FFlat; }
  void SetFlat(bool Value);
  // The button of one action, shown or not.
  TSpeedButton* Buttons(TNavigateBtn Button) const { return FButtons[Button]; }

  // What a press of the button does: BeforeAction, the dataset's action (First, Prior, Next, Last,
  // Insert, Delete, Edit, Post, Cancel, Refresh), then OnClick. Nothing without an open dataset; an action
  // that raises stops there (OnClick does not come).
  virtual void BtnClick(TNavigateBtn Index);

  TNavClickEvent BeforeAction;
  // Hides the control's plain OnClick: a navigator's click names its button.
  TNavClickEvent OnClick;

  // A disabled navigator disables every button.
  void CMEnabledChanged() override;

 protected:
  void Resize() override;

 private:
  class TNavDataLink;
  friend class TNavDataLink;
  void LayoutButtons();
  // Enables each button as the dataset's state and position allow.
  void UpdateButtons();

  std::unique_ptr<TNavDataLink> FDataLink;
  TSpeedButton* FButtons[kNavButtonCount] = {};
  TNavButtonSet FVisibleButtons = kAllNavButtons;
  bool FConfirmDelete = true;
  bool FFlat = false;
};

// ---- TDBEdit ---------------------------------------------------------------------------------------------
// Shows the field's text (its edit text while the control has the focus in an edit, else its display
// text), puts the dataset into edit when the person changes it, and writes it into the field when the
// dataset posts or the control is left. Escape gives the typed text up.
class TDBEdit : public TEdit {
 public:
  explicit TDBEdit(TComponent* AOwner);
  ~TDBEdit() override;
  AnsiString ClassName() const override { return "TDBEdit"; }

  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* Value);
  const AnsiString& DataField() const;
  void SetDataField(const AnsiString& Value);
  TField* Field() const;
  // A read-only edit never writes its field.
  bool ReadOnly() const;
  void SetReadOnly(bool Value);

  void DoEnter() override;
  // Writes the pending text; a text the field refuses raises and stays in the control.
  void DoExit() override;
  void KeyPress(char& Key) override;

 protected:
  void Change() override;

 private:
  void DataChange();
  void EditingChange();
  void UpdateData();
  void UpdateEditReadOnly();

  std::unique_ptr<TFieldDataLink> FDataLink;
  bool FFocused = false;
  // While the control's own change puts the dataset into dsEdit, the record change that follows does not
  // load the field over the text just typed.
  bool FStartingEdit = false;
  int FLoading = 0;
};
