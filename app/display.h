#pragma once

// Whether the program has a display to open its window on. Without one Qt aborts, after
// advising that reinstalling may help; the program says instead which display it could
// not reach, and ends with status 1.
//
// The platforms are taken as Qt 6.4 takes them: the list in QT_QPA_PLATFORM ("xcb",
// "wayland;xcb", "offscreen"...), or else Wayland first when WAYLAND_DISPLAY is set or
// XDG_SESSION_TYPE is "wayland", then X. Each X or Wayland platform is tried by connecting
// to its display; any other platform is Qt's to judge. When none answers, one line goes to
// standard error and the result is false:
//   DISPLAY=:49                         -> orvane: cannot open display ":49"
//   QT_QPA_PLATFORM=wayland, WAYLAND_DISPLAY=wayland-9
//                                       -> orvane: cannot connect to Wayland display "wayland-9"
bool DisplayAnswers();
