/*
 * Holds one replaceable callback for failure messages, which is never empty, so reporting calls it
 * without a check.
 */
#include "errorreporter.h"

#include <iostream>
#include <utility>

namespace {

void WriteToStandardError(const std::string &message)
{
    std::cerr << message << '\n';
}

ErrorReporter &CurrentReporter()
{
    static ErrorReporter reporter = WriteToStandardError;
    return reporter;
}

} // namespace

ErrorReporter SetErrorReporter(ErrorReporter reporter)
{
    // Calling an empty std::function would throw std::bad_function_call.
    if (!reporter)
        reporter = WriteToStandardError;
    return std::exchange(CurrentReporter(), std::move(reporter));
}

void ReportError(const std::string &message)
{
    CurrentReporter()(message);
}
