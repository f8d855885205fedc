// input-latency: how long a program takes to draw what the user just did.
//
//   input-latency TITLE-PREFIX click|key X Y WIDTH HEIGHT [COUNT]
//
// On the X display in DISPLAY, finds the top-level window whose title starts with
// TITLE-PREFIX and, COUNT times (20), does what a user does to the control that lies in
// the box X, Y, WIDTH, HEIGHT of that window (in pixels from its top left corner), and
// times it from the moment the X server is handed the event to the first drawing the
// server reports (DAMAGE) that touches the box:
//   click  presses the mouse button on the box's centre; then moves off the control and
//          lets the button go there, so that the press is drawn but nothing is clicked;
//   key    clicks into the box once (a text box: it takes the focus), then types "a" and
//          BackSpace in turn.
// The events are the XTEST extension's, the ones xdotool sends, sent from here so that
// the time starts with the event itself. Prints the milliseconds of each time, on one
// line; a time with no drawing within a second is printed as -1. Exit status 1 when
// there is no such window or the server lacks XTEST or DAMAGE. Run it on a display with
// no window manager (Xvfb), where top-level windows are the root window's children.
#include <poll.h>
#include <sys/uio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

using Clock = std::chrono::steady_clock;

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// XTEST's FakeInput request, as xcb-xtest would build it.
xcb_extension_t xtest = {"XTEST", 0};
constexpr std::uint8_t fakeInput = 2;
struct FakeInputRequest {
    std::uint8_t major = 0, minor = 0;
    std::uint16_t length = 0;
    std::uint8_t type = 0, detail = 0, pad0[2] = {};
    std::uint32_t time = 0;
    xcb_window_t root = 0;
    std::uint8_t pad1[8] = {};
    std::int16_t x = 0, y = 0;
    std::uint8_t pad2[7] = {};
    std::uint8_t device = 0;
};
static_assert(sizeof(FakeInputRequest) == 36);

void fake(xcb_connection_t* x, std::uint8_t type, std::uint8_t detail, xcb_window_t root = 0,
          int px = 0, int py = 0) {
    static const xcb_protocol_request_t request = {1, &xtest, fakeInput, 1};
    FakeInputRequest r;
    r.type = type;
    r.detail = detail;
    r.root = root;
    r.x = static_cast<std::int16_t>(px);
    r.y = static_cast<std::int16_t>(py);
    iovec parts[2] = {{&r, sizeof r}, {nullptr, 0}};
    xcb_send_request(x, 0, parts, &request);
}

std::string property(xcb_connection_t* x, xcb_window_t window, xcb_atom_t name) {
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(
            x, xcb_get_property(x, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr),
        &std::free);
    if (!reply) return {};
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(bytes, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

xcb_atom_t atom(xcb_connection_t* x, std::string_view name) {
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(
            x, xcb_intern_atom(x, 0, static_cast<std::uint16_t>(name.size()), name.data()),
            nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The mapped top-level window whose title starts with prefix, or 0.
xcb_window_t findWindow(xcb_connection_t* x, xcb_window_t root, std::string_view prefix) {
    const xcb_atom_t netWmName = atom(x, "_NET_WM_NAME");
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(x, xcb_query_tree(x, root), nullptr),
                                       &std::free);
    if (!tree) return 0;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, children[i]), nullptr),
            &std::free);
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        std::string title = property(x, children[i], netWmName);
        if (title.empty()) title = property(x, children[i], XCB_ATOM_WM_NAME);
        if (title.compare(0, prefix.size(), prefix) == 0) return children[i];
    }
    return 0;
}

std::uint8_t keycodeOf(xcb_connection_t* x, xcb_keysym_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(x);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> map(
        xcb_get_keyboard_mapping_reply(
            x, xcb_get_keyboard_mapping(x, setup->min_keycode, static_cast<std::uint8_t>(count)),
            nullptr),
        &std::free);
    if (!map) return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    for (int code = 0; code < count; ++code)
        for (int k = 0; k < map->keysyms_per_keycode; ++k)
            if (syms[code * map->keysyms_per_keycode + k] == keysym)
                return static_cast<std::uint8_t>(setup->min_keycode + code);
    return 0;
}

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool meets(const xcb_rectangle_t& r) const {
        return r.x < right && r.x + r.width > left && r.y < bottom && r.y + r.height > top;
    }
};

class Watcher {
public:
    Watcher(xcb_connection_t* x, std::uint8_t damageNotify) : x_(x), damageNotify_(damageNotify) {}

    // Drops what was reported so far, after a pause for what is still coming.
    void settle(int ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        xcb_aux_sync();
        while (xcb_generic_event_t* event = xcb_poll_for_event(x_)) std::free(event);
    }

    // Milliseconds from `sent` to the first damage that meets the box; -1 after a second.
    double firstDamage(const Box& box, Clock::time_point sent) {
        const Clock::time_point giveUp = sent + std::chrono::seconds(1);
        pollfd fd{xcb_get_file_descriptor(x_), POLLIN, 0};
        for (;;) {
            xcb_generic_event_t* event = xcb_poll_for_event(x_);
            if (!event) {
                const Clock::time_point now = Clock::now();
                if (now >= giveUp || xcb_connection_has_error(x_)) return -1;
                poll(&fd, 1, 5);
                continue;
            }
            const Clock::time_point seen = Clock::now();
            const bool hit = (event->response_type & 0x7f) == damageNotify_ &&
                             box.meets(reinterpret_cast<xcb_damage_notify_event_t*>(event)->area);
            std::free(event);
            if (hit) return std::chrono::duration<double, std::milli>(seen - sent).count();
        }
    }

private:
    void xcb_aux_sync() {
        std::free(xcb_get_input_focus_reply(x_, xcb_get_input_focus(x_), nullptr));
    }

    xcb_connection_t* x_;
    std::uint8_t damageNotify_;
};

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 7 || (std::strcmp(argv[2], "click") != 0 && std::strcmp(argv[2], "key") != 0)) {
        std::fprintf(stderr,
                     "usage: input-latency TITLE-PREFIX click|key X Y WIDTH HEIGHT [COUNT]\n");
        return 2;
    }
    const bool click = std::strcmp(argv[2], "click") == 0;
    const int bx = std::atoi(argv[3]), by = std::atoi(argv[4]);
    const int bw = std::atoi(argv[5]), bh = std::atoi(argv[6]);
    const int count = argc > 7 ? std::atoi(argv[7]) : 20;

    int screenNumber = 0;
    xcb_connection_t* x = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "input-latency: cannot open the display\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x));
    for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;

    const xcb_query_extension_reply_t* test = xcb_get_extension_data(x, &xtest);
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(x, &xcb_damage_id);
    if (!test || !test->present || !damage || !damage->present) {
        std::fprintf(stderr, "input-latency: the X server lacks XTEST or DAMAGE\n");
        return 1;
    }
    std::free(xcb_damage_query_version_reply(
        x, xcb_damage_query_version(x, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
        nullptr));

    const xcb_window_t window = findWindow(x, root, argv[1]);
    if (!window) {
        std::fprintf(stderr, "input-latency: no window \"%s...\"\n", argv[1]);
        return 1;
    }
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(x, xcb_get_geometry(x, window), nullptr), &std::free);
    if (!geometry) return 1;
    // Damage is reported in the root window's coordinates: the window's own, here.
    const Box box{geometry->x + bx, geometry->y + by, geometry->x + bx + bw, geometry->y + by + bh};
    const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    // Off the control, for letting the button go: the window's top left corner.
    const int awayX = geometry->x + 2, awayY = geometry->y + 2;

    // Damage to the root window and, with it, to every window on the screen.
    xcb_damage_create(x, xcb_generate_id(x), root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    // With no window manager, the keyboard goes where the focus is put.
    xcb_set_input_focus(x, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    xcb_flush(x);

    constexpr std::uint8_t keyPress = 2, keyRelease = 3, buttonPress = 4, buttonRelease = 5,
                           motion = 6;
    const std::uint8_t keys[2] = {keycodeOf(x, 'a'), keycodeOf(x, 0xff08 /* BackSpace */)};
    if (!click && (keys[0] == 0 || keys[1] == 0)) {
        std::fprintf(stderr, "input-latency: no key for a or BackSpace\n");
        return 1;
    }
    Watcher watch(x, static_cast<std::uint8_t>(damage->first_event + XCB_DAMAGE_NOTIFY));
    fake(x, motion, 0, root, cx, cy);
    if (!click) {
        // Into the text box: it takes the focus.
        fake(x, buttonPress, 1);
        fake(x, buttonRelease, 1);
    }
    xcb_flush(x);
    watch.settle(300);

    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        const Clock::time_point sent = Clock::now();
        if (click) {
            fake(x, buttonPress, 1);
        } else {
            fake(x, keyPress, keys[i % 2]);
        }
        xcb_flush(x);
        times.push_back(watch.firstDamage(box, sent));
        if (click) {
            fake(x, motion, 0, root, awayX, awayY);
            fake(x, buttonRelease, 1);
            fake(x, motion, 0, root, cx, cy);
        } else {
            fake(x, keyRelease, keys[i % 2]);
        }
        xcb_flush(x);
        watch.settle(150);
    }
    for (std::size_t i = 0; i < times.size(); ++i) std::printf("%s%.2f", i ? " " : "", times[i]);
    std::printf("\n");
    xcb_disconnect(x);
    return 0;
}
