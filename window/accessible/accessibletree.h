#pragma once

// The window as a screen reader finds it, which is how a person who hears it rather than
// sees it meets it.
//
// The window is exposed as a frame, named by its title ("Orvane"), so that a screen
// reader's command to read the title finds it. The result line sits inside a status bar,
// and inside that in a notification, so that the command to read the status line reads
// the result (the line gives its caption as text, linetext.h), and a new result can be
// spoken while the focus stays in the fields:
//
//   frame "Orvane"
//     the six fields, the headings, the axis letters, the note line
//     status bar
//       notification
//         the result line
//
// The fields' own interface is in fieldaccessible.h.

class TForm1;
class TLabel;

// Installs, once, the accessible interfaces of Orvane's window, fields and labels. Call it
// after the application object exists (it installs Qt's own, and the last installed is
// asked first) and before the window's controls are created.
void InstallAccessibleInterfaces();

// Puts `line`, a label directly inside the window, inside a status bar holding a
// notification, as drawn above. Neither exists as a widget: they are there only for the
// screen reader, and go with the line. Calling it again changes nothing.
void PlaceInStatusBar(TLabel &line);

// Makes Orvane's window what a screen reader expects: its result line (Label10) placed in
// its status bar, each new result spoken (announceresults.h), and the window and its focus
// told again when Qt's bridge connects late (lateconnection.h). Call it once the window is
// created, before it is shown; InstallAccessibleInterfaces comes before the creation.
void MakeAudible(TForm1 &form);
