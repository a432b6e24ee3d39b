#!/bin/sh
# Remakes the Blender-written FBX fixture and its oracle in this folder.
# Run by hand (needs Debian's blender package); the results are committed.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
blender -b --factory-startup --python "$here/make_fixtures.py" -- "$here"
