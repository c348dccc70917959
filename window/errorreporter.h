#pragma once

// The one error reporter: every failure that escapes an event handler is handed here,
// where the event is dispatched to the handler, and never travels through Qt's code.
// The application installs the error box; tests install a recorder.

#include <functional>
#include <string>

using ErrorReporter = std::function<void(const std::string &message)>;

// Replaces the reporter and returns the previous one. An empty reporter restores the
// default, which writes the message to standard error.
ErrorReporter SetErrorReporter(ErrorReporter reporter);

// Hands a failure's message, as raised, to the current reporter.
void ReportError(const std::string &message);
