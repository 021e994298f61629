#include "player/png_writer.h"

#include <png.h>

#include "net/native_file.h"

// libpng reports errors by longjmp to the setjmp of the calling function.
// Every function here that calls libpng sets its own jump point and holds no
// object with a destructor, so the jump skips nothing.

PngWriter::~PngWriter() { Release(); }

void PngWriter::Release() {
  if (png_ != nullptr) {
    png_structp png = static_cast<png_structp>(png_);
    png_infop info = static_cast<png_infop>(info_);
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  }
  png_ = info_ = nullptr;
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

bool PngWriter::Open(const std::string& path, int width, int height) {
  file_ = OpenNativeFile(path, "wb");
  if (file_ == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_ = png;
  if (png == nullptr) return failed_ = true, false;
  png_infop info = png_create_info_struct(png);
  info_ = info;
  if (info == nullptr) return failed_ = true, false;
  if (setjmp(png_jmpbuf(png))) return failed_ = true, false;
  png_init_io(png, file_);
  png_set_IHDR(png,
               info,
               static_cast<png_uint_32>(width),
               static_cast<png_uint_32>(height),
               8,
               PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 6);
  png_write_info(png, info);
  // QImage's RGB32 is 0xffRRGGBB per pixel: B, G, R, X in little-endian memory.
  png_set_bgr(png);
  png_set_filler(png, 0, PNG_FILLER_AFTER);
  return true;
}

bool PngWriter::WriteRow(const unsigned char* row) {
  if (failed_ || png_ == nullptr) return false;
  png_structp png = static_cast<png_structp>(png_);
  if (setjmp(png_jmpbuf(png))) return failed_ = true, false;
  png_write_row(png, const_cast<png_bytep>(row));
  return true;
}

bool PngWriter::Close() {
  if (!failed_ && png_ != nullptr) {
    png_structp png = static_cast<png_structp>(png_);
    if (setjmp(png_jmpbuf(png))) {
      failed_ = true;
    } else {
      png_write_end(png, nullptr);
    }
  }
  bool ok = !failed_ && png_ != nullptr;
  if (file_ != nullptr && std::fflush(file_) != 0) ok = false;
  if (file_ != nullptr && std::fclose(file_) != 0) ok = false;
  file_ = nullptr;
  Release();
  return ok;
}
