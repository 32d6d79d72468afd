#include "VirtualDisplay.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vornax::test
{
namespace
{
template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;
template <typename Reply> ReplyPtr<Reply> Owned(Reply* r) { return ReplyPtr<Reply>(r, &std::free); }

void Card32(std::vector<std::uint8_t>& d, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        d.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void Padded(std::vector<std::uint8_t>& d, const std::string& s)
{
    d.insert(d.end(), s.begin(), s.end());
    d.resize((d.size() + 3) & ~static_cast<std::size_t>(3), 0);
}

/** An XSETTINGS entry's type, name and serial; its value follows. */
void Setting(std::vector<std::uint8_t>& d, std::uint8_t type, const std::string& name)
{
    d.push_back(type);
    d.push_back(0);
    d.push_back(static_cast<std::uint8_t>(name.size()));
    d.push_back(static_cast<std::uint8_t>(name.size() >> 8));
    Padded(d, name);
    Card32(d, 0);
}

constexpr std::uint8_t kInteger = 0, kString = 1;
} // namespace

VirtualDisplay::VirtualDisplay()
{
    const std::string number = StartServer();
    if (number.empty())
        return;
    const std::string name = ":" + number;
    setenv("DISPLAY", name.c_str(), 1);
    int screen = 0;
    connection = xcb_connect(name.c_str(), &screen);
    if (xcb_connection_has_error(connection) != 0)
    {
        xcb_disconnect(connection);
        connection = nullptr;
        return;
    }
    root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    OwnDesktopSettings();
}

VirtualDisplay::~VirtualDisplay()
{
    if (connection != nullptr)
        xcb_disconnect(connection);
    if (server > 0)
    {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
    }
}

void VirtualDisplay::InternWindowManagerAtoms()
{
    for (const char* name : {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "WM_STATE", "WM_CHANGE_STATE"})
        Atom(name);
}

int VirtualDisplay::CountWindowsTitled(const std::string& title) const
{
    auto tree = Owned(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    if (tree == nullptr)
        return 0;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    int count = 0;
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
    {
        // A window that went away in the meantime answers with an error and no reply.
        xcb_generic_error_t* error = nullptr;
        auto name = Owned(xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), &error));
        std::free(error);
        if (name == nullptr)
            continue;
        const auto* text = static_cast<const char*>(xcb_get_property_value(name.get()));
        count +=
            std::string(text, static_cast<std::size_t>(xcb_get_property_value_length(name.get()))) == title ? 1 : 0;
    }
    return count;
}

/** Xvfb on a display number of its own, from 100 up: never :0, which JUCE opens when DISPLAY
    is unset, so that no other test process reaches this server. */
std::string VirtualDisplay::StartServer()
{
    constexpr int kFirst = 100, kSpan = 800, kAttempts = 20;
    for (int attempt = 0; attempt < kAttempts; ++attempt)
    {
        const std::string number = std::to_string(kFirst + (getpid() + 37 * attempt) % kSpan);
        if (Launch(number))
            return number;
    }
    return {};
}

/** True when Xvfb runs on :number; it says so once it accepts connections, and ends without a
    word when the number is taken. The child only makes system calls before it runs the
    server: it may be forked from a process whose other threads hold locks. */
bool VirtualDisplay::Launch(const std::string& number)
{
    int ready[2];
    if (pipe(ready) != 0)
        return false;
    const std::string name = ":" + number;
    const std::string fd = std::to_string(ready[1]);
    const char* const argv[] = {"Xvfb", name.c_str(),  "-displayfd", fd.c_str(), "-screen",
                                "0",    "1024x768x24", "-nolisten",  "tcp",      nullptr};
    server = fork();
    if (server == 0)
    {
        // The server ends with the test, however the test ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(ready[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execvp(argv[0], const_cast<char* const*>(argv));
        _exit(127);
    }
    close(ready[1]);
    std::string reported;
    char c = 0;
    while (server > 0 && read(ready[0], &c, 1) == 1 && c != '\n')
        reported += c;
    close(ready[0]);
    if (server > 0 && reported == number)
        return true;
    if (server > 0)
        waitpid(server, nullptr, 0);
    server = -1;
    return false;
}

/** The XSETTINGS selection of screen 0, with a theme and a window scale. */
void VirtualDisplay::OwnDesktopSettings()
{
    const xcb_window_t owner = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, owner, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    std::vector<std::uint8_t> data = {0, 0, 0, 0}; // little-endian, padding
    Card32(data, 0);                               // serial
    Card32(data, 2);                               // number of settings
    Setting(data, kString, "Net/ThemeName");
    Card32(data, 7);
    Padded(data, "Adwaita");
    Setting(data, kInteger, "Gdk/WindowScalingFactor");
    Card32(data, 1);
    const auto settings = Atom("_XSETTINGS_SETTINGS");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, owner, settings, settings, 8,
                        static_cast<std::uint32_t>(data.size()), data.data());
    xcb_set_selection_owner(connection, owner, Atom("_XSETTINGS_S0"), XCB_CURRENT_TIME);
    // A round trip: the settings are in place before anyone looks for them.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

unsigned int VirtualDisplay::Atom(const std::string& name) const
{
    auto reply = Owned(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr));
    return reply != nullptr ? reply->atom : 0;
}
} // namespace vornax::test
