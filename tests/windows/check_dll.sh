#!/bin/sh
# Checks a built prioq.dll as the Windows loader and a security review see it:
#  * it exports exactly the names of the committed .def file, undecorated;
#  * its header marks ASLR (DYNAMIC_BASE), DEP (NX_COMPAT) and SafeSEH: either
#    a load configuration with a safe-handler table, or NO_SEH, which states
#    that the image has no SEH handlers at all;
#  * it imports only from system DLLs.
#   check_dll.sh DLL DEF_FILE
set -eu
dll=$1
def=$2
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}

headers=$("$objdump" -p "$dll")
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

expected=$(sed -n '/^EXPORTS/,$p' "$def" | sed '1d; s/;.*//; s/[[:space:]]//g; /^$/d' | sort)
actual=$(echo "$headers" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | sort)
echo "exports:"
echo "$actual" | sed 's/^/  /'
[ "$actual" = "$expected" ] || fail "exports differ from $def: expected $(echo $expected)"

characteristics=$(echo "$headers" | sed -n '/^DllCharacteristics/,/^[A-Z]/p')
echo "DLL characteristics:"
echo "$characteristics" | sed -n 's/^[[:space:]][[:space:]]*\([A-Z_]*\)$/  \1/p'
echo "$characteristics" | grep -qw DYNAMIC_BASE || fail "no DYNAMIC_BASE (ASLR)"
echo "$characteristics" | grep -qw NX_COMPAT || fail "no NX_COMPAT (DEP)"
if echo "$characteristics" | grep -qw NO_SEH; then
  echo "SafeSEH: NO_SEH (the image has no SEH handlers)"
else
  # A non-empty load configuration directory carries the safe-handler table.
  load_config=$(echo "$headers" | sed -n 's/^Entry a \([0-9a-f]*\) \([0-9a-f]*\) Load Configuration Directory$/\2/p')
  if [ -n "$load_config" ] && [ "$load_config" != "00000000" ]; then
    echo "SafeSEH: load configuration of 0x$load_config bytes with a safe-handler table"
  else
    fail "neither NO_SEH nor a load configuration with a safe-handler table (SafeSEH)"
  fi
fi

imports=$(echo "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -u)
echo "imports:"
echo "$imports" | sed 's/^/  /'
for name in $imports; do
  case $(echo "$name" | tr 'A-Z' 'a-z') in
    kernel32.dll | msvcrt.dll | ntdll.dll) ;;
    *) fail "imports $name, which is not a system DLL" ;;
  esac
done

[ "$failures" -eq 0 ]
