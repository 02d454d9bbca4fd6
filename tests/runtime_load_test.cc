// A host as customers write one: it loads the built library by file name at
// run time, looks up the two entry points by their plain names and drives a
// queue through the interface alone. It does not link the library.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prioq.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace {

// The platform's loader, behind four calls.
#if defined(_WIN32)
std::string ProgramPath() {
  char path[MAX_PATH];
  // A null module means the running program. The call returns 0 on failure, which makes the string
  // empty.
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::string(path, length);
}
void* OpenLibrary(const char* name) {
  return reinterpret_cast<void*>(LoadLibraryA(name));
}
void* FindSymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}
void CloseLibrary(void* library) {
  FreeLibrary(static_cast<HMODULE>(library));
}
std::string LoadError() {
  return "error " + std::to_string(GetLastError());
}
#else
std::string ProgramPath() {
  char path[4096];
  // readlink adds no terminating null, so the string is built from the returned length; -1 on
  // failure gives an empty path.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}
void* OpenLibrary(const char* name) {
  // RTLD_NOW resolves the symbols at load time, so a missing one fails here and not in a later
  // call. RTLD_LOCAL keeps them reachable through this handle only.
  return dlopen(name, RTLD_NOW | RTLD_LOCAL);
}
void* FindSymbol(void* library, const char* name) {
  return dlsym(library, name);
}
void CloseLibrary(void* library) {
  dlclose(library);
}
std::string LoadError() {
  // dlerror returns null when no error is pending, so call this only right after a failed loader
  // call.
  return dlerror();
}
#endif

// The library built beside this program.
std::string LibraryPath() {
  const std::string program = ProgramPath();
  // Both separators are searched, so one lookup serves both platforms. A program at /a/b/test
  // gives /a/b/ plus the library name; with no separator the current directory is used.
  const std::size_t slash = program.find_last_of("/\\");
  return (slash == std::string::npos ? std::string(".") : program.substr(0, slash)) + "/" +
         PRIOQ_LIBRARY_NAME;
}

class RuntimeLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    library_ = OpenLibrary(LibraryPath().c_str());
    // GoogleTest evaluates the streamed message only when the assertion fails, so LoadError runs
    // only after a failed load.
    ASSERT_NE(library_, nullptr) << LoadError();
    create_ = reinterpret_cast<PFN_CREATE_QUEUE>(FindSymbol(library_, "CreateQueue"));
    delete_ = reinterpret_cast<PFN_DELETE_QUEUE>(FindSymbol(library_, "DeleteQueue"));
    ASSERT_NE(create_, nullptr);
    ASSERT_NE(delete_, nullptr);
  }
  void TearDown() override {
    // TearDown also runs after a fatal failure in SetUp, when the handle may still be null.
    if (library_ != nullptr) CloseLibrary(library_);
  }

  // Must stay loaded until the test has deleted its queue, whose code lives in the library.
  void* library_ = nullptr;
  PFN_CREATE_QUEUE create_ = nullptr;
  PFN_DELETE_QUEUE delete_ = nullptr;
};

TEST_F(RuntimeLoadTest, DrivesAQueueThroughTheInterface) {
  CQueue* queue = nullptr;
  ASSERT_EQ(create_(&queue), S_OK);
  ASSERT_NE(queue, nullptr);
  EXPECT_EQ(create_(nullptr), E_INVALIDARG);

  EXPECT_TRUE(queue->IsEmpty());
  EXPECT_EQ(queue->Push(1, 100, 1), S_OK);
  EXPECT_EQ(queue->Push(2, 200, 3), S_OK);
  EXPECT_EQ(queue->Push(3, 300, 2), S_OK);
  EXPECT_EQ(queue->Push(4, 400, 2), S_OK);
  queue->SetMaxSize(4);
  EXPECT_EQ(queue->GetMaxSize(), 4u);
  // Four entries meet a limit of four, so even the highest priority is refused.
  EXPECT_EQ(queue->Push(5, 500, 9), E_QUEUE_FULL);

  std::uint32_t value = 0;
  EXPECT_EQ(queue->MarkNext(&value), S_OK);
  EXPECT_EQ(value, 200u);
  EXPECT_EQ(queue->PopByKeyIfUnmarked(2, &value), E_QUEUE_ITEM_MARKED);
  // Skips the marked head, 200, and takes 300 before 400: equal priorities, but 300 was pushed
  // first.
  EXPECT_EQ(queue->PopNextUnmarked(&value), S_OK);
  EXPECT_EQ(value, 300u);
  EXPECT_EQ(queue->RemoveByValue(200), S_OK);
  EXPECT_EQ(queue->PopByKey(1, &value), S_OK);
  EXPECT_EQ(value, 100u);
  queue->Close();
  // Only 400 is left under a limit of four, so the refusal can come only from Close.
  EXPECT_EQ(queue->Push(6, 600, 0), E_UNEXPECTED);
  EXPECT_EQ(queue->Pop(&value), S_OK);
  EXPECT_EQ(value, 400u);
  EXPECT_EQ(queue->Pop(&value), E_QUEUE_EMPTY);
  EXPECT_TRUE(queue->IsEmpty());

  EXPECT_EQ(delete_(queue), S_OK);
  EXPECT_EQ(delete_(nullptr), E_INVALIDARG);
}

}  // namespace
