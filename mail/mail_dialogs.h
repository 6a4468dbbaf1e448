// The mail program's short questions and notices: a Yes/No question, the offline notice, and the choice of
// one text from a list through the choice dialog (pselcbox_form.h). Every box goes through the dialog
// service, so tests answer them. Main thread only.
#pragma once

#include <functional>

#include "platform/rtl/string_list.h"
#include "platform/rtl/sys_types.h"

// True when the user answers Yes to an information box with Yes and No.
bool AskYesNo(const AnsiString& Text);

// True when the machine has a network connection to the outside (a default route); otherwise shows
// "残念！、ﾌﾟﾛﾊﾞｲﾀﾞ-に接続してから試してみてね。" in an information box and answers false.
bool CheckOnline();
// Who answers whether the machine is online: tests set it; nullptr gives back the system's answer.
void SetOnlineProbe(std::function<bool()> Probe);

// An empty (or missing) list shows Subject + "が、有りません・" and gives Text := "". Otherwise the choice
// dialog asks Subject + "を選択します" over the list; Text := the chosen text, "" when cancelled. The second
// argument is not used.
void ChooseFromList(const AnsiString& Subject, const AnsiString& Unused, const TStrings* List, AnsiString& Text);
