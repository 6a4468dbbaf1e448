// The system clipboard as the screens use it: text (CP932 on this side), pictures, and a change event for
// the screens that watch what the user copies. One TClipboard exists, made on first use by Clipboard() and
// living as long as the Qt application. Main thread only.
#pragma once

#include <functional>
#include <map>

#include "platform/rtl/classes.h"
#include "platform/vcl/graphics.h"

class QObject;

inline constexpr Word CF_TEXT = 1;
inline constexpr Word CF_BITMAP = 2;
inline constexpr Word CF_DIB = 8;
inline constexpr Word CF_UNICODETEXT = 13;

class TClipboard : public TPersistent {
 public:
  TClipboard();
  ~TClipboard() override;
  TClipboard(const TClipboard&) = delete;
  TClipboard& operator=(const TClipboard&) = delete;
  AnsiString ClassName() const override { return "TClipboard"; }

  // The text on the clipboard ("" when there is none); characters CP932 lacks read as '?'.
  AnsiString AsText() const;
  void SetAsText(const AnsiString& Value);
  // CF_TEXT and CF_UNICODETEXT: text is there; CF_BITMAP and CF_DIB: a picture is.
  bool HasFormat(Word Format) const;
  void Clear();

  // Puts a picture, graphic or bitmap on the clipboard (as a picture); other sources raise EConvertError.
  void Assign(const TPersistent* Source) override;

  // Kept for the screens that bracket several puts; the clipboard needs no opening here.
  void Open() { ++FOpenCount; }
  void Close() {
    if (FOpenCount > 0) --FOpenCount;
  }

  // Fired after the clipboard's contents change, whoever changed them.
  TNotifyEvent OnChange;
  // Further watchers (each clipboard-change detector adds one); the id removes it again.
  int AddChangeListener(TNotifyEvent Listener);
  void RemoveChangeListener(int Id);

 protected:
  // A TBitmap or a TPicture destination takes the picture on the clipboard (empty when there is none).
  void AssignTo(TPersistent* Dest) const override;

 private:
  void Changed();

  QObject* FConnection = nullptr;
  std::map<int, TNotifyEvent> FListeners;
  int FNextId = 1;
  int FOpenCount = 0;
};

// The one clipboard. REQUIRES: a Qt GUI application exists.
TClipboard* Clipboard();
