// A PNG written row by row with libpng, so a picture taller than any image
// that fits in memory can be saved. Rows are 32-bit pixels as QImage's
// Format_RGB32 holds them; the file stores RGB.
#pragma once

#include <cstdio>
#include <string>

class PngWriter {
 public:
  PngWriter() = default;
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;
  ~PngWriter();

  // path as net/native_file.h takes it.
  bool Open(const std::string& path, int width, int height);
  bool WriteRow(const unsigned char* row);
  // Ends the file; false when anything failed on the way.
  bool Close();

 private:
  void Release();

  std::FILE* file_ = nullptr;
  void* png_ = nullptr;   // png_structp
  void* info_ = nullptr;  // png_infop
  bool failed_ = false;
};
