# prioq_windows_linkage(<target>): how prioq.dll is linked on 32-bit Windows.
# It exports exactly what library/exports/prioq.def lists, under plain
# names, and is marked for ASLR (DYNAMIC_BASE), DEP (NX_COMPAT) and SafeSEH.

function(prioq_windows_linkage target)
  if(PRIOQ_FREESTANDING)
    # clang + lld-link, MSVC ABI, no C runtime: DllMain is the entry point and
    # kernel32 is the only import. Every object carries SafeSEH tables.
    target_link_options(${target} PRIVATE
      /nodefaultlib /entry:DllMain /safeseh /dynamicbase /nxcompat /manifest:no)
    target_link_libraries(${target} PRIVATE prioq_kernel32_imports)
  else()
    # MinGW: GCC's i686 code raises no SEH exceptions, so the DLL declares
    # that it has no SEH handlers at all, the strongest form of SafeSEH.
    target_link_options(${target} PRIVATE
      -Wl,--dynamicbase -Wl,--nxcompat -Wl,--no-seh
      -Wl,--kill-at -Wl,--exclude-all-symbols)
  endif()
endfunction()
