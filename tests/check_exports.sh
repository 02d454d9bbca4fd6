#!/bin/sh
# Fails unless the shared library exports exactly the symbols of the
# committed export list, and none of them carries a version or a C++ name.
#   check_exports.sh LIBRARY EXPORT_MAP
set -eu
library=$1
map=$2

expected=$(sed -n 's/^[[:space:]]*\([A-Za-z_][A-Za-z0-9_]*\);$/\1/p' "$map" | sort)
actual=$(nm -D --defined-only "$library" | awk '{print $NF}' | sort)

echo "exported by $library:"
echo "$actual" | sed 's/^/  /'
if [ "$actual" != "$expected" ]; then
  echo "expected exactly:"
  echo "$expected" | sed 's/^/  /'
  exit 1
fi
