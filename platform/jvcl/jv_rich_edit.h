// TJvRichEdit: the rich edit the screens show texts in. Beside what TRichEdit does it carries a title, opens
// its own find dialog (each "find next" searches from the selection in the dialog's direction and selects
// what it finds, or fires OnTextNotFound), and reports a click on an address in its text (http://, https://,
// ftp://, file://, mailto: or www.) through OnURLClick. It owns its find dialog. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/vcl/rich_edit.h"

class TFindDialog;

using TJvTextNotFoundEvent = std::function<void(TObject* Sender, const AnsiString& FindText)>;
using TJvURLClickEvent = std::function<void(TObject* Sender, const AnsiString& URLText, TMouseButton Button)>;

class TJvRichEdit : public TRichEdit {
 public:
  explicit TJvRichEdit(TComponent* AOwner);
  ~TJvRichEdit() override;
  AnsiString ClassName() const override { return "TJvRichEdit"; }

  // A name for the text (the section it shows, say); nothing shows it.
  const AnsiString& Title() const { return FTitle; }
  void SetTitle(const AnsiString& Value) { FTitle = Value; }

  // Opens the find dialog (modeless, through the dialog service) with SearchStr as its text, or brings the
  // open one forward with that text; returns it. Down searches from the end of the selection to the end of
  // the text, up from its start back to the beginning; match case and whole word as the dialog says.
  TFindDialog* FindDialog(const AnsiString& SearchStr);
  void CloseFindDialog();
  // The find dialog, nullptr until FindDialog first opens it.
  TFindDialog* SearchDialog() const { return FFindDialog.get(); }

  TJvTextNotFoundEvent OnTextNotFound;
  TJvURLClickEvent OnURLClick;

 protected:
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;

 private:
  void FindNext();
  // The address under the client point, empty when there is none.
  AnsiString URLAt(Integer X, Integer Y) const;

  AnsiString FTitle;
  std::unique_ptr<TFindDialog> FFindDialog;
  TPoint FPressedAt;
};
