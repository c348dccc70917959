// Starts a program on the current X display and watches the X server for its window:
// when the window is mapped, when the program first draws into it, and when that first
// burst of drawing is over (nothing drawn for a while: the window is painted). Then, once
// the program is idle, its private dirty memory. Optionally it then types keys with XTEST
// and times the repaint that answers the last one.
//
//   firstpaint [--trace] [--keys=3,Return] -- PROGRAM [ARGUMENTS...]
//
// Prints one line of JSON: map_ms, first_draw_ms, painted_ms, private_dirty_kb, and with
// --keys key_first_draw_ms and key_painted_ms (from the last key's press). --trace lists
// every map and drawing on standard error.
//
// Drawing is seen through the X DAMAGE extension on the program's top-level windows, which
// reports every rendering into them, whatever toolkit draws.

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// A burst of drawing is over when nothing more is drawn for this long.
constexpr auto kQuiet = std::chrono::milliseconds(250);
constexpr auto kKeyQuiet = std::chrono::milliseconds(150);
// After painting, the program is left alone this long before its memory is read.
constexpr auto kIdle = std::chrono::milliseconds(1000);
constexpr auto kGiveUp = std::chrono::seconds(30);

xcb_connection_t *connection;
xcb_window_t root;
uint8_t damageEventBase;
pid_t child;

struct Window
{
    bool ours = false;
    bool checked = false;
    bool mapped = false;
};
std::map<xcb_window_t, Window> windows;

Clock::time_point start;
std::optional<Clock::time_point> mapped, firstDraw, lastDraw;
bool trace = false;
// The first drawing since the last key was typed.
std::optional<Clock::time_point> firstDrawAfterKey;

double Ms(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(t - start).count();
}

xcb_atom_t Atom(const char *name)
{
    auto *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t atom = XCB_ATOM_NONE;
    if (reply)
        atom = reply->atom;
    std::free(reply);
    return atom;
}

// A window is the program's when it carries the program's process id; the window
// manager's frames carry none.
bool IsOurs(xcb_window_t window)
{
    static const xcb_atom_t pidAtom = Atom("_NET_WM_PID");
    auto *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    bool ours = false;
    if (reply && xcb_get_property_value_length(reply) == 4)
        ours = *static_cast<uint32_t *>(xcb_get_property_value(reply)) == static_cast<uint32_t>(child);
    std::free(reply);
    return ours;
}

void Track(xcb_window_t window)
{
    const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &events);
    xcb_damage_create(connection, xcb_generate_id(connection), window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    windows[window];
    // It may have been mapped before the selection above took effect.
    auto *attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
        windows[window].mapped = true;
    std::free(attributes);
}

Window &Checked(xcb_window_t window)
{
    Window &w = windows[window];
    if (!w.checked && IsOurs(window)) {
        w.ours = true;
        w.checked = true;
    }
    return w;
}

// Handles the X server's events until the given time.
void Pump(Clock::time_point until)
{
    xcb_flush(connection);
    pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
    for (;;) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            const auto now = Clock::now();
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                auto *created = reinterpret_cast<xcb_create_notify_event_t *>(event);
                if (created->parent == root && !created->override_redirect)
                    Track(created->window);
            } else if (type == XCB_MAP_NOTIFY) {
                auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
                auto found = windows.find(map->window);
                if (found != windows.end()) {
                    found->second.mapped = true;
                    if (!mapped && Checked(map->window).ours)
                        mapped = now;
                    if (trace && Checked(map->window).ours)
                        std::fprintf(stderr, "map %.2f ms\n", Ms(now));
                }
            } else if (type == damageEventBase + XCB_DAMAGE_NOTIFY) {
                auto *damage = reinterpret_cast<xcb_damage_notify_event_t *>(event);
                auto found = windows.find(damage->drawable);
                if (found != windows.end() && found->second.mapped && Checked(damage->drawable).ours) {
                    if (!mapped)
                        mapped = now;
                    if (!firstDraw)
                        firstDraw = now;
                    if (!firstDrawAfterKey)
                        firstDrawAfterKey = now;
                    lastDraw = now;
                    if (trace)
                        std::fprintf(stderr, "draw %.2f ms: %dx%d at %d,%d\n", Ms(now), damage->area.width,
                                     damage->area.height, damage->area.x, damage->area.y);
                }
            }
            std::free(event);
        }
        if (xcb_connection_has_error(connection)) {
            std::fprintf(stderr, "firstpaint: lost the X connection\n");
            std::exit(1);
        }
        const auto now = Clock::now();
        if (now >= until)
            return;
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
        poll(&fd, 1, static_cast<int>(std::min<long long>(wait, 5)) + 1);
    }
}

// Waits until drawing has started after `since` and then stopped for `quiet`.
bool WaitForPaint(Clock::time_point since, std::chrono::milliseconds quiet)
{
    const auto deadline = Clock::now() + kGiveUp;
    while (Clock::now() < deadline) {
        Pump(Clock::now() + std::chrono::milliseconds(10));
        if (lastDraw && *lastDraw >= since && Clock::now() - *lastDraw >= quiet)
            return true;
    }
    return false;
}

long PrivateDirtyKb(pid_t pid)
{
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    long total = 0;
    while (std::getline(smaps, line)) {
        std::istringstream fields(line);
        std::string name;
        long kb = 0;
        if (fields >> name >> kb && name == "Private_Dirty:")
            total += kb;
    }
    return total;
}

xcb_keycode_t KeycodeFor(xcb_keysym_t keysym)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
    // Keycodes run from 8 to at most 255, so the count fits the request's byte.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto *reply = xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, static_cast<uint8_t>(count)), nullptr);
    xcb_keycode_t found = 0;
    if (reply) {
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(reply);
        for (int i = 0; i < count && !found; ++i) {
            for (int j = 0; j < reply->keysyms_per_keycode; ++j) {
                if (syms[i * reply->keysyms_per_keycode + j] == keysym) {
                    found = static_cast<xcb_keycode_t>(setup->min_keycode + i);
                    break;
                }
            }
        }
    }
    std::free(reply);
    return found;
}

xcb_keysym_t KeysymFor(const std::string &name)
{
    if (name == "Return")
        return 0xff0d;
    if (name == "KP_Enter")
        return 0xff8d;
    if (name == "BackSpace")
        return 0xff08;
    if (name.size() == 1)
        return static_cast<unsigned char>(name[0]);
    std::fprintf(stderr, "firstpaint: unknown key %s\n", name.c_str());
    std::exit(2);
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> keys;
    int first = 1;
    for (; first < argc; ++first) {
        const std::string argument = argv[first];
        if (argument == "--") {
            ++first;
            break;
        }
        if (argument == "--trace")
            trace = true;
        if (argument.rfind("--keys=", 0) == 0) {
            std::stringstream list(argument.substr(7));
            for (std::string key; std::getline(list, key, ',');)
                keys.push_back(key);
        }
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: firstpaint [--keys=K1,K2] -- PROGRAM [ARGUMENTS...]\n");
        return 2;
    }

    connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "firstpaint: cannot open the display\n");
        return 1;
    }
    root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_query_extension_reply_t *damage = xcb_get_extension_data(connection, &xcb_damage_id);
    if (!damage || !damage->present) {
        std::fprintf(stderr, "firstpaint: the X server has no DAMAGE extension\n");
        return 1;
    }
    damageEventBase = damage->first_event;
    std::free(xcb_damage_query_version_reply(connection, xcb_damage_query_version(connection, 1, 1), nullptr));
    const uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &events);
    // A round trip, so that the selection is in force before the program starts.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));

    start = Clock::now();
    if (posix_spawnp(&child, argv[first], nullptr, nullptr, argv + first, environ) != 0) {
        std::perror("firstpaint: cannot start the program");
        return 1;
    }

    const bool painted = WaitForPaint(start, kQuiet);
    std::string json;
    char buffer[256];
    if (painted) {
        const auto paintedAt = *lastDraw;
        Pump(Clock::now() + kIdle);
        std::snprintf(buffer, sizeof buffer,
                      "{\"map_ms\": %.2f, \"first_draw_ms\": %.2f, \"painted_ms\": %.2f, \"private_dirty_kb\": %ld",
                      Ms(*mapped), Ms(*firstDraw), Ms(paintedAt), PrivateDirtyKb(child));
        json = buffer;

        for (std::size_t i = 0; i < keys.size(); ++i) {
            const xcb_keycode_t code = KeycodeFor(KeysymFor(keys[i]));
            firstDrawAfterKey.reset();
            const auto pressed = Clock::now();
            xcb_test_fake_input(connection, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(connection, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_flush(connection);
            if (!WaitForPaint(pressed, kKeyQuiet)) {
                std::fprintf(stderr, "firstpaint: nothing was drawn after the key %s\n", keys[i].c_str());
                break;
            }
            if (i + 1 == keys.size()) {
                const auto since = [&](Clock::time_point t) {
                    return std::chrono::duration<double, std::milli>(t - pressed).count();
                };
                std::snprintf(buffer, sizeof buffer, ", \"key_first_draw_ms\": %.3f, \"key_painted_ms\": %.3f",
                              since(*firstDrawAfterKey), since(*lastDraw));
                json += buffer;
            }
        }
        json += "}";
    }

    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    if (!painted) {
        std::fprintf(stderr, "firstpaint: the program drew no window within %lld s\n",
                     static_cast<long long>(kGiveUp.count()));
        return 1;
    }
    std::printf("%s\n", json.c_str());
    return 0;
}
