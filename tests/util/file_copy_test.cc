/*
 * Tests copy_file and remove_temporary_file in the fixture's fresh folder, reading the result back
 * through the fixture's log. copy_file turns each line end into CR LF, takes backslash paths, and
 * on a failed open logs one ERROR that names the path, the stream's state bits and errno.
 * remove_temporary_file counts a file already gone as removed, and names one that stays in a WARN.
 */
#include "util/file_copy.h"

#include <filesystem>

#include "log/log.h"
#include "support/unit_test.h"

namespace {

class CopyFileTest : public UnitTest {};

TEST_F(CopyFileTest, LineEndsBecomeCrLfAndCrLfStays) {
  // The lone LF becomes CR LF, the CR LF already there is not doubled, and "three", which has no
  // line end, gets none added.
  write_file("source.txt", "one\ntwo\r\nthree");
  EXPECT_TRUE(copy_file("source.txt", "copy.txt"));
  EXPECT_EQ(read_file("copy.txt"), "one\r\ntwo\r\nthree");
  EXPECT_TRUE(log_lines().empty());
}

TEST_F(CopyFileTest, PathsWithBackslashesReachTheirFolders) {
  std::filesystem::create_directories("tmp_env/sub");
  write_file("tmp_env/sub/a.properties", "k=v\n");
  // The file was written under slash paths, so the backslashes in both arguments are read as
  // folder separators.
  EXPECT_TRUE(copy_file("tmp_env\\sub\\a.properties", "tmp_env\\b.properties"));
  EXPECT_EQ(read_file("tmp_env/b.properties"), "k=v\r\n");
}

TEST_F(CopyFileTest, EmptySourceIsACompleteCopy) {
  write_file("empty.txt", "");
  // The destination already holds "old content", so the empty result shows that it is truncated,
  // not left as it was.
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
  // The destination file is there although the source never opened, so a failed copy still leaves
  // it behind.
  EXPECT_TRUE(exists("copy.txt"));
}

TEST_F(CopyFileTest, DestinationInAMissingFolder) {
  write_file("source.txt", "x");
  // The folder "nowhere" does not exist, so opening the destination fails with errno 2.
  EXPECT_FALSE(copy_file("source.txt", "nowhere\\copy.txt"));
  EXPECT_EQ(log_lines(), std::vector<std::string>{
                             " ERROR: [openv check ] Destination file open error:nowhere\\copy.txt"
                             "(rdstate: good()=0, eof()=0, fail()=1, bad()=0)"
                             "(errno:2 No such file or directory)"});
}

// A temporary file goes, or one already gone counts as gone; one that stays is named in a WARN.
TEST_F(CopyFileTest, ATemporaryFileThatStaysIsNamed) {
  write_file("leftover.tmp", "x");
  EXPECT_TRUE(remove_temporary_file("leftover.tmp", openv_check));
  EXPECT_FALSE(exists("leftover.tmp"));
  EXPECT_TRUE(remove_temporary_file("leftover.tmp", openv_check));
  EXPECT_TRUE(log_lines().empty());
  std::filesystem::create_directory("folder.tmp");  // a folder that holds a file stays
  write_file("folder.tmp/inside", "x");
  EXPECT_FALSE(remove_temporary_file("folder.tmp", openv_check));
  ASSERT_EQ(log_lines().size(), 1u);
  // Only the start of the WARN is compared, since the errno number and its text follow it.
  EXPECT_EQ(log_lines()[0].rfind(" WARN : [openv check ] 一時ファイルを削除できなかった。"
                                 "(folder.tmp)(errno:",
                                 0),
            0u);
}

}  // namespace
