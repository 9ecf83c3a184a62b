# SPDX-License-Identifier: MIT
"""The attributes that SGR sequences (ESC [ ... m) set, as a dict of fg, bg,
bold and blink."""

# The codes that set one attribute to a fixed value, besides 0 (all off).
SGR_FLAGS = {1: ("bold", True), 5: ("blink", True), 22: ("bold", False), 25: ("blink", False),
             39: ("fg", None), 49: ("bg", None)}


def apply_sgr(state, params, flags=SGR_FLAGS, strict=False):
    """Applies the parameters of one SGR sequence to state. Codes outside
    `flags` and the colour codes are passed over, or with strict an error."""
    codes = [int(p) if p else 0 for p in params.split(";")] if params else [0]
    i = 0
    while i < len(codes):
        c = codes[i]
        if c == 0:
            state.update(fg=None, bg=None, bold=False, blink=False)
        elif c in flags:
            key, value = flags[c]
            state[key] = value
        elif 30 <= c <= 37 or 90 <= c <= 97:
            state["fg"] = c % 10 + (8 if c >= 90 else 0)
        elif 40 <= c <= 47 or 100 <= c <= 107:
            state["bg"] = c % 10 + (8 if c >= 100 else 0)
        elif c in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
            state["fg" if c == 38 else "bg"] = codes[i + 2]
            i += 2
        elif strict:
            raise ValueError(f"SGR {c} not known")
        i += 1
