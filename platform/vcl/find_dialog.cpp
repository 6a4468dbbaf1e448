/*
 * Runs a modeless find dialog whose state lives in the object's text, options and open flag, with
 * the Qt window as a view of it. Execute opens it through the dialog service, which may call back
 * to ShowLive to build and show the window. A press of the window's find button and a scripted one
 * both end in FindNext, which stores the values, refreshes the window and fires OnFind.
 * CloseDialog only hides the window, so a later opening can use it again.
 */
#include "platform/vcl/find_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/vcl/application.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/qt_text.h"

namespace {

// The widgets of the live dialog, found again by their object names.
constexpr const char* kTextEdit = "FindTextEdit";
constexpr const char* kWholeWordBox = "WholeWordBox";
constexpr const char* kMatchCaseBox = "MatchCaseBox";
constexpr const char* kUpButton = "UpButton";
constexpr const char* kDownButton = "DownButton";
constexpr const char* kDirectionGroup = "DirectionGroup";

}  // namespace

TFindDialog::TFindDialog(TComponent* AOwner) : TCommonDialog(AOwner) {}

// The pointer becomes null by itself if the window's parent has already destroyed it, and deleting
// null does nothing.
TFindDialog::~TFindDialog() { delete FLive.data(); }

AnsiString TFindDialog::ShownTitle() const { return Title().empty() ? AnsiString("検索") : Title(); }

void TFindDialog::SetFindText(const AnsiString& Value) {
  FFindText = Value;
  SyncLive();
}

void TFindDialog::SetOptions(TFindOptions Value) {
  FOptions = Value;
  SyncLive();
}

bool TFindDialog::Execute() {
  if (FOpen) {
    if (FLive) {
      FLive->raise();
      FLive->activateWindow();
    }
    return true;
  }
  if (OnShow) OnShow(this);
  // Set before the service runs, because a script may call FindNext at once and that throws while
  // the dialog is closed.
  FOpen = true;
  bool stays = false;
  try {
    stays = DialogService().RunCommonDialog(this, ShownTitle(), [this] {
      ShowLive();
      return true;
    });
  } catch (...) {
    // A failed opening leaves the dialog closed, and OnClose does not fire.
    FOpen = false;
    throw;
  }
  if (!stays) CloseDialog();
  // The flag is returned rather than the service's answer, since a handler or script may have
  // closed the dialog during the run.
  return FOpen;
}

void TFindDialog::CloseDialog() {
  if (!FOpen) return;
  // Cleared before OnClose fires, so a CloseDialog called from the handler returns at once and the
  // event comes once per opening.
  FOpen = false;
  if (FLive) FLive->hide();
  if (OnClose) OnClose(this);
}

void TFindDialog::FindNext(const AnsiString& Text, bool Down) {
  if (!FOpen) throw EUnscriptedDialog("the find dialog is not open");
  FFindText = Text;
  // Replaces the direction and keeps the other options: frDown | frMatchCase (33) searched upwards
  // becomes frMatchCase | frFindNext (34).
  FOptions = (FOptions & ~static_cast<unsigned>(frDown)) | (Down ? frDown : 0u) | frFindNext;
  SyncLive();
  if (OnFind) OnFind(this);
}

void TFindDialog::SyncLive() {
  if (!FLive) return;
  FLive->findChild<QLineEdit*>(kTextEdit)->setText(ToQString(FFindText));
  // Sets one check box from three option bits: its tick, whether it is shown and whether it can be
  // used.
  auto box = [this](const char* Name, TFindOption Checked, TFindOption Hide, TFindOption Disable) {
    auto* widget = FLive->findChild<QCheckBox*>(Name);
    widget->setChecked((FOptions & Checked) != 0);
    widget->setVisible(!(FOptions & Hide));
    widget->setEnabled(!(FOptions & Disable));
  };
  box(kWholeWordBox, frWholeWord, frHideWholeWord, frDisableWholeWord);
  box(kMatchCaseBox, frMatchCase, frHideMatchCase, frDisableMatchCase);
  auto* direction = FLive->findChild<QGroupBox*>(kDirectionGroup);
  direction->setVisible(!(FOptions & frHideUpDown));
  direction->setEnabled(!(FOptions & frDisableUpDown));
  FLive->findChild<QRadioButton*>(kDownButton)->setChecked((FOptions & frDown) != 0);
  // Both buttons are set because Qt ignores unchecking the checked button of an exclusive group;
  // checking the other one is what moves the mark.
  FLive->findChild<QRadioButton*>(kUpButton)->setChecked(!(FOptions & frDown));
}

// The dialog a person sees: the text, the two boxes, the direction and the two buttons.
void TFindDialog::ShowLive() {
  // Built on the first showing, and again if the earlier window went away with its parent.
  if (!FLive) {
    auto* dialog = new QDialog(QApplication::activeWindow());
    FLive = dialog;
    dialog->setModal(false);
    auto* edit = new QLineEdit;
    edit->setObjectName(kTextEdit);
    auto* wholeWord = new QCheckBox(ToQString("単語単位で探す(&W)"));
    wholeWord->setObjectName(kWholeWordBox);
    auto* matchCase = new QCheckBox(ToQString("大文字と小文字を区別する(&C)"));
    matchCase->setObjectName(kMatchCaseBox);
    auto* direction = new QGroupBox(ToQString("検索する方向"));
    direction->setObjectName(kDirectionGroup);
    auto* up = new QRadioButton(ToQString("上へ(&U)"));
    up->setObjectName(kUpButton);
    auto* down = new QRadioButton(ToQString("下へ(&D)"));
    down->setObjectName(kDownButton);
    auto* directionLayout = new QHBoxLayout(direction);
    directionLayout->addWidget(up);
    directionLayout->addWidget(down);
    auto* findButton = new QPushButton(ToQString("次を検索(&F)"));
    findButton->setDefault(true);
    auto* cancelButton = new QPushButton(ToQString("キャンセル"));

    auto* textRow = new QHBoxLayout;
    textRow->addWidget(new QLabel(ToQString("検索する文字列(&N):")));
    textRow->addWidget(edit);
    auto* left = new QVBoxLayout;
    left->addLayout(textRow);
    left->addWidget(wholeWord);
    left->addWidget(matchCase);
    left->addWidget(direction);
    auto* right = new QVBoxLayout;
    right->addWidget(findButton);
    right->addWidget(cancelButton);
    right->addStretch();
    auto* layout = new QHBoxLayout(dialog);
    layout->addLayout(left);
    layout->addLayout(right);

    QObject::connect(findButton, &QPushButton::clicked, dialog, [this, edit, wholeWord, matchCase, down] {
      try {
        // The boxes must reach FOptions before FindNext, whose SyncLive sets them again from there
        // and would otherwise undo the person's ticks.
        TFindOptions options = FOptions & ~static_cast<unsigned>(frWholeWord | frMatchCase);
        if (wholeWord->isChecked()) options |= frWholeWord;
        if (matchCase->isChecked()) options |= frMatchCase;
        FOptions = options;
        FindNext(FromQString(edit->text()), down->isChecked());
      } catch (...) {
        // Exceptions from OnFind stop here, as they must not pass through Qt's event handling.
        Application->HandleException(this);
      }
    });
    QObject::connect(cancelButton, &QPushButton::clicked, dialog, [this] { CloseDialog(); });
    // Covers closing by Esc or the title bar, which bypasses the cancel button.
    QObject::connect(dialog, &QDialog::rejected, dialog, [this] { CloseDialog(); });
  }
  FLive->setWindowTitle(ToQString(ShownTitle()));
  SyncLive();
  FLive->show();
  FLive->raise();
}
