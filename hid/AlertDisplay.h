#pragma once

/**
    Whether a warning box of this plug-in image can go on the X display, found out without
    creating the framework's Desktop (creating one starts child processes that read the
    desktop's settings). False when there is no display, or when a window on it would end the
    host process. Message thread only.
*/
bool DisplayCanTakeAlert();
