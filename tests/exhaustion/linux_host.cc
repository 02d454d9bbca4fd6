// A Linux host that limits its own address space, loads libprioq.so at run
// time and runs the exhaustion check. It is built twice: linked without
// libstdc++, as a C, libc++, Rust or Python host is, and linked with it, as a
// g++-built host is. The library must answer E_OUTOFMEMORY to both.
//
//   exhaustion_host LIBRARY MEBIBYTES
//
// Exit status: 0 when every check passed, 1 when one failed, 2 when the run
// could not be set up.

#include <dlfcn.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include "exhaustion/exhaustion_check.h"

namespace {

void Write(const char* text) {
  size_t length = 0;
  while (text[length] != '\0') ++length;
  while (length > 0) {
    const ssize_t written = write(STDOUT_FILENO, text, length);
    if (written <= 0) return;
    text += written;
    length -= static_cast<size_t>(written);
  }
}

std::uint32_t Milliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint32_t>(now.tv_sec) * 1000u +
         static_cast<std::uint32_t>(now.tv_nsec / 1000000);
}

// A decimal number of mebibytes, or 0 if `text` is not one.
rlim_t ParseMebibytes(const char* text) {
  rlim_t mebibytes = 0;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9' || mebibytes > (rlim_t{1} << 40)) return 0;
    mebibytes = mebibytes * 10 + static_cast<rlim_t>(*text - '0');
  }
  return mebibytes;
}

int SetUpFailed(const char* what, const char* detail) {
  Write("exhaustion host: ");
  Write(what);
  if (detail != nullptr) {
    Write(": ");
    Write(detail);
  }
  Write("\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const rlim_t mebibytes = argc == 3 ? ParseMebibytes(argv[2]) : 0;
  if (mebibytes == 0) return SetUpFailed("usage: exhaustion_host LIBRARY MEBIBYTES", nullptr);

  // The premise of the run: whether libstdc++ is in the process before the
  // library brings it in decides where its thread-local data comes from.
  const bool hasLibstdcxx = dlopen("libstdc++.so.6", RTLD_LAZY | RTLD_NOLOAD) != nullptr;
  if (hasLibstdcxx != (PRIOQ_HOST_LINKS_LIBSTDCXX != 0)) {
    return SetUpFailed(hasLibstdcxx ? "libstdc++ is loaded, but this host must not link it"
                                    : "libstdc++ is not loaded, but this host must link it",
                       nullptr);
  }

  const rlim_t bytes = mebibytes << 20;
  rlimit limit{};
  getrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = limit.rlim_max < bytes ? limit.rlim_max : bytes;
  if (setrlimit(RLIMIT_AS, &limit) != 0) return SetUpFailed("setrlimit(RLIMIT_AS) failed", nullptr);

  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return SetUpFailed("cannot load the library", dlerror());
  prioq::testing::ExhaustionHost host{};
  host.createQueue = reinterpret_cast<PFN_CREATE_QUEUE>(dlsym(library, "CreateQueue"));
  host.deleteQueue = reinterpret_cast<PFN_DELETE_QUEUE>(dlsym(library, "DeleteQueue"));
  if (host.createQueue == nullptr || host.deleteQueue == nullptr) {
    return SetUpFailed("the library lacks CreateQueue or DeleteQueue", nullptr);
  }
  host.write = &Write;
  host.milliseconds = &Milliseconds;

  Write(hasLibstdcxx ? "host linked with libstdc++" : "host linked without libstdc++");
  Write(", address space limited to ");
  Write(argv[2]);
  Write(" MiB\n");
  prioq::testing::ExhaustionCheck check(host);
  return check.Run() == 0 ? 0 : 1;
}
