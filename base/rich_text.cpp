/*
 * Copies formatted text between rich edits inside a BeginUpdate and EndUpdate pair, which must
 * stay balanced even when the insertion throws.
 */
#include "base/rich_text.h"

#include "platform/rtl/exceptions.h"
#include "platform/vcl/rich_edit.h"

void AppendRtf(const TRichEdit* source, TRichEdit* target) {
  if (source == nullptr || target == nullptr) throw Exception("Error appending RTF data.");
  target->Lines()->BeginUpdate();
  try {
    target->InsertRichText(source);
  } catch (...) {
    target->Lines()->EndUpdate();
    throw;
  }
  target->Lines()->EndUpdate();
}
