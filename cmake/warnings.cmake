# The warnings every target of the project is built with; ORVANE_WERROR makes them errors.
# Qt's headers come in as system headers (imported targets) and stay quiet; the moc, uic and
# rcc code generated into the project's targets is built with these flags too, and passes.
add_library(orvane_warnings INTERFACE)
target_compile_options(orvane_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast
    # GCC 12 warns about its own std::string code (basic_string::insert, reached through
    # operator+) at -O2 with an impossible size: a false positive inside libstdc++ that
    # GCC 13 no longer reports.
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>
    $<$<BOOL:${ORVANE_WERROR}>:-Werror>)
# Nothing of Qt's deprecated up to the newest Qt the project is built with (6.8): using it
# does not compile. Qt 6.4 knows the limit by its older name.
target_compile_definitions(orvane_warnings INTERFACE
    QT_DISABLE_DEPRECATED_UP_TO=0x060800 QT_DISABLE_DEPRECATED_BEFORE=0x060800)
