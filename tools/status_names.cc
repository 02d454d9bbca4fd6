/*
 * Turns a status code into printable text by linear search of a fixed table, falling back to hex
 * formatting.
 */
#include "status_names.h"

#include <cstdio>

namespace prioq::tools {

std::string StatusName(HRESULT status) {
  struct Known {
    HRESULT code;
    const char* name;
  };
  static const Known kKnown[] = {
      {S_OK, "S_OK"},
      {E_INVALIDARG, "E_INVALIDARG"},
      {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
      {E_FAIL, "E_FAIL"},
      {E_UNEXPECTED, "E_UNEXPECTED"},
      {E_QUEUE_FULL, "E_QUEUE_FULL"},
      {E_QUEUE_EMPTY, "E_QUEUE_EMPTY"},
      {E_QUEUE_NOT_FOUND, "E_QUEUE_NOT_FOUND"},
      {E_QUEUE_ITEM_MARKED, "E_QUEUE_ITEM_MARKED"},
  };
  // The first match wins, so of two entries with equal codes only the earlier name is returned.
  for (const Known& known : kKnown) {
    if (known.code == status) return known.name;
  }
  // "0x", eight digits and the terminator take 11 bytes, so 16 suffice.
  char text[16];
  // %X expects an unsigned int, hence the cast.
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(status));
  return text;
}

}  // namespace prioq::tools
