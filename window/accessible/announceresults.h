#pragma once

class TForm;
class TLabel;

// Has each new result of `resultLine` spoken. After each Enter or click in a field of
// `form` during which the result line was set (a recalculation), its new text is announced
// once, after the focus has moved on:
//   From X "0", To X "3", Enter in To X   -> focus to To Y, then "VECTOR = (1.00/0.00/0.00)"
//   a key that types a character          -> nothing ("PRESS ENTER" is not announced)
//   Enter on a bad text                   -> nothing (the error box speaks for itself,
//                                            and nothing is said when it closes)
// The first activation's recalculation is not announced: the window and its focus are.
//
// Before Qt 6.8, which has no announcement event, the result is spoken as the showing of
// the notification around the line: place the line in its status bar first
// (PlaceInStatusBar).
void AnnounceResults(TForm &form, TLabel &resultLine);
