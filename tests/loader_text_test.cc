// The loader's failure text on Windows: the system's message for a file
// that is no DLL (error 193) has an insert for the file, "%1", which
// prioq::Library fills with the path instead of showing it literally.
// (Wine's text is "Bad EXE format for %1.", Windows' "%1 is not a valid
// Win32 application.")

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "prioq_loader.hpp"

namespace {

TEST(LoaderTextTest, TheInsertOfASystemMessageIsFilledWithThePath) {
  const std::string path = prioq::LibraryBesideProgram() + ".not-a-dll.dll";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("this file is text, not a DLL\n", file);
  std::fclose(file);

  const prioq::Library library = prioq::Library::Load(path);
  std::remove(path.c_str());
  ASSERT_FALSE(library);
  const std::string error = library.error();
  EXPECT_EQ(error.find("%1"), std::string::npos) << error;
  EXPECT_NE(error.find("(error 193)"), std::string::npos) << error;
  // The path appears twice: where the text names the file, and in front.
  const std::size_t first = error.find(path);
  ASSERT_NE(first, std::string::npos) << error;
  EXPECT_NE(error.find(path, first + path.size()), std::string::npos) << error;
}

TEST(LoaderTextTest, WithoutASubjectTheInsertNamesTheFile) {
  const std::string text = prioq::detail::SystemErrorText(193);
  EXPECT_EQ(text.find("%1"), std::string::npos) << text;
  EXPECT_NE(text.find("the file"), std::string::npos) << text;
  EXPECT_NE(text.find("(error 193)"), std::string::npos) << text;
}

}  // namespace
