// Builds the program's icon files from the XPM pictures in resources/:
//   icon_tool SRC_DIR OUT_DIR
// reads icon-32.xpm, icon-16.xpm (16 colours) and icon-32-mono.xpm (black and
// white) and writes OUT_DIR/icon_data.cpp (the window icon's pixels),
// zelvanor-32.png and zelvanor-16.png (the desktop's icons) and zelvanor.ico
// (the Windows icon group: 32 x 32 in 2 colours, 32 x 32 and 16 x 16 in 16).
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Each pixel (x, y) sits at index y * width + x, which is how Png and IcoImage find it; a "None"
// colour is stored as 0, so transparent pixels also read as black.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;  // row by row from the top; alpha 0 or 255
};

// Returns the error rather than throwing it, so callers write "throw Bad(...)"; main prints its
// text after "icon_tool: ".
std::runtime_error Bad(const std::string& file, const std::string& what) {
  return std::runtime_error(file + ": " + what);
}

// The subset of XPM that the pictures use: one character per pixel, colours
// given as "c #RRGGBB" or "c None".
Image ReadXpm(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw Bad(path, "cannot read");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> strings;
  bool inComment = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (inComment) {
      // The ++i and the loop's own ++i together step past both characters of the marker.
      if (text.compare(i, 2, "*/") == 0) inComment = false, ++i;
    } else if (text.compare(i, 2, "/*") == 0) {
      inComment = true, ++i;
    } else if (text[i] == '"') {
      const size_t end = text.find('"', i + 1);
      if (end == std::string::npos) throw Bad(path, "unterminated string");
      strings.push_back(text.substr(i + 1, end - i - 1));
      i = end;
    }
  }
  if (strings.empty()) throw Bad(path, "no XPM data");
  Image img;
  int colours = 0, perPixel = 0;
  std::istringstream head(strings[0]);
  // Only the first four numbers are read, so any words after them in the header are ignored.
  if (!(head >> img.width >> img.height >> colours >> perPixel) || perPixel != 1 ||
      img.width <= 0 || img.height <= 0 || colours <= 0) {
    throw Bad(path, "header must be \"WIDTH HEIGHT COLOURS 1\"");
  }
  // The strings must be exactly the header, the colour lines and the rows: a 32 x 32 picture with
  // 16 colours needs 1 + 16 + 32 = 49; any extension strings after the rows are refused.
  if (strings.size() != static_cast<size_t>(1 + colours + img.height)) {
    throw Bad(path, "expected " + std::to_string(colours) + " colours and " +
                        std::to_string(img.height) + " rows");
  }
  std::map<char, uint32_t> palette;
  for (int c = 1; c <= colours; ++c) {
    const std::string& s = strings[c];
    // The first character is the pixel key and only the first word pair after it is read; a later
    // line with the same key replaces the earlier colour.
    std::istringstream line(s.substr(1));
    std::string key, value;
    line >> key >> value;
    if (s.empty() || key != "c") throw Bad(path, "colour line '" + s + "' needs a c value");
    if (value == "None") {
      palette[s[0]] = 0;
    } else if (value.size() == 7 && value[0] == '#') {
      // Example: "#C0C0C0" becomes 0xFFC0C0C0; a value std::stoul cannot read throws, which main
      // reports like any other error.
      palette[s[0]] = 0xFF000000u | static_cast<uint32_t>(std::stoul(value.substr(1), nullptr, 16));
    } else {
      throw Bad(path, "colour '" + value + "' is neither None nor #RRGGBB");
    }
  }
  for (int y = 0; y < img.height; ++y) {
    const std::string& row = strings[1 + colours + y];
    if (row.size() != static_cast<size_t>(img.width)) {
      throw Bad(path,
                "row " + std::to_string(y) + " is not " + std::to_string(img.width) + " wide");
    }
    for (char ch : row) {
      const auto it = palette.find(ch);
      if (it == palette.end()) throw Bad(path, std::string("undefined colour '") + ch + "'");
      img.argb.push_back(it->second);
    }
  }
  return img;
}

// Put32 and Put16 write little-endian, as the ICO and DIB fields need; Put32Big writes big-endian
// for PNG.
void Put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
void Put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v));
  out.push_back(static_cast<char>(v >> 8));
}
void Put32Big(std::string& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i)));
}

uint32_t Crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : data) {
    crc ^= b;
    // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the constant is
    // XORed in only for a set bit, without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// An RGBA PNG; the pixel data goes into stored (uncompressed) deflate blocks,
// which keeps the writer small and is plenty for a few kilobytes.
std::string Png(const Image& img) {
  std::string raw;
  for (int y = 0; y < img.height; ++y) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < img.width; ++x) {
      const uint32_t p = img.argb[static_cast<size_t>(y * img.width + x)];
      // The shifts take red, green, blue and then alpha out of the ARGB word, giving the RGBA byte
      // order that IHDR declares.
      for (int shift : {16, 8, 0, 24}) raw.push_back(static_cast<char>(p >> shift));
    }
  }
  std::string z = {0x78, 0x01};
  // The Adler-32 sum of the raw bytes, which closes the zlib stream with b in the high half.
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) a = (a + c) % 65521, b = (b + a) % 65521;
  // A stored block holds at most 65535 bytes, so larger data is split; only the block that reaches
  // the end gets the final flag, and the length is followed by its ones' complement. Example: a 32
  // x 32 picture gives 32 * (1 + 128) = 4128 bytes, one final block.
  for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
    const size_t n = std::min<size_t>(65535, raw.size() - at);
    z.push_back(at + n == raw.size() ? 1 : 0);
    Put16(z, static_cast<uint32_t>(n));
    Put16(z, static_cast<uint32_t>(~n & 0xFFFF));
    z.append(raw, at, n);
    if (raw.empty()) break;
  }
  Put32Big(z, (b << 16) | a);

  std::string png = "\x89PNG\r\n\x1a\n";
  auto chunk = [&png](const char* type, const std::string& data) {
    Put32Big(png, static_cast<uint32_t>(data.size()));
    // The CRC covers the chunk type and data, not the length written before them.
    const std::string typed = type + data;
    png += typed;
    Put32Big(png, Crc32(typed));
  };
  std::string ihdr;
  Put32Big(ihdr, static_cast<uint32_t>(img.width));
  Put32Big(ihdr, static_cast<uint32_t>(img.height));
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter, no interlace
  chunk("IHDR", ihdr);
  chunk("IDAT", z);
  chunk("IEND", "");
  return png;
}

// The palettes of the classic icon formats.
constexpr std::array<uint32_t, 2> kTwoColours = {0x000000, 0xFFFFFF};
constexpr std::array<uint32_t, 16> kSixteenColours = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// One image of an icon group: a bottom-up DIB of double height holding the
// colour bits and then the transparency mask.
template <size_t N>
std::string IcoImage(const Image& img, const std::array<uint32_t, N>& palette, int bits,
                     const std::string& name) {
  // Each DIB row is padded to a multiple of 4 bytes. Example: 32 pixels at 4 bits gives 16 bytes
  // and its mask 4; 16 pixels at 4 bits gives 8, and the mask still 4.
  const int colourStride = ((img.width * bits + 31) / 32) * 4;
  const int maskStride = ((img.width + 31) / 32) * 4;
  std::string dib;
  Put32(dib, 40);
  Put32(dib, static_cast<uint32_t>(img.width));
  // The height is doubled because the DIB holds the colour rows and then the mask rows.
  Put32(dib, static_cast<uint32_t>(img.height * 2));
  Put16(dib, 1);
  Put16(dib, static_cast<uint32_t>(bits));
  Put32(dib, 0);
  Put32(dib, static_cast<uint32_t>((colourStride + maskStride) * img.height));
  for (int i = 0; i < 4; ++i) Put32(dib, 0);
  for (uint32_t c : palette) Put32(dib, c);  // 00RRGGBB is the order of RGBQUAD in memory
  std::string colour, mask;
  // DIB rows run bottom-up, so the last picture row is written first.
  for (int y = img.height - 1; y >= 0; --y) {
    std::string crow(static_cast<size_t>(colourStride), 0),
        mrow(static_cast<size_t>(maskStride), 0);
    for (int x = 0; x < img.width; ++x) {
      const uint32_t p = img.argb[static_cast<size_t>(y * img.width + x)];
      uint32_t index = 0;
      // A transparent pixel sets its mask bit (leftmost pixel in the high bit) and keeps colour
      // index 0; an opaque one must match a palette entry exactly or the file is named in the
      // error.
      if (p >> 24 == 0) {
        mrow[static_cast<size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
      } else {
        size_t i = 0;
        while (i < N && palette[i] != (p & 0xFFFFFF)) ++i;
        if (i == N) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "%06X", p & 0xFFFFFF);
          throw Bad(name, std::string("colour #") + hex + " is not in the " + std::to_string(N) +
                              "-colour palette");
        }
        index = static_cast<uint32_t>(i);
      }
      const int bit = x * bits;
      // Indices are packed from the high bit down. Example: at 4 bits, x = 3 is bit 12, so byte 1
      // with shift 8 - 4 - 4 = 0, the low nibble; at 1 bit, x = 0 shifts by 7.
      crow[static_cast<size_t>(bit / 8)] |= static_cast<char>(index << (8 - bits - bit % 8));
    }
    colour += crow;
    mask += mrow;
  }
  return dib + colour + mask;
}

// Each pair holds a finished DIB and its bit depth; pictures runs parallel and gives each entry
// its width and height.
std::string Ico(const std::vector<std::pair<std::string, int>>& images,
                const std::vector<Image>& pictures) {
  std::string ico;
  Put16(ico, 0);
  Put16(ico, 1);
  Put16(ico, static_cast<uint32_t>(images.size()));
  // Data begins after the 6-byte header and one 16-byte directory entry per image: 6 + 16 * 3 = 54
  // for the three images main passes.
  uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    const Image& p = pictures[i];
    const int bits = images[i].second;
    ico.push_back(static_cast<char>(p.width));
    ico.push_back(static_cast<char>(p.height));
    // The colour count: 2 for 1 bit, 16 for 4.
    ico.push_back(static_cast<char>(1 << bits));
    ico.push_back(0);
    Put16(ico, 1);
    Put16(ico, static_cast<uint32_t>(bits));
    Put32(ico, static_cast<uint32_t>(images[i].first.size()));
    Put32(ico, offset);
    offset += static_cast<uint32_t>(images[i].first.size());
  }
  // The data goes in the same order as the directory, so each entry's offset lands on its own DIB.
  for (const auto& image : images) ico += image.first;
  return ico;
}

// Eight pixels a line; the array's size comes from kIconSize, so the picture's pixel count has to
// match it.
std::string Cpp(const Image& img, const std::string& source) {
  std::ostringstream out;
  out << "// Generated by icon_tool from " << source << ".\n"
      << "#include \"resources/icon.h\"\n\nnamespace zelvanor {\n\n"
      << "const uint32_t kIconPixels[kIconSize * kIconSize] = {";
  char word[16];
  for (size_t i = 0; i < img.argb.size(); ++i) {
    std::snprintf(word, sizeof word, "0x%08X,", img.argb[i]);
    out << (i % 8 == 0 ? "\n    " : " ") << word;
  }
  out << "\n};\n\n}  // namespace zelvanor\n";
  return out.str();
}

void Write(const std::string& path, const std::string& data) {
  // The data goes to a sibling ".tmp" file that is renamed over the path only after a successful
  // flush, so a failed write leaves the old file at path in place.
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << data;
    if (!out.flush()) throw Bad(tmp, "cannot write");
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) throw Bad(path, "cannot write");
}

void Expect(const Image& img, int size, const std::string& name) {
  if (img.width != size || img.height != size) {
    throw Bad(name, "must be " + std::to_string(size) + " x " + std::to_string(size));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: icon_tool SRC_DIR OUT_DIR\n", stderr);
    return 2;
  }
  const std::string src = argv[1], out = argv[2];
  try {
    const std::string n32 = src + "/icon-32.xpm", n16 = src + "/icon-16.xpm",
                      nMono = src + "/icon-32-mono.xpm";
    // All three pictures are read and their sizes checked before any output is written; a colour
    // missing from a palette is found only in IcoImage, after the C++ file and the PNGs are
    // written.
    const Image i32 = ReadXpm(n32), i16 = ReadXpm(n16), mono = ReadXpm(nMono);
    Expect(i32, 32, n32);
    Expect(i16, 16, n16);
    Expect(mono, 32, nMono);
    Write(out + "/icon_data.cpp", Cpp(i32, "resources/icon-32.xpm"));
    Write(out + "/zelvanor-32.png", Png(i32));
    Write(out + "/zelvanor-16.png", Png(i16));
    Write(out + "/zelvanor.ico", Ico({{IcoImage(mono, kTwoColours, 1, nMono), 1},
                                      {IcoImage(i32, kSixteenColours, 4, n32), 4},
                                      {IcoImage(i16, kSixteenColours, 4, n16), 4}},
                                     {mono, i32, i16}));
  } catch (const std::exception& e) {
    // Every error, from Bad or from the library, ends the tool with status 1.
    std::fprintf(stderr, "icon_tool: %s\n", e.what());
    return 1;
  }
  return 0;
}
