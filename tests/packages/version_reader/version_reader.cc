// Prints the version resource of a DLL through the calls Windows' own
// file properties use (GetFileVersionInfo, VerQueryValue), one NAME=VALUE
// line each: the fixed FILEVERSION, PRODUCTVERSION and FILETYPE, then the
// strings of the first translation. Exit status 1 if the DLL has none.
//
//   version_reader DLL

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Narrow(const wchar_t* text) {
  std::string narrow;
  for (; *text != L'\0'; ++text) narrow += *text < 0x80 ? static_cast<char>(*text) : '?';
  return narrow;
}

std::string FourPart(DWORD high, DWORD low) {
  return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." +
         std::to_string(HIWORD(low)) + "." + std::to_string(LOWORD(low));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: version_reader DLL\n");
    return 2;
  }
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(argv[1], &ignored);
  if (size == 0) {
    std::fprintf(stderr, "%s: no version resource (error %lu)\n", argv[1], GetLastError());
    return 1;
  }
  std::vector<unsigned char> block(size);
  if (!GetFileVersionInfoA(argv[1], 0, size, block.data())) {
    std::fprintf(stderr, "%s: GetFileVersionInfo failed (error %lu)\n", argv[1], GetLastError());
    return 1;
  }

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
      length < sizeof *fixed || fixed->dwSignature != 0xFEEF04BD) {
    std::fprintf(stderr, "%s: no fixed version information\n", argv[1]);
    return 1;
  }
  std::printf("FILEVERSION=%s\n", FourPart(fixed->dwFileVersionMS, fixed->dwFileVersionLS).c_str());
  std::printf("PRODUCTVERSION=%s\n",
              FourPart(fixed->dwProductVersionMS, fixed->dwProductVersionLS).c_str());
  std::printf("FILETYPE=%lu\n", fixed->dwFileType);

  // The strings live under the block of the first language and code page
  // the resource lists.
  WORD* translation = nullptr;
  if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                      reinterpret_cast<void**>(&translation), &length) ||
      length < 2 * sizeof(WORD)) {
    std::fprintf(stderr, "%s: no translation table\n", argv[1]);
    return 1;
  }
  wchar_t prefix[64];
  std::swprintf(prefix, 64, L"\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);
  const wchar_t* names[] = {L"ProductName",     L"ProductVersion", L"FileVersion",
                            L"FileDescription", L"LegalCopyright", L"OriginalFilename"};
  for (const wchar_t* name : names) {
    const std::wstring path = std::wstring(prefix) + name;
    wchar_t* value = nullptr;
    if (VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) &&
        value != nullptr) {
      std::printf("%s=%s\n", Narrow(name).c_str(), Narrow(value).c_str());
    }
  }
  return 0;
}
