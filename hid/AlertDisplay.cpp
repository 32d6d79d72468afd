// JUCE's window code looks two ICCCM atoms up once, when this image's window system opens the
// display (the plug-in wrappers' message thread does so at its start), without creating them,
// and then names them in requests for every window it makes: WM_PROTOCOLS when it creates one,
// WM_STATE whenever it asks whether one is minimised. A display that no window manager has
// served (a headless host, a validator under Xvfb) may lack them; a request naming atom 0 then
// fails with BadAtom, and Xlib's default error handler, which a host need not replace, ends
// the process. No one could see a box there, so none is made.

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "AlertDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

bool DisplayCanTakeAlert()
{
    const auto* windows = juce::XWindowSystem::getInstance();
    const auto& atoms = windows->getAtoms();
    return windows->getDisplay() != nullptr && atoms.protocols != None && atoms.state != None;
}
