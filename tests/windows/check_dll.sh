#!/bin/sh
# Checks a built prioq.dll as the Windows loader and a security review see it:
#  * it exports exactly the names of the committed .def file, undecorated;
#  * its header marks ASLR (DYNAMIC_BASE) and DEP (NX_COMPAT);
#  * 32-bit (PE32): SafeSEH, either a load configuration with a safe-handler
#    table, or NO_SEH, which states that the image has no SEH handlers at all;
#  * 64-bit (PE32+): high-entropy ASLR (HIGH_ENTROPY_VA), and, in place of
#    SafeSEH, which x64 does not have, the unwind tables through which x64
#    finds every handler: a non-empty exception directory (.pdata) with an
#    entry for CreateQueue, which has a frame of its own, so the library's
#    code was compiled with tables and not only the runtime linked into it;
#  * it imports only from system DLLs.
#   check_dll.sh DLL DEF_FILE
set -eu
dll=$1
def=$2
# The build machine's objdump reads both PE32 and PE32+.
objdump=${OBJDUMP:-objdump}

headers=$("$objdump" -p "$dll")
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# The RVA and size of a data directory entry, by its name.
directory() {
  echo "$headers" | sed -n "s/^Entry [0-9a-f] \([0-9a-f]*\) \([0-9a-f]*\) $1.*/\1 \2/p"
}
nonzero() {
  [ -n "$1" ] && [ "$(echo "$1" | tr -d 0)" != "" ]
}

magic=$(echo "$headers" | sed -n 's/^Magic[[:space:]]*[0-9a-f]*[[:space:]]*(\(.*\))$/\1/p')
echo "format: $magic"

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

case $magic in
  PE32)
    if echo "$characteristics" | grep -qw NO_SEH; then
      echo "SafeSEH: NO_SEH (the image has no SEH handlers)"
    else
      # A non-empty load configuration directory carries the safe-handler table.
      load_config=$(directory "Load Configuration Directory" | cut -d' ' -f2)
      if nonzero "$load_config"; then
        echo "SafeSEH: load configuration of 0x$load_config bytes with a safe-handler table"
      else
        fail "neither NO_SEH nor a load configuration with a safe-handler table (SafeSEH)"
      fi
    fi
    ;;
  PE32+)
    echo "$characteristics" | grep -qw HIGH_ENTROPY_VA || fail "no HIGH_ENTROPY_VA (64-bit ASLR)"
    exceptions=$(directory "Exception Directory" | cut -d' ' -f2)
    if nonzero "$exceptions"; then
      echo "unwind tables: exception directory (.pdata) of 0x$exceptions bytes"
    else
      fail "no exception directory (.pdata): the image has no unwind tables"
    fi
    # CreateQueue's address: the export address table lists the functions in
    # the order of their ordinals, the name table names them.
    ordinal=$(echo "$headers" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
      sed -n 's/^[[:space:]]*\[[[:space:]]*\([0-9]*\)\][[:space:]]*CreateQueue$/\1/p')
    create=$(echo "$headers" | sed -n "s/^[[:space:]]*\[[[:space:]]*$ordinal\] +base\[[[:space:]]*[0-9]*\] \([0-9a-f]*\) Export RVA$/\1/p")
    image_base=$(echo "$headers" | sed -n 's/^ImageBase[[:space:]]*\([0-9a-f]*\)$/\1/p')
    begins=$(echo "$headers" | sed -n '/^The Function Table/,/^$/p' |
      sed -n 's/^ *[0-9a-f]*:[[:space:]]*\([0-9a-f]*\) .*/\1/p')
    found=
    for begin in $begins; do
      if [ -n "$create" ] && [ $((0x$begin - 0x$image_base)) -eq $((0x$create)) ]; then found=1; fi
    done
    if [ -n "$found" ]; then
      echo "unwind tables: CreateQueue (RVA 0x$create) has its entry"
    else
      fail "CreateQueue (RVA 0x${create:-?}) has no entry in the unwind tables"
    fi
    ;;
  *) fail "neither PE32 nor PE32+: $magic" ;;
esac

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
