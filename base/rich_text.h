// Rich text moved between rich edits: the text of one, with its fonts and colours, put in at the selection
// of another (the definition viewer builds its pages so). Main thread, as the controls.
#pragma once

class TRichEdit;

// Puts the whole text of source, fonts and colours kept, in place of target's selection. Exception
// "Error appending RTF data." when either control is missing.
void AppendRtf(const TRichEdit* source, TRichEdit* target);
