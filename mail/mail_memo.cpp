#include "mail/mail_memo.h"

void AppendMemoLine(TMemo* Memo) {
  Memo->SetText(Memo->Text() + "\r\n ");
  // Putting the caret there scrolls the memo to it.
  Memo->SetSelStart(static_cast<Integer>(Memo->Text().size()));
  Memo->SetSelLength(0);
}
