// The stand-in of icacls, which Wine has only as a stub that fails: it takes the arguments and
// succeeds, as Windows' icacls does for an administrator, so that what comes after it can be tried.
#include <cstdio>

int main(int argc, char**) {
  std::printf(
      "processed file: (%d arguments)\r\nSuccessfully processed 1 files; Failed processing "
      "0 files\r\n",
      argc - 1);
  return 0;
}
