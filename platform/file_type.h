// FileTypeOf: the media type of some bytes as their content shows it (libmagic's database), never
// from a file's name or from what a browser claimed.
//
//   FileTypeOf(png_bytes) == "image/png";   FileTypeOf("<?php ...") == "text/x-php";
//   FileTypeOf("") == "application/x-empty";
//
// Failure: libmagic that cannot be opened or cannot load its database throws velmora::Error
// kCannotCreateObject. Thread-safety: each call opens its own libmagic handle.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

std::string FileTypeOf(std::string_view bytes);

}  // namespace velmora
