// Build tool: writes the icon drawn in icon_art.h as a Windows .ico file with
// three images: 32 x 32 in 2 colours, 32 x 32 and 16 x 16 in 16 colours.
// Usage: make_ico OUT.ico
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "resources/icon_art.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

struct Image {
  int size;
  int bits;  // 1 or 4
  const char* const* rows;
};

// The palette index of one pixel; transparent pixels are 0 under a set mask bit.
int Index(const Image& image, int x, int y) {
  const char c = image.rows[y][x];
  // In 1-bit images, 'o' selects palette entry 1 (white). Both '#' and '.' select 0; '.' is made
  // transparent by its mask bit.
  if (image.bits == 1) return c == 'o' ? 1 : 0;
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// Rounds each row up to a whole number of 32-bit words. For example, 16 pixels at 4 bits gives 8
// bytes, and a 16-pixel mask row gives 4 bytes rather than 2.
int RowBytes(int pixels, int bits) { return (pixels * bits + 31) / 32 * 4; }

// A device-independent bitmap as icons store it: header with double height,
// palette, colour rows bottom-up, then the transparency mask bottom-up.
Bytes Dib(const Image& image) {
  const int n = image.size;
  const int colourRow = RowBytes(n, image.bits);
  const int maskRow = RowBytes(n, 1);
  Bytes b;
  Put32(b, 40);
  Put32(b, n);
  // The height counts the colour rows and the mask rows together.
  Put32(b, 2 * n);
  Put16(b, 1);
  Put16(b, image.bits);
  Put32(b, 0);  // uncompressed
  // Example: 32 x 32 at 4 bits is (16 + 4) * 32 = 640 bytes. With the 40-byte header and a 64-byte
  // palette, the whole image is 744 bytes.
  Put32(b, (colourRow + maskRow) * n);
  for (int i = 0; i < 4; ++i) Put32(b, 0);
  for (int i = 0; i < (1 << image.bits); ++i) {
    const uint32_t rgb = image.bits == 1 ? (i ? 0xFFFFFF : 0) : zelvanor::icon::kPalette16[i];
    b.push_back(rgb & 0xFF);
    b.push_back((rgb >> 8) & 0xFF);
    b.push_back((rgb >> 16) & 0xFF);
    b.push_back(0);
  }
  for (int y = n - 1; y >= 0; --y) {
    Bytes row(colourRow, 0);
    for (int x = 0; x < n; ++x) {
      const int bit = x * image.bits;
      // Packs from the most significant bits. At 4 bits, x = 0 shifts by 4 (high nibble) and x = 1
      // by 0. At 1 bit, x = 0 shifts by 7.
      row[bit / 8] |= Index(image, x, y) << (8 - image.bits - bit % 8);
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  for (int y = n - 1; y >= 0; --y) {
    Bytes row(maskRow, 0);
    for (int x = 0; x < n; ++x) {
      if (image.rows[y][x] == '.') row[x / 8] |= 0x80 >> (x % 8);
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

// Runs before `Dib`, which reads exactly `size` characters of each row. A short row would
// otherwise be read past its end.
bool WellFormed(const Image& image) {
  for (int y = 0; y < image.size; ++y) {
    if (std::strlen(image.rows[y]) != static_cast<size_t>(image.size)) return false;
    for (int x = 0; x < image.size; ++x) {
      const char c = image.rows[y][x];
      const bool ok =
          c == '.' || (image.bits == 1 ? c == '#' || c == 'o'
                                       : (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
      if (!ok) return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zelvanor::icon;
  if (argc != 2) {
    std::fputs("usage: make_ico OUT.ico\n", stderr);
    return 2;
  }
  const Image images[] = {{32, 1, kMono32}, {32, 4, kColour32}, {16, 4, kColour16}};
  static_assert(std::size(kMono32) == 32 && std::size(kColour32) == 32 &&
                std::size(kColour16) == 16);
  Bytes file;
  // The header holds a reserved zero, type 1 for an icon, and the image count. It is followed by
  // one 16-byte directory entry per image.
  Put16(file, 0);
  Put16(file, 1);  // icon
  Put16(file, std::size(images));
  std::vector<Bytes> dibs;
  // The image data starts after the 6-byte header and 3 entries, at 54. The images, of 304, 744
  // and 296 bytes, then sit at offsets 54, 358 and 1102.
  uint32_t offset = 6 + 16 * std::size(images);
  for (const Image& image : images) {
    if (!WellFormed(image)) {
      std::fprintf(stderr, "make_ico: the %dx%d image in %d bits has a bad row\n", image.size,
                   image.size, image.bits);
      return 1;
    }
    dibs.push_back(Dib(image));
    file.push_back(image.size);
    file.push_back(image.size);
    file.push_back(1 << image.bits);  // colours
    file.push_back(0);
    Put16(file, 1);  // planes
    Put16(file, image.bits);
    Put32(file, dibs.back().size());
    Put32(file, offset);
    offset += dibs.back().size();
  }
  for (const Bytes& dib : dibs) file.insert(file.end(), dib.begin(), dib.end());

  const std::string out = argv[1];
  std::FILE* f = std::fopen(out.c_str(), "wb");
  const bool ok = f && std::fwrite(file.data(), 1, file.size(), f) == file.size();
  // `fclose` is skipped when `fopen` failed. On any failure, the partly written file is removed so
  // no truncated icon is left behind.
  if (!f || std::fclose(f) != 0 || !ok) {
    std::perror(("make_ico: cannot write " + out).c_str());
    std::remove(out.c_str());
    return 1;
  }
  return 0;
}
