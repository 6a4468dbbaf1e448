// Bringing a program's first window to the front. A program starts on the person's request (the main
// program from the desktop, the mail program from the main program's "送信"), but it has had no input of its
// own yet, so a window manager that keeps new windows from taking the focus away opens its first window
// behind the window the person touched last. The first time a form of the program is on the screen, the form
// that is active then (a question asked before the main window is in use) is raised and activated as the
// person's own request. Main thread only.
#pragma once

class QWidget;
class TCustomForm;

// Raises the top-level Window and asks the window system to activate it, on X11 as a request of the person
// (as a task bar makes it), so that no focus-stealing rule keeps it behind.
void BringWindowToFront(QWidget* Window);

// Told by every form when its window paints: the first time in the program, once the events pending then are
// done, the active form (else Form, when it is still shown) is brought to the front.
void NoteFormOnScreen(TCustomForm* Form);
