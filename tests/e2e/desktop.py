"""A private desktop session for driving the real program as a user does.

Starts a session D-Bus with no service activation (nothing else of the machine's desktop comes
up), the accessibility bus on it, and the program with its widgets exposed on that bus. Input is
real X input (xdotool on the X server xvfb-run provides); what the program shows is read from the
accessibility tree. Every process started here is stopped again by `Session.close`.
"""

import ctypes
import os
import signal
import subprocess
import time

SESSION_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={dir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

POLL_SECONDS = 0.05


class Contains:
    """Matches a name that contains the given text (labels with icons or counts around them)."""

    def __init__(self, text):
        self.text = text

    def __call__(self, name):
        return self.text in name

    def __repr__(self):
        return f"…{self.text}…"


class Timeout(AssertionError):
    pass


def wait_for(condition, what, timeout=30.0):
    """Polls `condition` until it returns something true; that value is returned."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = condition()
            if value:
                return value
        except Exception as e:  # a widget going away while it is read is retried
            last_error = e
        if time.monotonic() > deadline:
            detail = f" (last error: {last_error})" if last_error else ""
            raise Timeout(f"timed out after {timeout:.0f} s waiting for {what}{detail}")
        time.sleep(POLL_SECONDS)


def _die_with_parent():
    """Run in each child before it starts: the kernel stops it should this script die first."""
    libc = ctypes.CDLL(None, use_errno=True)
    PR_SET_PDEATHSIG = 1
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def _stop(process, name, grace=10.0):
    if process is None or process.poll() is not None:
        return
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        print(f"e2e: {name} did not stop on SIGTERM, killing it", flush=True)
        process.kill()
        process.wait()


class Session:
    """The session bus, the accessibility bus and the environment the program runs in."""

    def __init__(self, home):
        self.home = home
        self.runtime = os.path.join(home, "run")
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        self.env = dict(os.environ)
        for key in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "SESSION_MANAGER", "XDG_SESSION_TYPE",
                    "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            self.env.pop(key, None)
        self.env.update(HOME=home, XDG_RUNTIME_DIR=self.runtime,
                        XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                        XDG_CACHE_HOME=os.path.join(home, ".cache"),
                        QT_QPA_PLATFORM="xcb")
        self._dbus = None
        self._a11y = None
        self._processes = []

    def start(self):
        config = os.path.join(self.runtime, "session.conf")
        with open(config, "w") as f:
            f.write(SESSION_BUS_CONFIG.format(dir=self.runtime))
        self._dbus = subprocess.Popen(["dbus-daemon", "--config-file", config, "--nofork", "--print-address=1"],
                                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=self.env, text=True,
                                      preexec_fn=_die_with_parent)
        address = self._dbus.stdout.readline().strip()
        if not address:
            raise RuntimeError("the session bus did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        self._a11y = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                      env=self.env, stderr=subprocess.DEVNULL, preexec_fn=_die_with_parent)
        # The accessibility library reads the bus address once, when it is first loaded.
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        wait_for(self._a11y_bus_ready, "the accessibility bus")

    def _a11y_bus_ready(self):
        result = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                                 "org.a11y.Bus.GetAddress"], env=self.env, capture_output=True, text=True)
        return result.returncode == 0 and "unix:" in result.stdout

    def launch(self, argv, extra_env=None):
        env = dict(self.env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
        env.update(extra_env or {})
        process = subprocess.Popen(argv, env=env, cwd=self.home, preexec_fn=_die_with_parent)
        self._processes.append(process)
        return process

    def close(self):
        for process in reversed(self._processes):
            _stop(process, "the program")
        _stop(self._a11y, "the accessibility bus launcher")
        _stop(self._dbus, "the session bus")


# --- X input -------------------------------------------------------------------------------------

def xdotool(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True)


def click_at(x, y):
    xdotool("mousemove", "--sync", x, y)
    xdotool("click", 1)


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


def close_window(window_id):
    """Asks a window to close as a window manager's close button does (WM_DELETE_WINDOW)."""
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        raise RuntimeError("cannot open the X display")
    try:
        event = _XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window_id
        event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        if not x11.XSendEvent(display, window_id, 0, 0, ctypes.byref(event)):
            raise RuntimeError("the close request could not be sent")
        x11.XFlush(display)
    finally:
        x11.XCloseDisplay(display)


def windows_of(pid, name):
    result = subprocess.run(["xdotool", "search", "--all", "--pid", str(pid), "--onlyvisible", "--name", name],
                            capture_output=True, text=True)
    return [int(w) for w in result.stdout.split()]
