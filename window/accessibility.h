#pragma once

// How the window meets a person who hears it through a screen reader rather than sees it.
//
// The window is exposed as a frame, named by its title ("Orvane"), so that a screen
// reader's command to read the title finds it. The result line sits inside a status bar,
// and inside that in a notification, so that the command to read the status line reads
// the result (the line gives its caption as its text, as well as its name), and a new
// result can be spoken while the focus stays in the fields:
//
//   frame "Orvane"
//     the six fields, the headings, the axis letters, the note line
//     status bar
//       notification
//         the result line
//
// The fields give their whole text as one run of (default) text attributes; a screen
// reader that reads a field up to the end of the run at the caret then reads "12.5" and
// "abc" whole. Everything else about a field is as a Qt line edit has it: the caret, the
// selection, editing, the name.

class QKeySequence;
class TForm;
class TLabel;

// Installs, once, the accessible interfaces of Orvane's window, fields and labels. Call it
// after the application object exists (it installs Qt's own, and the last installed is
// asked first) and before the window's controls are created.
void InstallAccessibleInterfaces();

// Makes `resultLine` the window's spoken result line. After each Enter or click in a field
// of `form` during which the result line was set (a recalculation), its new text is
// announced once, after the focus has moved on:
//   From X "0", To X "3", Enter in To X   -> focus to To Y, then "VECTOR = (1.00/0.00/0.00)"
//   a key that types a character          -> nothing ("PRESS ENTER" is not announced)
//   Enter on a bad text                   -> nothing (the error box speaks for itself,
//                                            and nothing is said when it closes)
// The first activation's recalculation is not announced: the window and its focus are.
void SpeakResultLine(TForm &form, TLabel &resultLine);

// The window shortcut that copies the whole result line, from whichever field has the
// focus: Ctrl+Shift+C. Ctrl+C in a field still copies the field's selection.
QKeySequence CopyResultLineShortcut();
void AddCopyResultLineShortcut(TForm &form, const TLabel &resultLine);
