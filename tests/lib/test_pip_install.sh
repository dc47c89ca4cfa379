#!/bin/sh
# The module as the README installs it, offline: pip install ./python with Debian's own setuptools,
# then a user's test file run by pytest, which finds the plugin by its pytest11 entry point alone.
# Arguments: python3, the source folder, the library, a scratch folder.
set -eu
python=$1 source=$2 library=$3 scratch=$4
rm -rf "$scratch" && mkdir -p "$scratch"
cp -r "$source/python" "$scratch/python"
PIP_NO_INDEX=1 "$python" -m pip install --quiet --no-build-isolation --no-deps --target "$scratch/site" "$scratch/python"
test -f "$scratch/site/padwright/__init__.py"
cp "$source/python/tests/test_plugin_use.py" "$scratch/"
cd "$scratch"
PYTHONPATH="$scratch/site" PADWRIGHT_LIBRARY="$library" "$python" -m pytest -q -p no:cacheprovider test_plugin_use.py
