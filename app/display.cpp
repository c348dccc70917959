/*
 * Finds out whether a display can be reached by connecting to it and closing the connection at
 * once. The environment gives an ordered list of platforms, and the first one that answers, or
 * that is not tried here, ends the search. Failures are gathered on the way and printed only when
 * the whole list has failed. It uses no Qt, so it needs no application object.
 */
#include "display.h"

#include <xcb/xcb.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// An unset variable and an empty one look the same to the callers.
std::string Environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

std::vector<std::string> Platforms()
{
    std::string list = Environment("QT_QPA_PLATFORM");
    if (list.empty()) {
        const bool wayland = !Environment("WAYLAND_DISPLAY").empty() || Environment("XDG_SESSION_TYPE") == "wayland";
        list = wayland ? "wayland;xcb" : "xcb";
    }
    std::vector<std::string> platforms;
    std::string_view rest = list;
    while (!rest.empty()) {
        const std::string_view entry = rest.substr(0, rest.find(';'));
        // Drops the entry with its semicolon; the last entry has none, hence the minimum.
        // "wayland;;xcb:a=b" gives "wayland" and "xcb".
        rest.remove_prefix(std::min(rest.size(), entry.size() + 1));
        // "xcb:option=value": the options are the plugin's own.
        if (!entry.empty())
            platforms.emplace_back(entry.substr(0, entry.find(':')));
    }
    return platforms;
}

// Each returns an empty text when the display answers, else what went wrong.
std::string TryX()
{
    // xcb_connect returns an object even when it fails, so the error is asked for separately and
    // the object is released either way.
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const bool answers = !xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    if (answers)
        return {};
    const std::string name = Environment("DISPLAY");
    if (name.empty())
        return "cannot open display: DISPLAY is not set";
    return "cannot open display \"" + name + "\"";
}

std::string TryWayland()
{
    // A connection handed down by the compositor that started the program.
    if (!Environment("WAYLAND_SOCKET").empty())
        return {};
    std::string name = Environment("WAYLAND_DISPLAY");
    if (name.empty())
        name = "wayland-0";
    std::string failure = "cannot connect to Wayland display \"" + name + "\"";
    std::string path = name;
    // The name is not empty here, so front() is valid. "wayland-9" is looked up in the runtime
    // folder, while an absolute path is taken as it is.
    if (name.front() != '/') {
        const std::string runtime = Environment("XDG_RUNTIME_DIR");
        if (runtime.empty())
            return failure + ": XDG_RUNTIME_DIR is not set";
        path = runtime + "/" + name;
    }

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path as long as the array is refused too, as the copy below includes the terminating null.
    if (path.size() >= sizeof address.sun_path)
        return failure;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // Nothing is sent: an accepted connection is enough of an answer.
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool answers =
        socket >= 0 && ::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    if (socket >= 0)
        ::close(socket);
    return answers ? std::string() : failure;
}

} // namespace

bool DisplayAnswers()
{
    std::string failures;
    for (const std::string &platform : Platforms()) {
        std::string failure;
        if (platform == "xcb")
            failure = TryX();
        else if (platform.starts_with("wayland"))
            failure = TryWayland();
        // A platform that neither branch tried, such as "offscreen", arrives here with an empty
        // text and so counts as answering.
        if (failure.empty())
            return true;
        failures += (failures.empty() ? "" : "; ") + failure;
    }
    // Still empty only when the list held no platform, as with ";".
    if (failures.empty())
        return true;
    std::fprintf(stderr, "orvane: %s\n", failures.c_str());
    return false;
}
