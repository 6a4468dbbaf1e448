/*
 * Stores the receiving transport and viewer, opens sessions through the transport, and recognises
 * the program's own mails by a tag in the subject. A transport has to be set before
 * NewMailRecvSession is called. The form's constructor sets its name and caption.
 */
#include "mail/mail_recv.h"

#include <utility>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"

namespace {

// Built at the first call, so it can be set during start-up whatever the order in which other
// globals are initialised.
TMailRecvTransport& RecvTransport() {
  static TMailRecvTransport transport;
  return transport;
}

TMailRecvViewer& RecvViewer() {
  static TMailRecvViewer viewer;
  return viewer;
}

bool HasSubjectTag(const AnsiString& Subject, const char* Tag) {
  // Both sides are put in capitals and the tag may stand anywhere, so "Re: TAVELIN~SIDO" matches
  // too.
  return UpperCase(Subject).find(UpperCase(Tag)) != AnsiString::npos;
}

}  // namespace

void SetMailRecvTransport(TMailRecvTransport Value) { RecvTransport() = std::move(Value); }
void SetMailRecvViewer(TMailRecvViewer Value) { RecvViewer() = std::move(Value); }

std::unique_ptr<TMailRecvSession> NewMailRecvSession() {
  if (RecvTransport()) return RecvTransport()();
  // Without a transport the caller gets an exception, not an empty pointer.
  throw Exception("POP3 client missing");
}

bool IsTavelinSubject(const AnsiString& Subject) {
  return HasSubjectTag(Subject, "tavelin~Irai") || HasSubjectTag(Subject, "tavelin~Sido");
}
bool IsSidoSubject(const AnsiString& Subject) { return HasSubjectTag(Subject, "tavelin~Sido"); }

struct TMail_RecvF::TImpl {};

TMail_RecvF::TMail_RecvF(TComponent* AOwner) : TForm(AOwner) {
  SetName("Mail_RecvF");
  SetCaption("メール受信");
}
TMail_RecvF::~TMail_RecvF() = default;

bool TMail_RecvF::ZMail_RecvMain() { return false; }
Integer TMail_RecvF::ZMail_RecvCount() { return -1; }
bool TMail_RecvF::HeaderAndBodySaveToFile(const AnsiString&) { return false; }
void TMail_RecvF::TenpuKaitou(const AnsiString&) {}
void TMail_RecvF::MailAllRead(bool) {}
void TMail_RecvF::TrView1Change(TObject*, TTreeNode*) {}
void TMail_RecvF::TrView1DblClick(TObject*) {}
void TMail_RecvF::SidouMail_SendCall() {}
void TMail_RecvF::FormDispSet() {}

bool MailRecv_Call() { return true; }
