// The run-time loader of prioq_loader.hpp, Library: loading by path, its
// queues keeping it loaded, and its failures, each naming the file and the
// system's reason (no such file, a library without the functions).

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "prioq_loader.hpp"

namespace prioq::testing {
namespace {

// A file beside this program.
std::string Beside(const std::string& name) {
  const std::string library = LibraryBesideProgram();
  return library.substr(0, library.find_last_of("/\\") + 1) + name;
}

TEST(LibraryTest, LoadsTheLibraryAndKeepsItLoadedForItsQueues) {
  Queue queue;
  {
    const Library library = Library::Load(LibraryBesideProgram());
    ASSERT_TRUE(library) << library.error();
    EXPECT_TRUE(library.error().empty());
    EXPECT_EQ(library.path(), LibraryBesideProgram());
    EXPECT_NE(library.createFunction(), nullptr);
    EXPECT_NE(library.deleteFunction(), nullptr);
    auto [status, created] = library.CreateQueue();
    ASSERT_EQ(status, S_OK);
    queue = std::move(created);
  }
  // The Library is gone; the queue still works and is deleted through it.
  ASSERT_EQ(queue.Push(1, 11, 0), S_OK);
  EXPECT_EQ(queue.Pop().value, 11u);
  EXPECT_EQ(queue.Delete(), S_OK);
}

TEST(LibraryTest, NamesTheFileAndTheSystemsReasonWhenThereIsNoSuchFile) {
  const std::string path = Beside("no-such-prioq-library");
  const Library library = Library::Load(path);
  EXPECT_FALSE(library);
  EXPECT_EQ(library.createFunction(), nullptr);
  const std::string& error = library.error();
  EXPECT_EQ(error.rfind("cannot load " + path + ": ", 0), 0u) << error;
#if defined(_WIN32)
  EXPECT_NE(error.find("(error 126)"), std::string::npos) << error;  // module not found
#else
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
#endif
}

TEST(LibraryTest, NamesTheMissingFunctionOfALibraryWithoutThem) {
  const std::string path = Beside(PRIOQ_NO_FUNCTIONS_LIBRARY);
  const Library library = Library::Load(path);
  EXPECT_FALSE(library);
  const std::string& error = library.error();
  EXPECT_EQ(error.rfind(path + " has no function CreateQueue: ", 0), 0u) << error;
#if defined(_WIN32)
  EXPECT_NE(error.find("(error 127)"), std::string::npos) << error;  // procedure not found
#else
  EXPECT_NE(error.find("undefined symbol: CreateQueue"), std::string::npos) << error;
#endif
}

TEST(LibraryTest, AnEmptyLibraryHasNothingLoaded) {
  const Library library;
  EXPECT_FALSE(library);
  EXPECT_TRUE(library.error().empty());
  EXPECT_EQ(library.deleteFunction(), nullptr);
}

}  // namespace
}  // namespace prioq::testing
