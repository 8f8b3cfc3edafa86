#pragma once

// X11 sends a held key's repeats as release and press pairs unless a client asks the keyboard
// extension for detectable auto-repeat: then a held key repeats as presses alone, and every
// release is the key's end. Asks for it on the window's X connection; false where the window
// does not run on xcb (offscreen, Wayland) or the server refuses. GUI thread, after the
// application is made.
bool askForDetectableAutoRepeat();
