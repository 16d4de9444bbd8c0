#!/usr/bin/env bash
# Fails (and names each offending include) when code includes against the layer order, or a layer folder holds a
# source file that is not in its source list. See tools/checks/check_layers.py.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
exec python3 "$root/tools/checks/check_layers.py"
