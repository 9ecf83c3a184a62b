# SPDX-License-Identifier: MIT
"""A scratch folder for the files a test writes."""

import inspect
import os
import shutil
import tempfile


def scratch_dir(owner, name="tmux"):
    """A folder that others can read, removed with everything in it when
    `owner` ends: a test case, or a test class (its last case)."""
    path = tempfile.mkdtemp(prefix=f"trkprobe-{name}-")
    os.chmod(path, 0o755)
    if inspect.isclass(owner):
        owner.addClassCleanup(shutil.rmtree, path, True)
    else:
        owner.addCleanup(shutil.rmtree, path, True)
    return path
