// A file written as bytes through a C runtime file descriptor, on both platforms.
#pragma once

#include "platform/platform.h"

class DescriptorFile : public OutputFile {
 public:
  explicit DescriptorFile(int fd) : fd_(fd) {}
  ~DescriptorFile() override { close(); }
  DescriptorFile(const DescriptorFile&) = delete;
  DescriptorFile& operator=(const DescriptorFile&) = delete;

  int write(const char* data, size_t size) override;
  int truncate(uint64_t size) override;
  int flush_to_disk() override;
  int close() override;

 private:
  int fd_;
};
