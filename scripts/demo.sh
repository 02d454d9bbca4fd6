#!/usr/bin/env bash
# The main job: builds the library and the prioq host program, then runs the
# producer/consumer demonstration. Installs what it needs with apt-get when
# run as root. Arguments go to `prioq demo` (see `prioq demo --help`).
#
#   scripts/demo.sh [--producers N] [--consumers N] [--entries N] [--limit N] [--seed N]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/packages.sh

require_packages cmake make g++
cmake --preset demo >/dev/null
cmake --build --preset demo --parallel "$(build_jobs)" >/dev/null
exec build/demo/bin/prioq demo "$@"
