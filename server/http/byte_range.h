// ByteRange: the one byte range a request's Range header asks of a file of known size.
//
//   ParseByteRange("bytes=0-99", 1000)   -> kPartial, first 0, length 100
//   ParseByteRange("bytes=-10", 1000)    -> kPartial, first 990, length 10
//   ParseByteRange("bytes=2000-", 1000)  -> kUnsatisfiable (answered 416)
//   ParseByteRange("bytes=0-1,5-6", 10)  -> kWhole (several ranges are served as the whole file)
//
// A header that is malformed, names another unit or asks for several ranges is ignored (kWhole), as
// HTTP allows; a satisfiable range is clipped to the file's end.
// Thread-safety: stateless.
#pragma once

#include <cstdint>
#include <string_view>

namespace velmora {

struct ByteRange {
  enum class Kind { kWhole, kPartial, kUnsatisfiable };
  Kind kind = Kind::kWhole;
  uint64_t first = 0;
  uint64_t length = 0;
};

ByteRange ParseByteRange(std::string_view header, uint64_t size);

}  // namespace velmora
