#pragma once

class QWindow;

// Holding the pointer for a window, with the X server's own answer. The toolkit's grab over
// XInput 2 reads only whether the request failed, not its status, so a pointer another client
// holds at that moment (a menu, the window manager, a screenshot tool) or a window not yet
// viewable counts as held and is never asked for again. Main thread.
class X11PointerGrab
{
public:
    // Asks for the pointer for window and answers whether the server says this program now
    // holds it. On a miss the toolkit's own idea of the grab is let go too, so a later call
    // asks anew. Off X (or without XInput 2) the toolkit's answer stands.
    static bool hold(QWindow *window);
    // Lets the pointer go.
    static void release(QWindow *window);
};
