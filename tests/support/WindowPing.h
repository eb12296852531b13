#pragma once

// Whether a program's windows answer, asked over the X server as another program would: a
// second client asks for the clipboard the program owns, and the answer comes only once the
// program's event loop has turned. Header-only; link xcb. The program must own the clipboard
// (QGuiApplication::clipboard()->setText()).
//
// The time to an answer grows with the machine's load (the X server and this program wait for
// a processor too), so a hold is judged by the processor time this thread, the window's own,
// spent before the answer: the work the window did instead of answering, whatever the load.
#include "support/TestEnvironment.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

class WindowPing
{
public:
    WindowPing() : m_c(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_c))
            return;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_window = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        m_clipboard = atom("CLIPBOARD");
        m_text = atom("UTF8_STRING");
        m_property = atom("FENNIX_WINDOW_PING");
        xcb_flush(m_c);
    }
    ~WindowPing() { xcb_disconnect(m_c); }
    bool ok() const { return m_window != 0 && m_clipboard && m_text && m_property; }

    void send()
    {
        ++m_sent;
        xcb_convert_selection(m_c, m_window, m_clipboard, m_text, m_property, XCB_CURRENT_TIME);
        xcb_flush(m_c);
    }
    // Every request sent has its answer.
    bool answered()
    {
        while (xcb_generic_event_t *ev = xcb_poll_for_event(m_c)) {
            if ((ev->response_type & 0x7f) == XCB_SELECTION_NOTIFY
                && reinterpret_cast<xcb_selection_notify_event_t *>(ev)->requestor == m_window)
                ++m_answered;
            free(ev);
        }
        return m_answered == m_sent;
    }

    struct Answers
    {
        int count = 0;
        long long slowestMs = 0;     // wall-clock time to the slowest answer
        long long longestWorkMs = 0; // the most processor time the window spent before an answer
        bool allCame = true; // false: one did not come within a minute, and the asking stopped
    };
    // Asks one request after another while going() holds, each once the last is answered (the
    // wait turns this program's event loop, so call it from the window's thread): how many, the
    // slowest answer and the longest work before one.
    template <typename Going>
    Answers askWhile(Going going)
    {
        Answers out;
        while (going()) {
            const auto sent = std::chrono::steady_clock::now();
            const long long workFrom = threadCpuNs();
            send();
            if (!TestEnvironment::waitFor([this] { return answered(); }, 60000)) {
                out.allCame = false;
                break;
            }
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
            out.slowestMs = ms.count() > out.slowestMs ? ms.count() : out.slowestMs;
            const long long work = (threadCpuNs() - workFrom) / 1000000;
            out.longestWorkMs = work > out.longestWorkMs ? work : out.longestWorkMs;
            ++out.count;
        }
        return out;
    }

private:
    static long long threadCpuNs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
    }
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(r);
        return a;
    }
    xcb_connection_t *m_c;
    xcb_window_t m_window = 0;
    xcb_atom_t m_clipboard = 0, m_text = 0, m_property = 0;
    int m_sent = 0, m_answered = 0;
};
