#pragma once

class QWidget;

// Tells a screen reader where the user is when Qt's accessibility bridge connects only
// after `window` has been activated and focused.
//
// Qt asks the desktop for the accessibility bus's address without waiting for the answer,
// so on a busy machine the window can be shown, activated and given its focus before the
// bridge is there to send those events; the screen reader then hears a new application and
// nothing of it. When accessibility becomes active while `window` is the active window,
// its activation and the focused control are sent again. When the bridge is there first
// (the usual case), nothing more is sent. It ends with the window.
void AnnounceWhenConnected(QWidget &window);
