// Names of the status codes the library returns, for printing.

#ifndef PRIOQ_TOOLS_STATUS_NAMES_H_
#define PRIOQ_TOOLS_STATUS_NAMES_H_

#include <string>

#include "prioq.h"

namespace prioq::tools {

// "S_OK", "E_QUEUE_EMPTY", ...; an unknown code as "0x%08X".
std::string StatusName(HRESULT status);

}  // namespace prioq::tools

#endif  // PRIOQ_TOOLS_STATUS_NAMES_H_
