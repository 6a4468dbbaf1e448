// The picture loader stands in a file of its own: the mail program links an edition of its own in its place,
// and a program's link takes this object only when nothing else defines the routine.
#include "base/folders.h"
#include "controls/pbas_jpg.h"
#include "platform/vcl/ext_ctrls_misc.h"
#include "platform/vcl/picture.h"

bool LoadPictureFile(TImage* Image, const AnsiString& FileName, bool ClearIfMissing) {
  TPicture* picture = Image->Picture();
  if (FileSizeOf(FileName) > 0) {
    try {
      picture->LoadFromFile(FileName);
    } catch (const EInvalidGraphic&) {
      picture->Assign(nullptr);
    }
    return picture->Graphic() != nullptr && !picture->Graphic()->Empty();
  }
  if (ClearIfMissing) picture->Assign(nullptr);
  return false;
}
