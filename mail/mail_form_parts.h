// The controls the mail program's forms are built from in code: a named button and a named edit with its
// label in front. Main thread only, like the forms.
#pragma once

#include "platform/rtl/sys_types.h"
#include "platform/vcl/label.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/vcl/std_edit.h"

// A button on Parent, Width x Height at Left, Top.
inline TButton* MailFormButton(TComponent* Owner, TWinControl* Parent, const char* Name, const AnsiString& Caption,
                               Integer Left, Integer Top, Integer Width, Integer Height = 28) {
  auto* button = new TButton(Owner);
  button->SetName(Name);
  button->SetParent(Parent);
  button->SetCaption(Caption);
  button->SetBounds(Left, Top, Width, Height);
  return button;
}

// A label 84 pixels wide at Left and the edit of Width right of it, 24 high.
inline TEdit* MailFormEdit(TComponent* Owner, TWinControl* Parent, const char* Name, const AnsiString& Label,
                           Integer Left, Integer Top, Integer Width, bool ReadOnly) {
  auto* label = new TLabel(Owner);
  label->SetParent(Parent);
  label->SetCaption(Label);
  label->SetBounds(Left, Top + 4, 84, 18);
  auto* edit = new TEdit(Owner);
  edit->SetName(Name);
  edit->SetParent(Parent);
  edit->SetBounds(Left + 86, Top, Width, 24);
  edit->SetReadOnly(ReadOnly);
  return edit;
}
