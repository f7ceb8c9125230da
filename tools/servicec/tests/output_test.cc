/*
 * Exercises writing and checking of generated files on a real directory tree, and the Base64
 * encoder. The fixture gives each test its own root under the temporary directory, and the tests
 * place stray or edited files there before calling the output functions with the same two-file
 * set.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "output.h"

namespace servicec {
namespace {

namespace fs = std::filesystem;

class Outputs : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test name in the path keeps tests of this fixture apart. Removing the root first clears
    // what an interrupted run may have left.
    root_ = fs::temp_directory_path() /
            ("servicec-output-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  void put(const std::string& path, const std::string& text) const {
    fs::create_directories((root_ / path).parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // test reads it.
    std::ofstream(root_ / path) << text;
  }

  fs::path root_;
  const OutputSet files_{{"src/tavix-api/a.ts", "a\n"}, {"server/generated/t.json", "{}\n"}};
};

TEST_F(Outputs, WrittenFilesPassTheCheck) {
  std::string error;
  ASSERT_TRUE(write_outputs(files_, root_.string(), error)) << error;
  std::vector<std::string> differences;
  EXPECT_TRUE(check_outputs(files_, root_.string(), differences));
  EXPECT_TRUE(differences.empty());
}

TEST_F(Outputs, CheckListsMissingChangedAndExtraFiles) {
  put("src/tavix-api/a.ts", "edited\n");
  put("src/tavix-api/old.ts", "x\n");
  put("src/other/kept.ts", "not generated\n");
  std::vector<std::string> differences;
  EXPECT_FALSE(check_outputs(files_, root_.string(), differences));
  // The whole list is compared, so its order counts too. The file in src/other is absent because
  // the set generates nothing into that directory.
  EXPECT_EQ(differences,
            (std::vector<std::string>{"missing server/generated/t.json", "differs src/tavix-api/a.ts",
                                      "not generated src/tavix-api/old.ts"}));
}

TEST_F(Outputs, WritingRemovesStaleGeneratedFilesOnly) {
  put("src/tavix-api/old.ts", "x\n");
  put("src/other/kept.ts", "not generated\n");
  std::string error;
  ASSERT_TRUE(write_outputs(files_, root_.string(), error)) << error;
  EXPECT_FALSE(fs::exists(root_ / "src/tavix-api/old.ts"));
  EXPECT_TRUE(fs::exists(root_ / "src/other/kept.ts"));
}

// Lengths 1, 2 and 3 need two, one and no padding characters. The last case adds bytes above 127
// and the digit '/'.
TEST(Base64, EncodesEveryTailLength) {
  EXPECT_EQ(base64({}), "");
  EXPECT_EQ(base64({'f'}), "Zg==");
  EXPECT_EQ(base64({'f', 'o'}), "Zm8=");
  EXPECT_EQ(base64({'f', 'o', 'o'}), "Zm9v");
  EXPECT_EQ(base64({0xFF, 0xFE, 0xFD, 0x00}), "//79AA==");
}

}  // namespace
}  // namespace servicec
