// window-timer: how long a program takes from being started to showing its window.
//
//   window-timer TITLE-PREFIX PROGRAM [ARGUMENT...]
//
// Starts the program on the X display in DISPLAY and prints, on one line:
//   - the milliseconds from just before exec until the X server maps a top-level window
//     whose title starts with TITLE-PREFIX;
//   - the CPU time its threads had used by then in milliseconds (from schedstat, which
//     counts nanoseconds: steadier than wall time on a busy machine);
//   - half a second later, its peak resident size in KiB (VmHWM; 0 when it has ended);
//   - the milliseconds from exec until the program first drew into that window, as the
//     X server's DAMAGE extension reports it (-1 when the server lacks it, or nothing
//     was drawn within that half second). Mapping puts the window on the screen; this
//     is when the user sees its contents.
// Then it ends the program (SIGTERM). Exit status 1 when no such window appears within
// 30 seconds or the program ends first. Run it on a display without a window manager
// (Xvfb), where top-level windows are the root window's children, and nothing else
// draws meanwhile.
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include <xcb/damage.h>
#include <xcb/xcb.h>

using Clock = std::chrono::steady_clock;

namespace {

// CPU time of all the process's threads so far, in milliseconds.
double cpuMs(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    double ns = 0;
    if (DIR* dir = opendir(tasks.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            if (std::FILE* f =
                    std::fopen((tasks + "/" + entry->d_name + "/schedstat").c_str(), "r")) {
                double onCpu = 0;
                if (std::fscanf(f, "%lf", &onCpu) == 1) ns += onCpu;
                std::fclose(f);
            }
        }
        closedir(dir);
    }
    return ns / 1e6;
}

long peakKib(pid_t pid) {
    std::FILE* status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!status) return 0;
    char line[256];
    long kib = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %ld", &kib) == 1) break;
    std::fclose(status);
    return kib;
}

xcb_atom_t atom(xcb_connection_t* x, std::string_view name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(x, 0, static_cast<std::uint16_t>(name.size()), name.data());
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(x, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::string property(xcb_connection_t* x, xcb_window_t window, xcb_atom_t name) {
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(x, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(x, cookie, nullptr), &std::free);
    if (!reply) return {};
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(bytes, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

// Damage to the root window and, with it, to every window on the screen, reported
// rectangle by rectangle. Zero when the server has no DAMAGE extension.
std::uint8_t watchDamage(xcb_connection_t* x, xcb_window_t root) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(x, &xcb_damage_id);
    if (!extension || !extension->present) return 0;
    std::free(xcb_damage_query_version_reply(
        x, xcb_damage_query_version(x, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
        nullptr));
    xcb_damage_create(x, xcb_generate_id(x), root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    return static_cast<std::uint8_t>(extension->first_event + XCB_DAMAGE_NOTIFY);
}

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool meets(const xcb_rectangle_t& r) const {
        return r.x < right && r.x + r.width > left && r.y < bottom && r.y + r.height > top;
    }
};

Box boxOf(xcb_connection_t* x, xcb_window_t window) {
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(x, xcb_get_geometry(x, window), nullptr), &std::free);
    if (!geometry) return {};
    return {geometry->x, geometry->y, geometry->x + geometry->width,
            geometry->y + geometry->height};
}

double msSince(Clock::time_point start, Clock::time_point then) {
    return std::chrono::duration<double, std::milli>(then - start).count();
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: window-timer TITLE-PREFIX PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    const std::string_view prefix = argv[1];
    int screenNumber = 0;
    xcb_connection_t* x = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "window-timer: cannot open the display\n");
        return 2;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x));
    for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;
    const xcb_atom_t netWmName = atom(x, "_NET_WM_NAME");
    const std::uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &events);
    const std::uint8_t damageNotify = watchDamage(x, root);
    xcb_flush(x);

    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }

    int status = 1;
    const Clock::time_point giveUp = start + std::chrono::seconds(30);
    pollfd fd{xcb_get_file_descriptor(x), POLLIN, 0};
    double mappedMs = -1, cpu = 0, drawnMs = -1;
    Box window;
    Clock::time_point settled = giveUp;  // half a second after the map
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (now >= (mappedMs < 0 ? giveUp : settled)) break;
        if (mappedMs < 0 && waitpid(child, nullptr, WNOHANG) == child) {
            std::fprintf(stderr, "window-timer: %s ended before showing a window\n", argv[2]);
            return 1;
        }
        xcb_generic_event_t* event = xcb_poll_for_event(x);
        if (!event) {
            if (xcb_connection_has_error(x)) break;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                (mappedMs < 0 ? giveUp : settled) - now);
            poll(&fd, 1, static_cast<int>(std::min<long long>(50, left.count() + 1)));
            continue;
        }
        const Clock::time_point seen = Clock::now();
        const std::uint8_t type = event->response_type & 0x7f;
        if (mappedMs < 0 && type == XCB_MAP_NOTIFY) {
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
            std::string title = property(x, map->window, netWmName);
            if (title.empty()) title = property(x, map->window, XCB_ATOM_WM_NAME);
            if (title.compare(0, prefix.size(), prefix) == 0) {
                mappedMs = msSince(start, seen);
                cpu = cpuMs(child);
                window = boxOf(x, map->window);
                settled = seen + std::chrono::milliseconds(500);
                status = 0;
            }
        } else if (mappedMs >= 0 && drawnMs < 0 && damageNotify != 0 && type == damageNotify) {
            const auto* damage = reinterpret_cast<xcb_damage_notify_event_t*>(event);
            if (window.meets(damage->area)) drawnMs = msSince(start, seen);
        }
        std::free(event);
    }
    if (status == 0) std::printf("%.1f %.1f %ld %.1f\n", mappedMs, cpu, peakKib(child), drawnMs);
    if (status != 0) std::fprintf(stderr, "window-timer: no window \"%s...\"\n", argv[1]);
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    xcb_disconnect(x);
    return status;
}
