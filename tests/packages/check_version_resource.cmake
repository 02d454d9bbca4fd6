# Reads a DLL's version resource as Windows does (version_reader under
# Wine) and compares it with the project's version and names.
#   cmake -DREADER=... -DDLL=... -DWINE=... -DVERSION=... -DCOPYRIGHT=...
#         -DLICENSE_NAME=... -DABI_TITLE=... -P check_version_resource.cmake

include(${CMAKE_CURRENT_LIST_DIR}/package_support.cmake)

windows_path(dll ${DLL})
run_capturing(output ${WINE} ${READER} ${dll})
message(STATUS "version resource of ${DLL}:\n${output}")

string(REGEX MATCH "^([0-9]+)\\.([0-9]+)\\.([0-9]+)" numbers "${VERSION}")
regex_escape(four_part ${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3}.0)
regex_escape(version "${VERSION}")
regex_escape(copyright "${COPYRIGHT}")
regex_escape(abi "${ABI_TITLE}")
foreach(expected
    "FILEVERSION=${four_part}"
    "PRODUCTVERSION=${four_part}"
    "FILETYPE=2"  # a DLL
    "ProductName=prioq"
    "ProductVersion=${version}"
    "FileVersion=${version}"
    "FileDescription=[^\n]*${abi}[^\n]*"
    "LegalCopyright=${copyright}\\. ${LICENSE_NAME} License\\."
    "OriginalFilename=prioq\\.dll")
  expect_match("${output}" "(^|\n)${expected}\n" "the version resource")
endforeach()
