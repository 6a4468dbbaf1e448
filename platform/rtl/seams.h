// Installable seams: a hook or opener through which a lower layer calls up into the program, installed at
// start-up by each program's installer (app/main/tavelin_seams.h, mail/start/lettrio_seams.h). Called while
// nothing is installed, a seam does what its header says (mostly nothing), and the programs rely on that;
// under the tests (TestSandbox sets TAVELIN_SEAM_CHECK) such a call also writes a warning naming the seam to
// the error output, once per seam and process, so that a fixture which forgot to install it shows.
#pragma once

// Called by a seam that found nothing installed.
void NoteSeamNotInstalled(const char* Seam);

// For the tests of the check: forgets which seams were named, so that the next such call names them again.
void ForgetNotedSeams();
