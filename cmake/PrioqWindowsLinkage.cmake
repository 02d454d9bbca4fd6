# prioq_windows_linkage(<target>): how prioq.dll is linked on Windows. It
# exports exactly what library/exports/prioq.def lists, under plain names,
# and is marked for ASLR (DYNAMIC_BASE) and DEP (NX_COMPAT); on x86 also for
# SafeSEH, on x64 for high-entropy ASLR (HIGH_ENTROPY_VA). x64 has no
# SafeSEH: its exception handlers are found through the unwind tables of the
# image (.pdata), which the compilers always emit there.

function(prioq_windows_linkage target)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(x64 TRUE)
  else()
    set(x64 FALSE)
  endif()
  if(PRIOQ_FREESTANDING)
    # clang + lld-link, MSVC ABI, no C runtime: DllMain is the entry point and
    # kernel32 is the only import (platform/ brings its import library). On
    # x86 every object carries SafeSEH tables.
    target_link_options(${target} PRIVATE
      /nodefaultlib /entry:DllMain /dynamicbase /nxcompat /manifest:no)
    if(x64)
      target_link_options(${target} PRIVATE /highentropyva)
    else()
      target_link_options(${target} PRIVATE /safeseh)
    endif()
  else()
    target_link_options(${target} PRIVATE
      -Wl,--dynamicbase -Wl,--nxcompat -Wl,--exclude-all-symbols)
    if(x64)
      target_link_options(${target} PRIVATE -Wl,--high-entropy-va)
    else()
      # GCC's i686 code raises no SEH exceptions, so the DLL declares that it
      # has no SEH handlers at all, the strongest form of SafeSEH. --kill-at
      # drops the @N decorations of __stdcall names, which only x86 has.
      target_link_options(${target} PRIVATE -Wl,--no-seh -Wl,--kill-at)
    endif()
  endif()
endfunction()
