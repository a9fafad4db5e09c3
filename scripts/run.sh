#!/usr/bin/env bash
# Installs what is missing, builds, and starts Quillet on the embedded database catalog.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
exec "$root/build/quillet/quillet" "$@"
