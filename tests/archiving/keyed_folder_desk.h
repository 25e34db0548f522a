// A desk for tests of the engine: a folder of the test's own, made before
// each test and removed after it, and the keystream of the test's Key.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "archive/keyed_transform.h"
#include "tests/support/test_folder.h"

class KeyedFolderDesk : public ::testing::Test {
 protected:
  explicit KeyedFolderDesk(std::string key) : keyText_(std::move(key)) {}

  // A fixture with more to set up calls this first, and returns when it
  // failed (HasFatalFailure).
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(MakeTestFolder(&folder_, &error)) << error;
    ASSERT_TRUE(
        PrepareKeystream(&key_, reinterpret_cast<const unsigned char*>(keyText_.data()), keyText_.size()));
  }
  void TearDown() override { RemoveTestFolder(folder_); }

  TestFolder folder_;
  Keystream key_ = {};

 private:
  std::string keyText_;
};
