// TMaskEdit: an edit whose text follows an edit mask of the original platform's form "mask;save;blank":
// 0 a digit, 9 a digit or nothing, L a letter, l a letter or nothing, A a letter or digit, a the same or
// nothing, C any character, c any or nothing, # a digit, sign or nothing, > and < upper and lower case from
// there on, <> neither, \ takes the next character as it is, _ a blank, anything else stands as it is. The
// second field 0 leaves the literal characters out of Text; the third is the character that shows an empty
// place (default "_"). Main thread only.
#pragma once

#include <vector>

#include "platform/vcl/std_edit.h"

class EDBEditError : public Exception { using Exception::Exception; };

namespace vcl_msg {
inline constexpr const char* SMaskEditErr = "Invalid input value.  Use escape key to abandon changes";
}  // namespace vcl_msg

// The Qt input mask for an edit mask, and for each place of the text whether it is a literal.
QString QtInputMask(const AnsiString& EditMask, std::vector<bool>* Literals, bool* SaveLiterals, QChar* Blank);

class TCustomMaskEdit : public TEdit {
 public:
  explicit TCustomMaskEdit(TComponent* AOwner);
  AnsiString ClassName() const override { return "TCustomMaskEdit"; }

  const AnsiString& EditMask() const { return FEditMask; }
  // An empty mask makes it a plain edit.
  void SetEditMask(const AnsiString& Value);
  bool IsMasked() const { return !FEditMask.empty(); }
  // What shows, empty places as the blank character.
  AnsiString EditText() const;
  // With a mask: empty places as blanks, the literals only when the mask saves them.
  AnsiString Text() const override;
  // Raises EDBEditError when a place the mask requires is empty.
  void ValidateEdit();

 private:
  AnsiString FEditMask;
  std::vector<bool> FLiterals;
  bool FSaveLiterals = true;
  QChar FBlank = QLatin1Char('_');
};

class TMaskEdit : public TCustomMaskEdit {
 public:
  explicit TMaskEdit(TComponent* AOwner) : TCustomMaskEdit(AOwner) {}
  AnsiString ClassName() const override { return "TMaskEdit"; }
};
