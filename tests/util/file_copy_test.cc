#include "util/file_copy.h"

#include <filesystem>

#include "support/unit_test.h"

namespace {

class CopyFileTest : public UnitTest {};

TEST_F(CopyFileTest, LineEndsBecomeCrLfAndCrLfStays) {
  write_file("source.txt", "one\ntwo\r\nthree");
  EXPECT_TRUE(copy_file("source.txt", "copy.txt"));
  EXPECT_EQ(read_file("copy.txt"), "one\r\ntwo\r\nthree");
  EXPECT_TRUE(log_lines().empty());
}

TEST_F(CopyFileTest, PathsWithBackslashesReachTheirFolders) {
  std::filesystem::create_directories("tmp_env/sub");
  write_file("tmp_env/sub/a.properties", "k=v\n");
  EXPECT_TRUE(copy_file("tmp_env\\sub\\a.properties", "tmp_env\\b.properties"));
  EXPECT_EQ(read_file("tmp_env/b.properties"), "k=v\r\n");
}

TEST_F(CopyFileTest, EmptySourceIsACompleteCopy) {
  write_file("empty.txt", "");
  write_file("copy.txt", "old content");
  EXPECT_TRUE(copy_file("empty.txt", "copy.txt"));
  EXPECT_TRUE(exists("copy.txt"));
  EXPECT_EQ(read_file("copy.txt"), "");
  EXPECT_TRUE(log_lines().empty());
}

TEST_F(CopyFileTest, MissingSourceLeavesAnEmptyDestination) {
  EXPECT_FALSE(copy_file("missing.txt", "copy.txt"));
  EXPECT_EQ(log_lines(),
            std::vector<std::string>{" ERROR: [openv check ] Source file open error:missing.txt"
                                     "(rdstate: good()=0, eof()=0, fail()=1, bad()=0)"
                                     "(errno:2 No such file or directory)"});
  EXPECT_TRUE(exists("copy.txt"));
}

TEST_F(CopyFileTest, DestinationInAMissingFolder) {
  write_file("source.txt", "x");
  EXPECT_FALSE(copy_file("source.txt", "nowhere\\copy.txt"));
  EXPECT_EQ(log_lines(), std::vector<std::string>{
                             " ERROR: [openv check ] Destination file open error:nowhere\\copy.txt"
                             "(rdstate: good()=0, eof()=0, fail()=1, bad()=0)"
                             "(errno:2 No such file or directory)"});
}

}  // namespace
