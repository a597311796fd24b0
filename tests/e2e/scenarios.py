"""The end-to-end scenarios, written once and run by both drivers.

Each scenario is data: the settings file to start from (None: no file),
the argument text, whether a known picture is put on the desktop first,
the size of the X screen when it needs one of its own (None: the size
script/with-xvfb gives), and a list of steps. A step is a tuple whose first item names an action
of runner.Runner (the `step_<name>` methods); the rest are its arguments.
"""

STANDARD = "[screen]\nmax=90\nmin=10\nspeed=1\nthreed=1\n"
# In place of the settings file: a FIFO that no one writes to.
FIFO = "<a FIFO>"
STILL_HALF = "[screen]\nmax=50\nmin=50\nspeed=0\nthreed=1\n"


def ini(max_="90", min_="10", speed="1", threed="1"):
    return ("[screen]\nmax=%s\nmin=%s\nspeed=%s\nthreed=%s\n"
            % (max_, min_, speed, threed))


class Scenario:
    def __init__(self, name, issue, settings, args, steps, desktop=False,
                 screen=None, drivers=None, memory_limit=None):
        self.name = name
        self.issue = issue
        self.settings = settings
        self.args = args
        self.steps = steps
        self.desktop = desktop
        self.screen = screen
        # The drivers it is for (None: all); a scenario about a Linux
        # limit means nothing under Wine.
        self.drivers = drivers
        # Bytes of address space the program may take (Linux), or None.
        self.memory_limit = memory_limit


SCENARIOS = []


def scenario(name, issue, settings, args, steps, desktop=False, screen=None,
             drivers=None, memory_limit=None):
    SCENARIOS.append(Scenario(name, issue, settings, args, steps, desktop,
                              screen, drivers, memory_limit))


# ---- Start-up and the settings file (issue 2) -----------------------------

# Argument texts that select no mode: the program ends at once, shows no
# window and leaves the file alone.
for name, text in [
        ("args_empty", ""),
        ("args_preview", "/p 1234"),
        ("args_config_colon", "/c:1234"),
        ("args_a", "/a"),
        ("args_a_number", "/a 1234"),
        ("args_saver_then_config", "/s /c"),
        ("args_letter_s", "s"),
        ("args_letter_S", "S")]:
    scenario(name, 2, STANDARD, text, [
        ("expect_exit", 0),
        ("expect_no_window",),
        ("expect_settings_unchanged",),
    ])

# While the dialog of a first instance is open, any second start ends at
# once, with nothing shown.
scenario("second_instance", 2, STANDARD, "/c", [
    ("wait_dialog",),
    ("second_instance", "/s"),
    ("second_instance", "/c"),
    ("expect_dialog_open",),
    ("click_control", "cmdCANSEL"),
    ("expect_exit", 0),
    ("expect_settings_unchanged",),
])

# Without a settings file both modes show the message of "max" and end
# after OK (Enter), creating no file; saver mode takes no snapshot and
# leaves the cursor visible.
scenario("missing_file_saver", 2, None, "/s", [
    ("wait_message", "MaxInvalid"),
    ("expect_no_saver_window",),
    ("expect_cursor", True),
    ("key", "Return"),
    ("expect_message_gone",),
    ("expect_exit", 0),
    ("expect_no_settings_file",),
])
scenario("missing_file_config", 2, None, "/c", [
    ("wait_message", "MaxInvalid"),
    ("key", "Return"),
    ("expect_exit", 0),
    ("expect_no_settings_file",),
])

# A min line with nothing after "=": max is read, then min's message.
for mode, text in [("saver", "/s"), ("config", "/c")]:
    scenario("empty_min_" + mode, 2, ini(min_=""), text, [
        ("wait_message", "MinInvalid"),
        ("key", "Return"),
        ("expect_exit", 0),
        ("expect_settings_unchanged",),
    ])

# threed must read as a number in saver mode: a fatal error, no window.
scenario("threed_abc_saver", 2, ini(threed="abc"), "/s", [
    ("expect_exit", "nonzero"),
    ("expect_no_window",),
    ("expect_settings_unchanged",),
])

# Sizes whose strips cannot be laid out: the fatal error at once, silent,
# within the memory the screen needs (the Linux build under a limit of
# 512 MB of address space, the 32-bit Windows build in its own).
for name, value in [("impossible_cycle_nine_digits", "111848000"),
                    ("impossible_cycle_twelve_digits", "123456789012")]:
    scenario(name, 8, ini(max_=value, min_=value), "/s", [
        ("expect_exit", 1, 30.0),
        ("expect_no_output",),
        ("expect_settings_unchanged",),
    ], memory_limit=512 << 20)

# ---- The saver (issue 3) ----------------------------------------------------

# "At once" for the saver: within 2 s of the input's being sent (1 s on
# the full-HD screen), where it takes a few hundredths of a second on an
# idle machine: room for a busy one.

# The saver window: titled, borderless, topmost, covering the screen; the
# cursor hidden; a one-pixel move ends it at once, with the cursor back.
scenario("saver_window", 3, STANDARD, "/s", [
    ("wait_saver",),
    ("expect_saver_window",),
    ("expect_cursor", False),
    ("wait_first_frame",),
    ("move", 1, 0),
    ("expect_exit", 0, 2.0),
    ("expect_cursor", True),
    ("expect_settings_unchanged",),
], desktop=True)

# max = min = 50 and speed 0: every forward cycle stands still at angle 0,
# showing the desktop reduced to half by the AND rule, at one place.
scenario("saver_still_half", 3, STILL_HALF, "/s", [
    ("wait_saver",),
    ("wait_first_frame",),
    ("expect_still_reduction", 0.5),
    ("key", "a"),
    ("expect_exit", 0, 2.0),
    ("expect_cursor", True),
    ("expect_settings_unchanged",),
], desktop=True)

scenario("saver_ends_on_button", 3, STILL_HALF, "/s", [
    ("wait_saver",),
    ("wait_first_frame",),
    ("mouse_button", 1),
    ("expect_exit", 0, 2.0),
    ("expect_cursor", True),
    ("expect_settings_unchanged",),
], desktop=True)

scenario("saver_ends_on_shift", 3, STILL_HALF, "/s", [
    ("wait_saver",),
    ("wait_first_frame",),
    ("key", "Shift_L"),
    ("expect_exit", 0, 2.0),
    ("expect_settings_unchanged",),
], desktop=True)

scenario("saver_ends_on_vertical_move", 3, STANDARD, "/s", [
    ("wait_saver",),
    ("wait_first_frame",),
    ("move", 0, 1),
    ("expect_exit", 0, 2.0),
    ("expect_settings_unchanged",),
], desktop=True)

# On a full-HD screen the largest picture (max = min = 90) makes the
# heaviest frames; a key or a one-pixel move still ends the saver at once,
# in the middle of a frame.
BIG = ini(max_="90", min_="90")
for name, step in [("key", ("key", "a")), ("move", ("move", 1, 0))]:
    scenario("saver_1080p_ends_on_" + name, 3, BIG, "/s", [
        ("wait_saver",),
        ("wait_first_frame",),
        step,
        ("expect_exit", 0, 1.0),
        ("expect_cursor", True),
    ], desktop=True, screen="1920x1080x24")

# ---- The settings dialog (issue 4) -----------------------------------------

scenario("dialog_layout", 4, STANDARD, "/c", [
    ("wait_dialog",),
    ("expect_layout",),
    ("expect_sliders", {"hsbMAX": 90, "hsbMIN": 10, "hsbSPEED": 1,
                        "hsb3D": 1}),
    ("expect_labels", {"lblMAX": "90", "lblMIN": "10", "lblSPEED": "1",
                       "lbl3D": "1"}),
    ("expect_focus", "cmdOK"),
    ("artefact", "dialog"),
    ("click_control", "cmdCANSEL"),
    ("expect_exit", 0),
    ("expect_settings_unchanged",),
])

# Enter at once stores the four labels as shown: 90.4 stays 90.4 (its
# slider stands at 90 and raised no change), 010 is shown and stored as 10.
scenario("dialog_enter_stores_labels", 4, ini(max_="90.4", min_="010"), "/c", [
    ("wait_dialog",),
    ("expect_sliders", {"hsbMAX": 90, "hsbMIN": 10}),
    ("expect_labels", {"lblMAX": "90.4", "lblMIN": "10"}),
    ("key", "Return"),
    ("expect_exit", 0),
    ("expect_settings", {"max": "90.4", "min": "10", "speed": "1",
                         "threed": "1"}),
])

# Sliders moved with the keyboard (Tab to each, arrows), then a click on OK.
scenario("dialog_keyboard_then_ok", 4, STANDARD, "/c", [
    ("wait_dialog",),
    ("key", "Tab", "Tab", "Left", "Left"),
    ("key", "Tab", "Right", "Right", "Right"),
    ("key", "Tab", "Right"),
    ("key", "Tab", "Right"),
    ("expect_sliders", {"hsbMAX": 88, "hsbMIN": 13, "hsbSPEED": 2,
                        "hsb3D": 2}),
    ("expect_labels", {"lblMAX": "88", "lblMIN": "13", "lblSPEED": "2",
                       "lbl3D": "2"}),
    ("click_control", "cmdOK"),
    ("expect_exit", 0),
    ("expect_settings", {"max": "88", "min": "13", "speed": "2",
                         "threed": "2"}),
])

# Page keys move a slider by its large change: 5, 5, 5 and 1.
scenario("dialog_large_change", 4, STANDARD, "/c", [
    ("wait_dialog",),
    ("key", "Tab", "Tab", "Page_Up"),
    ("key", "Tab", "Page_Down"),
    ("key", "Tab", "Page_Down"),
    ("key", "Tab", "Page_Down"),
    ("expect_sliders", {"hsbMAX": 85, "hsbMIN": 15, "hsbSPEED": 6,
                        "hsb3D": 2}),
    ("expect_labels", {"lblMAX": "85", "lblMIN": "15", "lblSPEED": "6",
                       "lbl3D": "2"}),
    ("key", "Return"),
    ("expect_exit", 0),
    ("expect_settings", {"max": "85", "min": "15", "speed": "6",
                         "threed": "2"}),
])

# Pushing hsbMIN above hsbMAX with the keyboard pushes hsbMAX along.
scenario("dialog_min_pushes_max", 4, ini(max_="20", min_="18"), "/c", [
    ("wait_dialog",),
    ("key", "Tab", "Tab", "Tab", "Right", "Right", "Right", "Right"),
    ("expect_sliders", {"hsbMAX": 22, "hsbMIN": 22}),
    ("expect_labels", {"lblMAX": "22", "lblMIN": "22"}),
    ("key", "Return"),
    ("expect_exit", 0),
    ("expect_settings", {"max": "22", "min": "22", "speed": "1",
                         "threed": "1"}),
])

scenario("dialog_cancel_click", 4, ini(max_="77", min_="12"), "/c", [
    ("wait_dialog",),
    ("key", "Tab", "Tab", "Left"),
    ("click_control", "cmdCANSEL"),
    ("expect_exit", 0),
    ("expect_settings_unchanged",),
])

scenario("dialog_cancel_enter", 4, STANDARD, "/c", [
    ("wait_dialog",),
    ("key", "Tab"),
    ("expect_focus", "cmdCANSEL"),
    ("key", "Return"),
    ("expect_exit", 0),
    ("expect_settings_unchanged",),
])

scenario("dialog_close_box", 4, STANDARD, "/c", [
    ("wait_dialog",),
    ("close_dialog",),
    ("expect_exit", 0),
    ("expect_settings_unchanged",),
])

# Esc means nothing: the dialog stays open, the file as it was.
scenario("dialog_escape", 4, STANDARD, "/c", [
    ("wait_dialog",),
    ("key", "Escape"),
    ("expect_dialog_open",),
    ("click_control", "cmdCANSEL"),
    ("expect_exit", 0),
    ("expect_settings_unchanged",),
])

# Stored 20/50: hsbMIN rising to 50 pushes hsbMAX up to 50.
scenario("dialog_20_50_opens_at_50_50", 4, ini(max_="20", min_="50"), "/c", [
    ("wait_dialog",),
    ("expect_sliders", {"hsbMAX": 50, "hsbMIN": 50}),
    ("expect_labels", {"lblMAX": "50", "lblMIN": "50"}),
    ("click_control", "cmdCANSEL"),
    ("expect_exit", 0),
    ("expect_settings_unchanged",),
])

# A speed outside the slider's range is a fatal error before any dialog.
scenario("dialog_speed_60", 4, ini(speed="60"), "/c", [
    ("expect_exit", "nonzero"),
    ("expect_no_window",),
    ("expect_settings_unchanged",),
])

# A write that fails shows its key's message: the file is replaced by a
# directory after the dialog has read it.
scenario("dialog_write_failure", 4, STANDARD, "/c", [
    ("wait_dialog",),
    ("make_settings_unwritable",),
    ("key", "Return"),
    ("wait_message", "MaxInvalid"),
    # The message is modal: a click on the dialog behind it does nothing.
    ("click_control", "hsbMAX"),
    ("pause", 1.0),
    ("expect_sliders", {"hsbMAX": 90}),
    ("key", "Return"),
    ("expect_exit", 0),
])

# The mouse wheel moves no slider, over the focused one or any other, in
# any of its four directions (one direction per slider, so that turns
# cannot cancel out).
scenario("dialog_wheel_moves_nothing", 8,
         ini(max_="50", min_="40", speed="25", threed="5"), "/c", [
    ("wait_dialog",),
    ("key", "Tab", "Tab"),
    ("wheel_control", "hsbMAX", 4, 3),
    ("wheel_control", "hsbMIN", 5, 3),
    ("wheel_control", "hsbSPEED", 6, 3),
    ("wheel_control", "hsb3D", 7, 3),
    ("pause", 0.5),
    ("expect_sliders", {"hsbMAX": 50, "hsbMIN": 40, "hsbSPEED": 25,
                        "hsb3D": 5}),
    ("expect_labels", {"lblMAX": "50", "lblMIN": "40", "lblSPEED": "25",
                       "lbl3D": "5"}),
    ("click_control", "cmdCANSEL"),
    ("expect_exit", 0),
    ("expect_settings_unchanged",),
])

# A write cut short by the file-size limit (as under prlimit --fsize) is a
# failed write like any other: the message, and the old file byte for
# byte with nothing beside it. Linux only: Windows has no such limit.
scenario("dialog_write_file_size_limit", 8, STANDARD, "/c", [
    ("wait_dialog",),
    ("limit_file_size", 8),
    ("click_control", "hsbMAX"),
    ("expect_sliders", {"hsbMAX": 85}),
    ("click_control", "cmdOK"),
    ("wait_message", "MaxInvalid"),
    ("key", "Return"),
    ("expect_exit", 0),
    ("expect_settings_unchanged",),
    ("expect_nothing_beside_settings",),
], drivers=("linux",))

# A FIFO in the settings file's place is no file: the message of "max" at
# once in both modes, never a hang, and the FIFO stays. Linux only: what
# Wine's own file calls make of a FIFO is not the program's.
for mode, text in [("saver", "/s"), ("config", "/c")]:
    scenario("fifo_settings_" + mode, 8, FIFO, text, [
        ("wait_message", "MaxInvalid"),
        ("key", "Return"),
        ("expect_exit", 0),
        ("expect_settings_fifo",),
    ], drivers=("linux",))


def by_name(name):
    for s in SCENARIOS:
        if s.name == name:
            return s
    raise KeyError(name)
