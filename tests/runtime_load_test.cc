// A host as customers write one: it loads the built library by file name at
// run time, looks up the two entry points by their plain names and drives a
// queue through the interface alone. It does not link the library.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <vector>

#include "prioq.h"

namespace {

class RuntimeLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    library_ = dlopen(PRIOQ_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    create_ = reinterpret_cast<PFN_CREATE_QUEUE>(dlsym(library_, "CreateQueue"));
    delete_ = reinterpret_cast<PFN_DELETE_QUEUE>(dlsym(library_, "DeleteQueue"));
    ASSERT_NE(create_, nullptr);
    ASSERT_NE(delete_, nullptr);
  }
  void TearDown() override {
    if (library_ != nullptr) dlclose(library_);
  }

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
  EXPECT_EQ(queue->Push(5, 500, 9), E_QUEUE_FULL);

  std::uint32_t value = 0;
  EXPECT_EQ(queue->MarkNext(&value), S_OK);
  EXPECT_EQ(value, 200u);
  EXPECT_EQ(queue->PopByKeyIfUnmarked(2, &value), E_QUEUE_ITEM_MARKED);
  EXPECT_EQ(queue->PopNextUnmarked(&value), S_OK);
  EXPECT_EQ(value, 300u);
  EXPECT_EQ(queue->RemoveByValue(200), S_OK);
  EXPECT_EQ(queue->PopByKey(1, &value), S_OK);
  EXPECT_EQ(value, 100u);
  queue->Close();
  EXPECT_EQ(queue->Push(6, 600, 0), E_UNEXPECTED);
  EXPECT_EQ(queue->Pop(&value), S_OK);
  EXPECT_EQ(value, 400u);
  EXPECT_EQ(queue->Pop(&value), E_QUEUE_EMPTY);
  EXPECT_TRUE(queue->IsEmpty());

  EXPECT_EQ(delete_(queue), S_OK);
  EXPECT_EQ(delete_(nullptr), E_INVALIDARG);
}

}  // namespace
